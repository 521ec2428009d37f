// F5 ("Copy to Other Region") copies the focused pane's selection into the directory selected
// in the other region, in every direction, and a conflict on the way is decided in its dialog.
#include "net/CConnectDialog.h"
#include "panes/CBrowserView.h"
#include "panes/FileView.h"
#include "transfer/ConflictDialog.h"

#include "../support/FtpServerProcess.h"
#include "../support/Regions.h"
#include "../support/ServerProfile.h"
#include "../support/StartedApp.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

void PlanConnect(ScriptedPrompt& prompt, const std::string& name, int region)
{
    prompt.PlanDialog([name, region](ModalDialog& modal) {
        auto& dialog = dynamic_cast<CConnectDialog&>(modal);
        dialog.show();
        (region == 0 ? dialog.upperButton() : dialog.lowerButton())->click();
        dialog.profileList()->setCurrentItem(dialog.profileList()->findItems(QString::fromStdString(name), Qt::MatchExactly).first());
        dialog.OnConnect();
        dialog.hide();
        return dialog.result();
    });
}

void SelectRows(FileView* list, const std::vector<std::string>& names)
{
    list->clearSelection();
    for (int row = 0; row < list->rows().rowCount(); ++row) {
        if (std::find(names.begin(), names.end(), list->rows().EntryAt(row)->name) != names.end())
            list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

class KeyboardCopy : public Started {
protected:
    bool F5()
    {
        if (!Enabled(Command::CopyToOtherRegion))
            return false;
        frame->action(Command::CopyToOtherRegion)->trigger();
        return Drained();
    }

    TempTree servedOne;
    TempTree servedTwo;
    FtpServerProcess one{servedOne.path()};
    FtpServerProcess two{servedTwo.path()};
};

} // namespace

TEST_F(KeyboardCopy, F5CopiesTheFocusedSelectionAcrossInEveryDirection)
{
    home.File("up/a.txt", "a");
    home.File("up/b.txt", "b");
    home.File("up/tree/leaf.txt", "leaf");
    home.Dir("down");
    servedOne.File("pub/r.txt", "remote r");
    servedOne.File("pub/deep/s.txt", "remote s");
    servedOne.Dir("in");
    app->settings.profiles.SetAt("one", ProfileFor("one", one));
    app->settings.profiles.SetAt("two", ProfileFor("two", two));
    PlanConnect(prompt, "one", 1);
    frame->action(Command::Connect)->trigger();
    CBrowserView* upper = frame->Tree(0);
    CBrowserView* lower = frame->Tree(1);
    ASSERT_NE(lower->connection(), nullptr);

    // Local files to the server: the list has the focus, the lower tree names the target.
    upper->setCurrentItem(Reach(*upper, home.path("up")));
    lower->setCurrentItem(ChildNamed(lower->rootItem(), "in"));
    frame->SetActiveView(frame->List(0));
    SelectRows(frame->List(0), {"a.txt", "b.txt"});
    ASSERT_TRUE(F5());
    EXPECT_EQ(ReadFile(servedOne.path("in/a.txt")), "a");
    EXPECT_EQ(ReadFile(servedOne.path("in/b.txt")), "b");

    // A local directory from the tree.
    frame->SetActiveView(upper);
    upper->setCurrentItem(Reach(*upper, home.path("up/tree")));
    ASSERT_TRUE(F5());
    EXPECT_EQ(ReadFile(servedOne.path("in/tree/leaf.txt")), "leaf");

    // Server to local: a directory from the lower tree, then files from the lower list.
    upper->setCurrentItem(Reach(*upper, home.path("down")));
    frame->SetActiveView(lower);
    lower->setCurrentItem(ChildNamed(lower->rootItem(), "pub"));
    ASSERT_TRUE(F5());
    EXPECT_EQ(ReadFile(home.path("down/pub/deep/s.txt")), "remote s");
    frame->SetActiveView(frame->List(1));
    SelectRows(frame->List(1), {"r.txt"});
    ASSERT_TRUE(F5());
    EXPECT_EQ(ReadFile(home.path("down/r.txt")), "remote r");

    // Again: the file is there now, and the dialog decides. Rename, with a name of the user's.
    prompt.PlanDialog([](ModalDialog& modal) {
        auto& dialog = dynamic_cast<ConflictDialog&>(modal);
        EXPECT_TRUE(dialog.choiceButton(ConflictChoice::Overwrite)->isChecked()) << "the likely wish first";
        EXPECT_FALSE(dialog.choiceButton(ConflictChoice::Resume)->isEnabled()) << "the target is not shorter";
        EXPECT_EQ(dialog.newName()->text(), "r (1).txt");
        dialog.choiceButton(ConflictChoice::Rename)->click();
        dialog.newName()->setText("r, mine.txt");
        return 1;
    });
    ASSERT_TRUE(F5());
    EXPECT_EQ(ReadFile(home.path("down/r, mine.txt")), "remote r");
    const QueueItem renamed = app->transfers()->queue().Items().back();
    EXPECT_EQ(renamed.state, QueueItem::State::Done);
    EXPECT_EQ(renamed.outcome.substr(0, 25), "Copied under another name") << "and the copy's row says so";
    EXPECT_TRUE(prompt.exhausted());

    // Nothing to copy, or nowhere to: F5 is off.
    frame->List(1)->clearSelection();
    EXPECT_FALSE(Enabled(Command::CopyToOtherRegion));

    // Both regions remote (set, and the program started again): server to server, each way.
    app->settings.connectionType = RemoteRemote;
    app->settings.MarkSettingsModified();
    app->settings.profilesDirty = true;
    Exit();
    servedTwo.Dir("already");
    PlanConnect(prompt, "one", 0);
    PlanConnect(prompt, "two", 1);
    Start(false);
    upper = frame->Tree(0);
    lower = frame->Tree(1);
    ASSERT_NE(upper->connection(), nullptr);
    ASSERT_NE(lower->connection(), nullptr);
    frame->SetActiveView(upper);
    upper->setCurrentItem(ChildNamed(upper->rootItem(), "pub"));
    lower->setCurrentItem(lower->rootItem());
    ASSERT_TRUE(F5());
    EXPECT_EQ(ReadFile(servedTwo.path("pub/deep/s.txt")), "remote s");
    frame->SetActiveView(frame->List(1));
    lower->setCurrentItem(ChildNamed(lower->rootItem(), "pub"));
    SelectRows(frame->List(1), {"r.txt"});
    upper->setCurrentItem(ChildNamed(upper->rootItem(), "in"));
    ASSERT_TRUE(F5());
    EXPECT_EQ(ReadFile(servedOne.path("in/r.txt")), "remote r");
}
