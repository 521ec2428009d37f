// Copies in the background: a drop returns at once, the window answers while four transfers
// run, a folder being copied into cannot be deleted meanwhile (the user is told why), and the
// files appear in the shown folder as they arrive; the queue pane shows and acts on its items.
#include "net/CConnectDialog.h"
#include "panes/CBrowserView.h"
#include "panes/FileView.h"
#include "platform/fs/FileLock.h"
#include "resources/Strings.h"
#include "transfer/KeptCopies.h"

#include "../support/FtpServerProcess.h"
#include "../support/RandomBytes.h"
#include "../support/ServerProfile.h"
#include "../support/StartedApp.h"
#include "../support/TreeHelpers.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The fixture adds two helpers to Started: one connects the lower region to a test FTP server
// through the Connect dialog, and one acts out a finished drag from the lower list onto the upper
// tree.
class QueueWindow : public Started {
protected:
    /// The lower region connected to server.
    CBrowserView* Connect(const FtpServerProcess& server)
    {
        // Stores a profile named server that points at the process, so the dialog can list it.
        app->settings.profiles.SetAt("server", ProfileFor("server", server));
        // The planned callback drives the next modal dialog: it selects the profile, presses
        // Connect, and returns the dialog's result as the modal result.
        prompt.PlanDialog([](ModalDialog& modal) {
            auto& dialog = dynamic_cast<CConnectDialog&>(modal);
            dialog.show();
            dialog.profileList()->setCurrentItem(dialog.profileList()->findItems("server", Qt::MatchExactly).first());
            dialog.OnConnect();
            return dialog.result();
        });
        frame->action(Command::Connect)->trigger();
        // The lower tree is returned without a check, and the callers assert its connection.
        return frame->Tree(1);
    }
    /// Drops names of the lower list's directory from onto the upper tree's directory into.
    void DropDown(DirItem* from, const std::vector<std::string>& names, DirItem* into)
    {
        DragState& drag = app->dragState;
        // Reset clears anything left by an earlier drag before each field the drop reads is set.
        drag.Reset();
        drag.dragging = true;
        drag.source = frame->List(1);
        drag.sourceItem = from;
        // 3 is the lower list's pane id, its region 1 plus 2.
        drag.sourceId = 3;
        drag.fileNames = names;
        drag.dropped = true;
        drag.dropTarget = into;
        drag.action = DropAction::CopyFiles;
        drag.dropTree = frame->Tree(0);
        // RunDrop acts on this state as a completed drop; the first test checks that it returns
        // before the copy finishes.
        app->RunDrop();
    }
};

} // namespace

