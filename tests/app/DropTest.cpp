/*
 * Starts an FTP server process on a temporary tree, registers a profile for it, and connects the
 * lower region through a scripted connect dialog. It then fills the application's drag state by
 * hand, field by field, as the panes would. The drop action is chosen with the same ListDropAction
 * or TreeDropAction rule the panes use, before RunDrop is called. After each drop, the test waits
 * for Drained and reads the files from the served tree. It also checks that the target views are
 * refilled and that no prompt appears.
 */
#include "net/CConnectDialog.h"
#include "panes/CBrowserView.h"
#include "panes/DropRules.h"
#include "panes/FileView.h"

#include "../support/FtpServerProcess.h"
#include "../support/Regions.h"
#include "../support/StartedApp.h"

#include <QListWidget>

// The handover from a drop to the copy, with the drag state as the panes leave it.
TEST_F(Started, DropsCopyFilesAndTreesIntoTheRegionThatReceivesThem)
{
    TempTree served;
    served.Dir("incoming");
    FtpServerProcess server(served.path());
    auto profile = std::make_unique<PROFILE>();
    profile->name = "server";
    profile->host = "127.0.0.1";
    profile->user = "tester";
    profile->password = "secret";
    // The server process chooses its own port, so the profile takes it from the running server.
    profile->port = server.port();
    profile->passive = 1;
    app->settings.profiles.SetAt("server", std::move(profile));
    // The next modal dialog is answered by selecting the "server" profile and connecting; its
    // result becomes the dialog's return value.
    prompt.PlanDialog([](ModalDialog& modal) {
        auto& dialog = dynamic_cast<CConnectDialog&>(modal);
        dialog.show();
        dialog.profileList()->setCurrentItem(dialog.profileList()->findItems("server", Qt::MatchExactly).first());
        dialog.OnConnect();
        return dialog.result();
    });
    frame->action(Command::Connect)->trigger();
    CBrowserView* lower = frame->Tree(1);
    // A non-null connection shows that the scripted connect reached the server for the lower
    // region.
    ASSERT_NE(lower->connection(), nullptr);

    home.File("up/one.txt", "one");
    home.File("up/two.txt", "two");
    home.File("up/tree/leaf.txt", "leaf");
    CBrowserView* upper = frame->Tree(0);
    DirItem* up = Reach(*upper, home.path("up"));
    upper->setCurrentItem(up);
    DirItem* incoming = ChildNamed(lower->rootItem(), "incoming");
    lower->setCurrentItem(incoming);

    // Files dragged from the upper list and dropped on the lower list.
    DragState& drag = app->dragState;
    // RunDrop acts only on a state that is marked as dropped and carries a target, action and
    // receiving tree, so every one of these fields is set.
    drag.dragging = true;
    drag.source = frame->List(0);
    drag.sourceItem = up;
    drag.sourceId = 2;
    drag.fileNames = {"one.txt", "two.txt"};
    drag.dropped = true;
    drag.dropTarget = frame->List(1)->currentItem();
    // The action is derived, not assumed; the assertion stops the test if the list rule would not
    // choose a file copy.
    drag.action = ListDropAction(drag, *frame->List(1));
    drag.dropTree = lower;
    ASSERT_EQ(drag.action, DropAction::CopyFiles);
    app->RunDrop();
    // The served files are only read after Drained holds, so the transfers have finished first.
    ASSERT_TRUE(Drained());
    EXPECT_EQ(ReadFile(served.path("incoming/one.txt")), "one");
    EXPECT_EQ(ReadFile(served.path("incoming/two.txt")), "two");
    // Exactly two rows means the lower list was reloaded with the two copied files.
    EXPECT_EQ(frame->List(1)->rows().rowCount(), 2) << "the list showing the target is refilled";

    // A directory dragged from the upper tree onto the lower tree's root.
    drag.Reset();
    drag.dragging = true;
    drag.source = upper;
    drag.sourceItem = ChildNamed(up, "tree");
    drag.sourceId = 0;
    drag.dropped = true;
    drag.dropTarget = lower->rootItem();
    // The tree rule decides the action from the receiving tree and the item under the drop, here
    // the lower root.
    drag.action = TreeDropAction(drag, *lower, lower->rootItem());
    drag.dropTree = lower;
    ASSERT_EQ(drag.action, DropAction::CopyDirectory);
    app->RunDrop();
    ASSERT_TRUE(Drained());
    // Dropping on the root puts the copied directory at the top of the served tree, with its
    // contents below it.
    EXPECT_EQ(ReadFile(served.path("tree/leaf.txt")), "leaf");
    EXPECT_NE(ChildNamed(lower->rootItem(), "tree"), nullptr);
    // Neither drop may ask the user anything.
    EXPECT_TRUE(prompt.shown().empty());
}
