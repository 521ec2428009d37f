/*
 * Drives a real copy of one large file through CopyFiles while a zero-delay timer tries to close
 * the window from inside the copy's event processing. On the first run the close prompt is
 * answered No, so the copy completes and the window stays. On the second run it is answered Yes.
 * From inside the running copy, the test checks that the frame is busy, its central widget and
 * menu bar are off, and an idle signal does not re-enable commands. The copy then stops, leaving
 * only a partial file, and the window closes only after the copy has ended.
 */
#include "panes/CBrowserView.h"
#include "transfer/RecursiveCopy.h"
#include "core/transfer/TransferJob.h"

#include "../support/Regions.h"
#include "../support/StartedApp.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

TEST_F(Started, NothingDisturbsACopyAndClosingAsksThenCancelsItFirst)
{
    // The file is made large so the copy is still running when the queued close gets its turn in
    // the event loop.
    home.File("in/big.bin", std::string(16 * 1024 * 1024, 'b'));
    home.Dir("kept");
    home.Dir("out");
    CBrowserView* upper = frame->Tree(0);
    DirItem* from = Reach(*upper, home.path("in"));
    ASSERT_NE(from, nullptr);
    // Each call builds a fresh drag from the upper list with the single file and the same source
    // directory; only the drop directory differs between the two runs.
    const auto dragTo = [&](const char* directory) {
        DragState drag;
        drag.source = frame->List(0);
        drag.sourceItem = from;
        drag.dropTarget = Reach(*upper, home.path(directory));
        drag.sourceId = 2;
        drag.fileNames = {"big.bin"};
        return drag;
    };

    // The user closes the window during the copy, and answers No: the copy goes on to its end.
    prompt.Plan(PromptAnswer::No);
    // A zero-delay single shot runs only once the copy is processing events, so the close lands
    // during the copy rather than before it.
    QTimer::singleShot(0, [&] { frame->close(); });
    CopyFiles(*upper, dragTo("kept"), app->settings, app->copyHost());
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"A copy is in progress. Stop it and quit?"}));
    EXPECT_EQ(std::filesystem::file_size(home.path("kept/big.bin")), 16u * 1024 * 1024);
    // Leaves room for any late close to take effect, so a visible window here really means the No
    // answer kept it open.
    QTest::qWait(50);
    EXPECT_TRUE(frame->isVisible());

    // Yes: the copy stops as Cancel stops it, then the window closes.
    prompt.Clear();
    bool sawBusy = false;
    bool sawCommandsOff = false;
    prompt.Plan(PromptAnswer::Yes);
    QTimer::singleShot(0, [&] {
        // Sampled from inside the copy, where the frame must report busy with its central widget
        // and menu bar disabled.
        sawBusy = frame->busy() && !frame->centralWidget()->isEnabled() && !frame->menuBar()->isEnabled();
        // An idle signal during the copy must not switch commands back on, which is what
        // sawCommandsOff checks right after.
        emit frame->idle();
        sawCommandsOff = !frame->action(Command::RefreshAll)->isEnabled() && !frame->action(Command::Connect)->isEnabled();
        frame->close();
    });
    CopyFiles(*upper, dragTo("out"), app->settings, app->copyHost());
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(sawCommandsOff);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"A copy is in progress. Stop it and quit?"}));
    // The stopped copy leaves the partially written file under its temporary suffix, shorter than
    // the source, and never under its final name.
    EXPECT_LT(std::filesystem::file_size(home.path("out/big.bin.tidewell-part")), 16u * 1024 * 1024) << "the copy stopped early";
    EXPECT_FALSE(std::filesystem::exists(home.path("out/big.bin")));
    EXPECT_TRUE(frame->isVisible()) << "not while the copy was ending";
    // The close is deferred until the copy has wound down, then must happen within 2000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 2000)) << "closed once it had ended";
    EXPECT_FALSE(frame->busy());
}
