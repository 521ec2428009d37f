#include "panes/CBrowserView.h"
#include "transfer/RecursiveCopy.h"
#include "transfer/TransferJob.h"

#include "../support/Regions.h"
#include "../support/StartedApp.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

TEST_F(Started, NothingDisturbsACopyAndClosingCancelsItFirst)
{
    home.File("in/big.bin", std::string(16 * 1024 * 1024, 'b'));
    home.Dir("out");
    CBrowserView* upper = frame->Tree(0);
    DirItem* from = Reach(*upper, home.path("in"));
    DirItem* to = Reach(*upper, home.path("out"));
    ASSERT_NE(from, nullptr);
    DragState drag;
    drag.source = frame->List(0);
    drag.sourceItem = from;
    drag.dropTarget = to;
    drag.sourceId = 2;
    drag.fileNames = {"big.bin"};

    bool sawBusy = false;
    bool sawCommandsOff = false;
    QTimer::singleShot(0, [&] {
        sawBusy = frame->busy() && !frame->centralWidget()->isEnabled() && !frame->menuBar()->isEnabled();
        emit frame->idle();
        sawCommandsOff = !frame->action(Command::RefreshAll)->isEnabled() && !frame->action(Command::Connect)->isEnabled();
        frame->close();  // the user closes the window during the copy
    });
    CopyFiles(*upper, drag, app->settings, frame);
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(sawCommandsOff);
    EXPECT_LT(std::filesystem::file_size(home.path("out/big.bin.part")), 16u * 1024 * 1024) << "the copy stopped early";
    EXPECT_TRUE(frame->isVisible()) << "not while the copy was ending";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 2000)) << "closed once it had ended";
    EXPECT_FALSE(frame->busy());
}