TEST_F(QueueWindow, TheWindowAnswersWhileFourTransfersRunAndTheCopiedFolderIsHeldTillTheyEnd)
{
    TempTree served;
    std::vector<std::string> names;
    std::uint64_t bytes = 0;
    // Eight files of 2,000,000 bytes, each with its own content from seed i, total 16,000,000
    // bytes.
    for (int i = 0; i < 8; ++i) {
        names.push_back("f" + std::to_string(i) + ".bin");
        served.File("pub/" + names.back(), RandomBytes(2'000'000, i));
        bytes += 2'000'000;
    }
    // The server's send limit keeps the copy running long enough, at least a second by the later
    // check, to watch it.
    FtpServerProcess server(served.path(), {"--send-limit", "700000"});
    CBrowserView* lower = Connect(server);
    ASSERT_NE(lower->connection(), nullptr);
    // Up to four files may transfer at once.
    app->settings.transfersAtOnce = 4;
    home.Dir("down");
    CBrowserView* upper = frame->Tree(0);
    // Reach expands the upper tree down to the new folder and gives null if it cannot.
    DirItem* down = Reach(*upper, home.path("down"));
    ASSERT_NE(down, nullptr);
    upper->setCurrentItem(down);
    DirItem* pub = ChildNamed(lower->rootItem(), "pub");
    lower->setCurrentItem(pub);

    QElapsedTimer dropped;
    dropped.start();
    DropDown(pub, names, down);
    // The drop must return within 500 ms.
    EXPECT_LT(dropped.elapsed(), 500) << "the drop returns before the copy is done";
    EXPECT_TRUE(frame->transferDock()->isVisible()) << "the queue shows itself";
    EXPECT_TRUE(frame->centralWidget()->isEnabled());

    // While it runs: the folder it writes into stays, and the user hears why.
    ASSERT_EQ(app->transfers()->queue().Unfinished(), 1);
    // The destination is selected in the tree and Delete is tried while copying runs; the command
    // is enabled but refused with a message.
    frame->SetActiveView(upper);
    upper->setCurrentItem(down);
    prompt.Clear();
    ASSERT_TRUE(Enabled(Command::Delete)) << "browsing goes on: nothing is disabled";
    frame->action(Command::Delete)->trigger();
    ASSERT_FALSE(prompt.texts().empty());
    // rfind(x, 0) == 0 checks that the message starts with kInUseByCopy.
    EXPECT_EQ(prompt.texts().front().rfind(kInUseByCopy, 0), 0U) << prompt.texts().front();
    EXPECT_TRUE(std::filesystem::is_directory(home.path("down")));

    // The event loop's longest silence while the transfers run.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    // Each 5 ms tick records the largest gap since the last tick, so a gap well over 5 ms shows
    // the event loop was blocked.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(5);
    int runningAtOnce = 0;
    // The loop runs until the queue drains or 30 s pass, handling events in slices of up to 20 ms.
    while (app->transfers()->queue().Unfinished() > 0 && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Files still in flight carry the partial extension, so the largest count seen shows how
        // many moved at once.
        runningAtOnce = std::max(runningAtOnce, static_cast<int>(std::count_if(
            std::filesystem::directory_iterator(home.path("down")), std::filesystem::directory_iterator(),
            [](const auto& e) { return e.path().extension() == ".tidewell-part"; })));
    }
    tick.stop();
    ASSERT_TRUE(Drained());
    EXPECT_GE(clock.elapsed(), 1000) << "the server's limit makes the copy take its time";
    // The 50 ms ceiling is ten tick periods.
    EXPECT_LT(longest, 50) << "the window's event loop answers within 50 ms";
    EXPECT_GE(runningAtOnce, 2) << "several files move at once";

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ReadFile(home.path("down/" + names[static_cast<std::size_t>(i)])), RandomBytes(2'000'000, i));
    const std::vector<QueueItem> items = app->transfers()->queue().Items();
    // One drop of eight files is a single queue item, whose bytesDone must reach the 16,000,000
    // summed above.
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items.front().state, QueueItem::State::Done) << items.front().outcome;
    EXPECT_EQ(items.front().bytesDone, bytes);
    EXPECT_EQ(frame->List(0)->rows().rowCount(), 8) << "the shown folder took the files without a refresh";
    QTreeWidget* rows = app->transfers()->pane()->list();
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), "Done");
    // Column 5 shows the file count and the percentage.
    EXPECT_EQ(rows->topLevelItem(0)->text(5), "8 of 8 files, 100%");

    // Held no longer: it goes once asked.
    prompt.Plan(PromptAnswer::Yes);
    ASSERT_TRUE(Enabled(Command::Delete));
    frame->action(Command::Delete)->trigger();
    EXPECT_FALSE(std::filesystem::exists(home.path("down")));
}

TEST_F(QueueWindow, ThePaneCancelsRetriesAndRemovesWhatEndedAndQuittingAsksFirst)
{
    TempTree served;
    // 3,000,000 bytes under a 500000 limit takes several seconds, which leaves time to cancel
    // mid-transfer.
    served.File("pub/big.bin", RandomBytes(3'000'000, 1));
    served.File("pub/small.txt", "small");
    FtpServerProcess server(served.path(), {"--send-limit", "500000"});
    CBrowserView* lower = Connect(server);
    ASSERT_NE(lower->connection(), nullptr);
    home.Dir("down");
    CBrowserView* upper = frame->Tree(0);
    DirItem* down = Reach(*upper, home.path("down"));
    DirItem* pub = ChildNamed(lower->rootItem(), "pub");
    lower->setCurrentItem(pub);

    QueuePane* pane = app->transfers()->pane();
    // Finds a pane button by its exact text, '&' included, and gives null if there is none.
    auto button = [pane](const char* text) {
        for (QPushButton* b : pane->findChildren<QPushButton*>()) {
            if (b->text() == QString::fromLatin1(text))
                return b;
        }
        return static_cast<QPushButton*>(nullptr);
    };
    // Paused: a drop waits in the queue; quitting now asks, and No keeps the window.
    button("&Pause")->click();
    DropDown(pub, {"big.bin"}, down);
    DropDown(pub, {"small.txt"}, down);
    EXPECT_NE(pane->Summary().indexOf("2 queued"), -1) << pane->Summary().toStdString();
    prompt.Plan(PromptAnswer::No);
    // close returns false when the quit is refused.
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(prompt.texts().back(), kUnfinishedCopiesQuit);

    // The first cancelled while it moves, the second goes on.
    button("&Resume")->click();
    QElapsedTimer clock;
    clock.start();
    // Waits up to 10 s until the first item has moved some bytes, so the cancel hits a running
    // transfer.
    while (app->transfers()->queue().Items().front().bytesDone == 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Refresh rebuilds the pane's rows from the queue before the first row is selected.
    pane->Refresh();
    pane->list()->topLevelItem(0)->setSelected(true);
    button("&Cancel")->click();
    ASSERT_TRUE(Drained());
    std::vector<QueueItem> items = app->transfers()->queue().Items();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].state, QueueItem::State::Cancelled);
    EXPECT_EQ(items[1].state, QueueItem::State::Done);
    // The cancelled file is not left under its final name.
    EXPECT_FALSE(std::filesystem::exists(home.path("down/big.bin")));
    EXPECT_EQ(ReadFile(home.path("down/small.txt")), "small");

    // Retried, it resumes from what it kept (asked, as a conflict is) and ends whole.
    prompt.PlanDialog([](ModalDialog&) { return 1; });  // the conflict dialog's first choice: go on
    pane->list()->clearSelection();
    pane->list()->topLevelItem(0)->setSelected(true);
    button("&Retry")->click();
    ASSERT_TRUE(Drained());
    items = app->transfers()->queue().Items();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items.back().state, QueueItem::State::Done) << items.back().outcome;
    EXPECT_EQ(ReadFile(home.path("down/big.bin")), RandomBytes(3'000'000, 1));
    // Both items have ended, so Remove Finished empties the queue and the pane.
    button("Remove &Finished")->click();
    EXPECT_TRUE(app->transfers()->queue().Items().empty());
    EXPECT_EQ(pane->list()->topLevelItemCount(), 0);
}

