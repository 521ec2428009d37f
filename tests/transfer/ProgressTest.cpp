/*
 * Checks the progress arithmetic and text formatting, then drives a live CopyProgressDialog.
 * BarFor picks a bar scale for a file size, BarPosition places the bytes done on that scale, and
 * ProgressTextsFor builds the time, status and percentage strings. The list, the conflict dialog
 * and the progress dialog must all format sizes by one rule. The dialog test runs its steps in
 * order on one dialog: names, a full file, an empty file, held-back drawing, clearing, a file past
 * 4 GiB, a fixed size, and last the cancel, which deletes the dialog.
 */
#include "core/listing/DirNode.h"
#include "panes/DisplayText.h"
#include "core/transfer/Conflict.h"
#include "transfer/CopyProgressDialog.h"
#include "core/transfer/ProgressMath.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

TEST(Progress, TheBarFollowsTheShareCopiedForEverySize)
{
    // Each case gives a total, the bar maximum expected for it, a byte count done and the bar
    // position expected for that count.
    struct Case {
        std::uint64_t total;
        int maximum;
        std::uint64_t done;
        int position;
    };
    // Totals up to 65535 become the maximum as they are; larger ones are scaled onto 65535, and a
    // total of 0 gives maximum 0. Positions are truncated, not rounded: (5 GiB - 1) of 5 GiB is
    // 65534.99 and lands on 65534, while 92160 of 100000 is 60397.06 and lands on 60397.
    const Case cases[] = {
        {1023, 1023, 1023, 1023},
        {65534, 65534, 10240, 10240},
        {65535, 65535, 65535, 65535},
        {100000, 65535, 92160, 60397},
        {0, 0, 0, 0},
        {1ull << 30, 65535, (1ull << 30) * 3 / 10, 19660},  // 30% of 1 GiB: 10 KiB blocks once rounded to nothing
        {5ull << 30, 65535, 10240, 0},
        {5ull << 30, 65535, (5ull << 30) - 1, 65534},  // past 4 GiB
        {5ull << 30, 65535, 6ull << 30, 65535},        // more than announced: the end, not past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const BarScale bar = BarFor(c.total);
        EXPECT_EQ(bar.maximum, c.maximum);
        EXPECT_EQ(BarPosition(c.done, c.total, bar), c.position);
    }
}

TEST(Progress, TextsOfTheWorkedExamples)
{
    struct Case {
        std::uint64_t done, total, elapsed;
        const char* timeLeft;
        const char* status;
        const char* percentage;
    };
    // timeLeft reads as remaining time of estimated total time. For example, 1000 bytes in 1 s is
    // 1000 B/s, which leaves 90,060,000 bytes for 90060 s (25:01:00) out of 90061 s. The rate is 0
    // until a second has passed, and timeLeft is empty only when nothing has been copied.
    const Case cases[] = {
        {20480, 40960, 2, "00:00:02 of 00:00:04", "20.5 kB of 41.0 kB ( in 10.2 kB/sec )", "50%"},
        {1023, 1023, 0, "00:00:00 of 00:00:00", "1.0 kB of 1.0 kB ( in 0 bytes/sec )", "100%"},
        {10240, 1000000, 0, "00:00:00 of 00:00:00", "10.2 kB of 1.0 MB ( in 0 bytes/sec )", "1%"},  // the first second: rate 0
        {1000, 90061000, 1, "25:01:00 of 25:01:01", "1.0 kB of 90.1 MB ( in 1.0 kB/sec )", "0%"},  // 90061 s: past a day
        {0, 4096, 0, "", "0 bytes of 4.1 kB ( in 0 bytes/sec )", "0%"},
        {8192, 4096, 1, "00:00:00 of 00:00:00", "8.2 kB of 4.1 kB ( in 8.2 kB/sec )", "200%"},      // more than announced
        // Past 4 GiB nothing wraps around.
        {5ull << 30, 6ull << 30, 10, "00:00:02 of 00:00:12", "5.4 GB of 6.4 GB ( in 536.9 MB/sec )", "83%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        const ProgressTexts texts = ProgressTextsFor(c.done, c.total, c.elapsed);
        EXPECT_EQ(texts.timeLeft, c.timeLeft);
        EXPECT_EQ(texts.status, c.status);
        EXPECT_EQ(texts.percentage, c.percentage);
    }
    // Hours do not wrap at 24: 90061 s is 25 h 1 min 1 s.
    EXPECT_EQ(FormatDuration(90061), "25:01:01");

    // A resumed copy: 524 MB were there, 20 kB came in 2 seconds.
    const ProgressTexts resumed = ProgressTextsFor(524288000 + 20480, 524288000 + 40960, 2, 524288000);
    EXPECT_EQ(resumed.timeLeft, "00:00:02 of 00:00:04");
    EXPECT_EQ(resumed.status, "524.3 MB of 524.3 MB ( in 10.2 kB/sec )");
}

TEST(Progress, OneSizeRuleForTheListTheDialogsAndTheCommandLine)
{
    struct Case {
        std::uint64_t bytes;
        const char* shown;
    };
    // Sizes use decimal units of 1000 with one decimal place. 1 byte is singular, and the largest
    // 64-bit value still fits as 18.4 EB.
    const Case cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},           {999, "999 bytes"},       {1000, "1.0 kB"},
        {324555, "324.6 kB"},    {999949, "999.9 kB"},    {999950, "1.0 MB"},       // rounds up into the next unit
        {4404019, "4.4 MB"},     {5ull << 30, "5.4 GB"},  {~0ull, "18.4 EB"},
    };
    // en_US makes the decimal point a dot. The locale is reset to C at the end so that later tests
    // do not inherit de_DE.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ShortSize(c.bytes), c.shown);
        EXPECT_EQ(SizeText(c.bytes).toStdString(), c.shown) << "the list";
        // The conflict and progress texts go on after the size, so only their prefix is compared;
        // the progress status begins with the size done.
        EXPECT_EQ(DescribeSize(c.bytes).substr(0, std::string(c.shown).size()), c.shown) << "the conflict dialog";
        EXPECT_EQ(ProgressTextsFor(c.bytes, c.bytes, 0).status.substr(0, std::string(c.shown).size()), c.shown) << "the progress dialog";
    }
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(SizeText(324555), QStringLiteral("324,6 kB")) << "the locale's decimal point";
    QLocale::setDefault(QLocale::c());
}

