// The window's side of a copy of many files: the conflict dialog beside the progress
// dialog, what its choices answer, and the whole copy's figures.
#include "transfer/ConflictDialog.h"
#include "transfer/CopyProgressDialog.h"
#include "transfer/RecursiveCopy.h"

#include "../support/WatchedCopy.h"
#include "../support/Regions.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

Conflict ShorterTarget()
{
    Conflict conflict;
    conflict.source = ConflictSide{"/in/f.bin", "127.0.0.1", false, 5000000, 2000000000};
    conflict.target = ConflictSide{"/home/u/f.bin", "Local Machine", false, 1000000, 1000000000};
    conflict.freeName = "f (1).bin";
    return conflict;
}

QStringList Texts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

TEST(ConflictDialog, ShowsBothFilesAndAnswersWithTheChoiceMade)
{
    CopyProgressDialog progress(nullptr);
    progress.move(100, 100);
    ConflictDialog dialog(ShorterTarget(), &progress);
    dialog.show();
    EXPECT_FALSE(dialog.frameGeometry().intersects(progress.frameGeometry())) << "beside the progress dialog, not over its lines";

    const QStringList texts = Texts(dialog);
    EXPECT_TRUE(texts.contains("\"f.bin\" exists already at the target.")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("/in/f.bin\non 127.0.0.1"));
    EXPECT_TRUE(texts.contains("5.0 MB (5,000,000 bytes)"));
    EXPECT_EQ(texts.filter("(newer)").size(), 1) << "the source, and only it, is marked newer";
    EXPECT_TRUE(texts.filter("(newer)").first().startsWith("2033-"));

    // A shorter target may be another file: Resume is offered, Overwrite is the default. An
    // unfinished copy of ours is resumed by default.
    EXPECT_TRUE(dialog.choiceButton(ConflictChoice::Overwrite)->isChecked());
    EXPECT_EQ(dialog.choiceButton(ConflictChoice::Resume)->text(), "&Resume after 1.0 MB (1,000,000 bytes)");
    dialog.choiceButton(ConflictChoice::Resume)->click();
    ConflictAnswer answer = dialog.answer();
    EXPECT_EQ(answer.choice, ConflictChoice::Resume);
    EXPECT_FALSE(answer.applyToAll);
    Conflict unfinished = ShorterTarget();
    unfinished.targetExists = false;
    unfinished.partial = 2000000;
    EXPECT_TRUE(ConflictDialog(unfinished, nullptr).choiceButton(ConflictChoice::Resume)->isChecked());

    dialog.choiceButton(ConflictChoice::Rename)->click();
    EXPECT_TRUE(dialog.newName()->isEnabled());
    dialog.newName()->setText("  kept.bin ");
    dialog.applyToAll()->setChecked(true);
    answer = dialog.answer();
    EXPECT_EQ(answer.choice, ConflictChoice::Rename);
    EXPECT_EQ(answer.newName, "kept.bin");
    EXPECT_TRUE(answer.applyToAll);

    // A script of Yes and No answers it as the plain question it stands for.
    EXPECT_EQ(dialog.QuestionText().substr(0, 41), "\"f.bin\" exists already at the target. Ove");
    dialog.AnswerPlainly(PromptAnswer::No);
    EXPECT_EQ(dialog.answer().choice, ConflictChoice::Skip);

    // A directory in a file's way: nothing but Rename or Skip.
    Conflict directory = ShorterTarget();
    directory.target.directory = true;
    ConflictDialog other(directory, nullptr);
    for (ConflictChoice off : {ConflictChoice::Overwrite, ConflictChoice::OverwriteIfNewer, ConflictChoice::OverwriteIfDifferentSize,
                               ConflictChoice::Resume})
        EXPECT_FALSE(other.choiceButton(off)->isEnabled());
    EXPECT_TRUE(other.choiceButton(ConflictChoice::Skip)->isChecked());
}

using WholeCopy = WindowCopyFixture;

TEST_F(WholeCopy, TheDialogCountsFilesAndBytesOfTheWholeCopy)
{
    local.File("tree/a.bin", std::string(300 * 1024, 'a'));
    local.File("tree/sub/b.bin", std::string(700 * 1024, 'b'));
    local.File("tree/sub/c.bin", "");
    local.Dir("out");
    Region region(settings, nullptr, 0);
    QString overall;
    WatchedCopy watched;
    CopyHost host = watched.host();
    const auto running = host.running;
    host.running = [&](ParallelCopy* job, CopyProgressDialog* dialog) {
        if (job == nullptr && watched.dialog)
            overall = watched.dialog->overallText()->text();  // the last figures, as the copy ends
        running(job, dialog);
    };
    CopyDirectoryTree(region.tree, DirectoryDrag(region, region.At(local.path("tree")), region.At(local.path("out"))), settings, host);
    EXPECT_EQ(overall, "3 of 3 files, 1.0 MB of 1.0 MB");
    EXPECT_TRUE(prompt.shown().empty());
}