TEST_F(QueueWindow, CopiesLeftUnfinishedAtQuitAreOfferedAtTheNextStartWithoutAPasswordKept)
{
    TempTree served;
    served.File("pub/a.txt", "a");
    served.File("pub/b.txt", "b");
    FtpServerProcess server(served.path());
    CBrowserView* lower = Connect(server);
    ASSERT_NE(lower->connection(), nullptr);
    app->settings.profilesDirty = true;
    home.Dir("down");
    DirItem* pub = ChildNamed(lower->rootItem(), "pub");
    lower->setCurrentItem(pub);
    // Pausing keeps both copies unfinished when the program quits.
    app->transfers()->queue().Pause(true);
    DropDown(pub, {"a.txt", "b.txt"}, Reach(*frame->Tree(0), home.path("down")));

    // The unfinished queue is written to this file in home when the drop is made, not only at
    // exit.
    const std::string kept = home.path("unfinished-copies");
    EXPECT_TRUE(std::filesystem::exists(kept)) << "kept as they come: a program killed now offers them too";
    prompt.Plan(PromptAnswer::Yes);  // quit all the same
    Exit();
    ASSERT_TRUE(std::filesystem::exists(kept));
    // Only the owner's read and write bits may be set.
    EXPECT_EQ((std::filesystem::status(kept).permissions() & std::filesystem::perms::all), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string bytes = ReadFile(kept);
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    EXPECT_EQ(bytes.find("c2VjcmV0"), std::string::npos) << "nor its base64";
    EXPECT_FALSE(std::filesystem::exists(home.path("down/a.txt")));

    prompt.Plan(PromptAnswer::Yes);  // copy them now
    // The planned Yes accepts the offer at start; the copies then run, and the file is removed.
    Start();
    EXPECT_EQ(prompt.texts().back(), kKeptCopiesOffer);
    ASSERT_TRUE(Drained());
    EXPECT_EQ(ReadFile(home.path("down/a.txt")), "a");
    EXPECT_EQ(ReadFile(home.path("down/b.txt")), "b");
    EXPECT_FALSE(std::filesystem::exists(kept)) << "nothing is left to offer";
}

TEST_F(QueueWindow, ASecondRunningCopyOfTheProgramLeavesTheUnfinishedCopiesToTheFirst)
{
    Exit();
    const std::string kept = home.path("unfinished-copies");
    CopyOrder order;
    order.from = home.path("src");
    order.names = {"a.txt"};
    order.into = home.path("dst");
    // KeepCopies writes one order to the kept file, as a previous run would have left it.
    ASSERT_TRUE(KeepCopies({order}, kept));
    {
        // Holding the file's lock makes this start see another running copy of the program that
        // owns it.
        FileLock first(kept, 0);  // the copy of the program that keeps them runs on
        ASSERT_TRUE(first.locked());
        Start();
        const std::vector<std::string> texts = prompt.texts();
        EXPECT_TRUE(std::find(texts.begin(), texts.end(), kKeptCopiesOffer) == texts.end()) << "not offered here";
        EXPECT_TRUE(app->transfers()->queue().Items().empty());
        Exit();
        EXPECT_TRUE(std::filesystem::exists(kept)) << "nor written over";
    }
    // Once the lock's scope has ended, the next start offers the copies, and declining removes the
    // file.
    prompt.Plan(PromptAnswer::No);  // the first has ended: offered now, and declined
    Start();
    EXPECT_EQ(prompt.texts().back(), kKeptCopiesOffer);
    EXPECT_FALSE(std::filesystem::exists(kept));
}