TEST(Progress, DialogShowsNamesAndKeepsTextsForEmptyFiles)
{
    // The dialog is created with new and no parent because it deletes itself when it closes, which
    // the last step checks.
    auto* dialog = new CopyProgressDialog(nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Copying...");
    EXPECT_TRUE(dialog->isVisible());
    dialog->ShowFileNames("/src/a", "/dst/a");
    dialog->BeginFileProgress(40960);
    dialog->UpdateProgress(0, 40960);
    dialog->UpdateProgress(40960, 40960);
    EXPECT_EQ(dialog->sourceText()->text(), "/src/a");
    EXPECT_EQ(dialog->destinationText()->text(), "/dst/a");
    EXPECT_EQ(dialog->statusText()->text().left(10), "41.0 kB of");
    EXPECT_EQ(dialog->percentageText()->text(), "100%");
    EXPECT_EQ(dialog->bar()->value(), 40960);

    dialog->ShowFileNames("/src/empty", "/dst/empty");
    // A zero-byte file gets maximum 1 with value 0, because a QProgressBar whose minimum and
    // maximum are both 0 shows a busy indicator instead.
    dialog->BeginFileProgress(0);
    dialog->UpdateProgress(0, 0);
    EXPECT_EQ(dialog->sourceText()->text(), "/src/empty");
    EXPECT_EQ(dialog->bar()->maximum(), 1) << "an empty bar, not a busy one";
    EXPECT_EQ(dialog->bar()->value(), 0);
    EXPECT_EQ(dialog->percentageText()->text(), "100%") << "an empty file leaves the texts as they were";

    // Figures held back by the drawing interval still show within 100 ms, with no further update.
    dialog->BeginFileProgress(1000000);
    dialog->UpdateProgress(0, 1000000);
    // This update comes within the drawing interval of the previous one, so the dialog holds it
    // and draws it later by itself.
    dialog->UpdateProgress(524288, 1000000);
    EXPECT_EQ(dialog->statusText()->text().left(10), "0 bytes of") << "held back: drawn a moment ago";
    QTest::qWait(100);
    EXPECT_EQ(dialog->statusText()->text().left(10), "524.3 kB o");
    EXPECT_EQ(dialog->percentageText()->text(), "52%");

    // While a question about the next file is up, the last file's figures do not stand.
    dialog->ClearFileProgress();
    EXPECT_EQ(dialog->statusText()->text(), "");
    EXPECT_EQ(dialog->percentageText()->text(), "");
    EXPECT_EQ(dialog->bar()->value(), 0);

    // Past 4 GiB the bar shows the same share as the percentage.
    dialog->BeginFileProgress(5ull << 30);
    dialog->UpdateProgress(0, 5ull << 30);
    // The wait lets the drawing interval pass so that the 30% update below is drawn at once; 30%
    // of 5 GiB on the 65535 scale is 19660.
    QTest::qWait(60);
    dialog->UpdateProgress((5ull << 30) * 3 / 10, 5ull << 30);
    EXPECT_EQ(dialog->percentageText()->text(), "30%");
    EXPECT_EQ(dialog->bar()->value(), 19660);

    // New texts, long or short, never make the dialog lay itself out again.
    const QSize size = dialog->size();
    dialog->ShowFileNames("/src/" + std::string(300, 'n'), "/d");
    // processEvents runs any pending layout or resize requests before the size is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), size);

    // Cancel (or Escape, or the close box) says so once, and the dialog goes.
    int canceled = 0;
    QObject::connect(dialog, &CopyProgressDialog::canceled, [&] { ++canceled; });
    QPointer<CopyProgressDialog> alive(dialog);
    // reject followed by close must still emit canceled only once.
    dialog->reject();
    dialog->close();
    // The deletion on close is deferred; flushing the DeferredDelete events carries it out, so the
    // QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(canceled, 1);
    EXPECT_TRUE(alive.isNull()) << "the dialog deletes itself when it closes";
}
