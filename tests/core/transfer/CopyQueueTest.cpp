// The copy queue: copies handed on return at once and run in turn on the queue's worker over
// logins of its own; their questions reach the thread that answers them; a Cancel, a pause, a
// retry and the queue's end do what they say, with nothing reported done that did not arrive.

#include "core/transfer/CopyQueue.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/RandomBytes.h"
#include "../../support/QuietQueue.h"
#include "../../support/TempTree.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The window's part: it answers the queue's questions on the thread that runs Serve, and keeps
// which threads asked and what the copies made.
class Window final : public CopyQueue::Listener {
public:
    // Any change to the items wakes Serve, which then checks for idleness again.
    void ItemsChanged() override { Wake(); }
    // Only raises a flag; Serve answers the question later on its own thread.
    void QuestionWaiting() override
    {
        std::lock_guard lock(m_mutex);
        m_waiting = true;
        m_wake.notify_all();
    }
    void DirectoryMade(const CopyOrder&, const std::string& parent, const std::string& name) override
    {
        std::lock_guard lock(m_mutex);
        made.insert(parent + "|" + name);
    }
    void FileListed(const CopyOrder&, const std::string& directory, const FileEntry& entry) override
    {
        std::lock_guard lock(m_mutex);
        listed.insert(directory + "|" + entry.name);
    }
    void FileGone(const CopyOrder&, const std::string&, const std::string&) override {}
    void Status(std::uint32_t, int, const std::string&) override {}
    // Records which thread asked and the target's path, then returns the same fixed answer to
    // every question.
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        askedOn.insert(std::this_thread::get_id());
        asked.push_back(conflict.target.path);
        return answer;
    }
    bool Confirm(const std::string&) override { return false; }
    void Tell(const std::string&) override {}

    /// Answers the questions as they come until the queue has nothing left, or for at most timeout.
    bool Serve(CopyQueue& queue, std::chrono::milliseconds timeout = 30s)
    {
        // The deadline is fixed once, so wake-ups do not extend it.
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Checked first on each turn, so a queue that finished between wake-ups ends the loop
            // at once.
            if (queue.WaitIdle(0ms))
                return true;
            std::unique_lock lock(m_mutex);
            // Waits for a question or a change. wait_until gives false only when the deadline
            // passed with neither flag raised, and Serve then reports failure.
            if (!m_wake.wait_until(lock, until, [&] { return m_waiting || m_changed; }) && std::chrono::steady_clock::now() >= until)
                return false;
            // Both flags are cleared under the lock, so a notice that arrives afterwards waits for
            // the next turn.
            const bool question = m_waiting;
            m_waiting = false;
            m_changed = false;
            // Unlocked before AnswerQuestion: a listener call made on this thread during the
            // answer that reaches Wake or QuestionWaiting would otherwise lock m_mutex a second
            // time.
            lock.unlock();
            // With answering off, the flag is dropped and the question stays open.
            if (question && answering)
                queue.AnswerQuestion();
        }
    }
    // Read under the lock; tests poll it to learn that the worker holds on a question.
    bool questionWaiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    ConflictAnswer answer;
    bool answering = true;
    std::set<std::thread::id> askedOn;
    std::vector<std::string> asked;
    std::set<std::string> made;
    std::set<std::string> listed;

private:
    void Wake()
    {
        std::lock_guard lock(m_mutex);
        m_changed = true;
        m_wake.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_waiting = false;
    bool m_changed = false;
};

class Queued : public CopyFixture {
protected:
    CopyEnd Server(const FtpServerProcess& server) const
    {
        CopyEnd end;
        end.login = RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true};
        return end;
    }
    // An empty names list makes a tree copy of from. The settings are converted here, so a later
    // change to the fixture's settings reaches only orders built after it.
    CopyOrder Order(CopyEnd source, CopyEnd target, std::string from, std::vector<std::string> names, std::string into) const
    {
        CopyOrder order;
        order.source = std::move(source);
        order.target = std::move(target);
        order.tree = names.empty();
        order.from = std::move(from);
        order.names = std::move(names);
        order.into = std::move(into);
        order.settings = EngineSettings(settings);
        return order;
    }
    // Returns a default-built item when no item has the id, as after RemoveFinished.
    QueueItem Item(const CopyQueue& queue, int id) const
    {
        for (const QueueItem& item : queue.Items()) {
            if (item.id == id)
                return item;
        }
        return {};
    }
};

} // namespace

TEST_F(Queued, CopiesRunInTurnOnTheWorkerAndEndWithTheirStateFiguresAndReasons)
{
    const TempTree served;
    FtpServerProcess ftp(served.path());
    // 12 files of 1000 * i bytes, 0 to 11000; odd i goes under sub/, so f1, f3 through f11 land
    // there.
    for (int i = 0; i < 12; ++i)
        local.File("tree/" + std::string(i % 2 ? "sub/" : "") + "f" + std::to_string(i), RandomBytes(1000 * i, i));
    served.File("pub/a.txt", "remote a");
    served.File("pub/b.txt", "remote b");
    const TempTree down;

    Window window;
    CopyQueue queue(window, 20);
    const auto asked = std::chrono::steady_clock::now();
    // No names, so this is a tree upload of local's tree into /.
    const int up = queue.Add(Order({}, Server(ftp), local.path("tree"), {}, "/"));
    const int fetch = queue.Add(Order(Server(ftp), {}, "/pub", {"a.txt", "b.txt"}, down.path()));
    // /nowhere does not exist yet, so this item fails and its outcome names x.txt.
    const int missing = queue.Add(Order(Server(ftp), {}, "/nowhere", {"x.txt", "y.txt"}, down.path()));
    // Add must return before any copy runs; 200 ms bounds it.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 200ms) << "adding returns at once";
    EXPECT_EQ(queue.Unfinished(), 3);
    // No conflicts arise here, so Serve only waits for the queue to finish.
    ASSERT_TRUE(window.Serve(queue));

    EXPECT_EQ(Files(served.path("tree")), Files(local.path("tree")));
    EXPECT_EQ(ReadFile(down.path("a.txt")), "remote a");
    EXPECT_EQ(ReadFile(down.path("b.txt")), "remote b");
    const QueueItem tree = Item(queue, up);
    EXPECT_EQ(tree.state, QueueItem::State::Done) << tree.outcome;
    EXPECT_EQ(tree.direction, QueueItem::Direction::Upload);
    // The tree's totals are counted in full: 12 files, all done, and bytes done equal to bytes.
    EXPECT_EQ(tree.files, 12);
    EXPECT_EQ(tree.filesDone, 12);
    EXPECT_EQ(tree.bytes, tree.bytesDone);
    EXPECT_TRUE(tree.sized);
    EXPECT_EQ(Item(queue, fetch).state, QueueItem::State::Done);
    // Two names are shown as host:first path followed by the count of the rest.
    EXPECT_EQ(Item(queue, fetch).source, "127.0.0.1:/pub/a.txt and 1 more");
    const QueueItem failed = Item(queue, missing);
    EXPECT_EQ(failed.state, QueueItem::State::Failed);
    EXPECT_NE(failed.outcome.find("x.txt"), std::string::npos) << failed.outcome;
    EXPECT_TRUE(window.made.contains("/|tree")) << "the window hears what the copy made";
    EXPECT_TRUE(window.listed.contains("/tree|f0"));

    // Retried once the source is there: it runs again, at the end of the queue.
    served.File("nowhere/x.txt", "x");
    served.File("nowhere/y.txt", "y");
    // The sources now exist. The retried item moves to the end of the list, which still holds 3
    // items.
    queue.Retry(missing);
    ASSERT_TRUE(window.Serve(queue));
    const std::vector<QueueItem> items = queue.Items();
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items.back().state, QueueItem::State::Done) << items.back().outcome;
    EXPECT_EQ(ReadFile(down.path("y.txt")), "y");
    // All three have finished, so RemoveFinished empties the list.
    queue.RemoveFinished();
    EXPECT_TRUE(queue.Items().empty());
}

TEST_F(Queued, AConflictIsAskedOnTheAnsweringThreadAndCancelEndsAnItemWaitingOrMoving)
{
    const TempTree served;
    // The send limit keeps big.bin moving long enough for it to be cancelled mid-file.
    FtpServerProcess ftp(served.path(), {"--send-limit", "1000000"});
    served.File("big.bin", RandomBytes(8'000'000, 3));
    served.File("small.txt", "new");
    const TempTree down;
    // small.txt already exists in down, so fetching it raises a conflict.
    down.File("small.txt", "old");

    // Asked on the thread that serves the queue, never on the worker.
    {
        Window window;
        window.answer.choice = ConflictChoice::Overwrite;
        CopyQueue queue(window, 20);
        queue.Add(Order(Server(ftp), {}, "/", {"small.txt"}, down.path()));
        ASSERT_TRUE(window.Serve(queue));
        // Every question reached the test's own thread, the one running Serve.
        EXPECT_EQ(window.askedOn, std::set{std::this_thread::get_id()});
        EXPECT_EQ(ReadFile(down.path("small.txt")), "new");
    }

    // A question nobody answers holds its item only: Cancel answers it no, and the next item runs.
    down.File("small.txt", "old");
    Window window;
    // With answering off, the question about small.txt stays open and holds the first item.
    window.answering = false;
    CopyQueue queue(window, 20);
    const int held = queue.Add(Order(Server(ftp), {}, "/", {"small.txt"}, down.path()));
    const int big = queue.Add(Order(Server(ftp), {}, "/", {"big.bin"}, down.path()));
    const auto waited = std::chrono::steady_clock::now() + 10s;
    while (!window.questionWaiting() && std::chrono::steady_clock::now() < waited)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(window.questionWaiting());
    // Cancelling the held item answers its question no, so small.txt stays "old" and the worker
    // moves on to big.bin.
    queue.Cancel(held);
    const auto moving = std::chrono::steady_clock::now() + 10s;
    // Waits until big.bin has moved some bytes, so the cancel below meets it mid-file.
    while (Item(queue, big).bytesDone == 0 && std::chrono::steady_clock::now() < moving)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Item(queue, held).state, QueueItem::State::Cancelled);
    EXPECT_EQ(ReadFile(down.path("small.txt")), "old");

    // A file under way stops within a moment, its part kept to resume from.
    ASSERT_EQ(Item(queue, big).state, QueueItem::State::Running);
    // For a one-file order, the item's byte total is that file's 8,000,000 bytes.
    EXPECT_EQ(Item(queue, big).bytes, 8'000'000U) << "a single file's figures are the item's";
    const auto cancelled = std::chrono::steady_clock::now();
    queue.Cancel(big);
    // The worker must be idle within 5 s, and by the next check it must have stopped within 1 s of
    // the cancel.
    ASSERT_TRUE(queue.WaitIdle(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
    const QueueItem stopped = Item(queue, big);
    EXPECT_EQ(stopped.state, QueueItem::State::Cancelled);
    EXPECT_NE(stopped.outcome.find("big.bin"), std::string::npos) << stopped.outcome;
    EXPECT_FALSE(std::filesystem::exists(down.path("big.bin"))) << "nothing takes the name before it is whole";
}

TEST_F(Queued, APausedQueueStartsNothingAndItsEndRefusesTheQuestionStillWaiting)
{
    const TempTree served;
    FtpServerProcess ftp(served.path());
    served.File("a.txt", "new");
    const TempTree down;
    down.File("a.txt", "old");
    {
        Window window;
        window.answering = false;
        // queue is declared after window and destroyed first, so its end runs while window still
        // exists to hear from it.
        CopyQueue queue(window, 20);
        // Paused before adding, so the item stays Queued and the queue is not idle within 300 ms.
        queue.Pause(true);
        const int id = queue.Add(Order(Server(ftp), {}, "/", {"a.txt"}, down.path()));
        EXPECT_FALSE(queue.WaitIdle(300ms));
        EXPECT_EQ(Item(queue, id).state, QueueItem::State::Queued);
        // Unpausing starts the item, which stops on the a.txt conflict; with answering off, the
        // question stays open.
        queue.Pause(false);
        const auto waited = std::chrono::steady_clock::now() + 10s;
        while (!window.questionWaiting() && std::chrono::steady_clock::now() < waited)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(window.questionWaiting());
        // The held item still counts among the unfinished orders.
        EXPECT_EQ(queue.UnfinishedOrders().size(), 1U) << "what would be offered at the next start";
    }  // gone with the question unanswered: no wait, nothing overwritten
    EXPECT_EQ(ReadFile(down.path("a.txt")), "old");
}

TEST(CopyQueueTouches, WhatACopyReadsOrWritesCannotBeDeletedOrRenamed)
{
    QuietQueue listener;
    CopyQueue queue(listener, 20);
    // Paused, so nothing runs and the orders need no servers; only their paths and regions are
    // checked.
    queue.Pause(true);
    AppSettings settings;
    CopyOrder files;
    files.from = "/src";
    files.names = {"a.txt"};
    files.into = "/dst/in";
    // Regions tell the two ends apart: the source paths are in region 0 and the target paths in
    // region 1.
    files.sourceRegion = 0;
    files.targetRegion = 1;
    files.settings = EngineSettings(settings);
    queue.Add(files);
    // The second order is a tree copy of /tree into /other, in the same regions.
    CopyOrder tree = files;
    tree.tree = true;
    tree.from = "/tree";
    tree.names.clear();
    tree.into = "/other";
    queue.Add(tree);
    // Traced: in region 1, /dst/in counts, as do its ancestors /dst and / and anything under it,
    // but not /dst/inner, which only starts with the same letters. In region 0, the named
    // /src/a.txt and its directory count but /src/b.txt does not; anything under /tree counts but
    // /treetop does not; and /dst/in does not, because it is in the other region.
    const struct {
        int region;
        const char* path;
        bool touched;
    } cases[] = {
        {1, "/dst/in", true},      {1, "/dst", true},          {1, "/", true},       {1, "/dst/in/sub", true},
        {1, "/dst/inner", false},  {1, "/elsewhere", false},   {0, "/src/a.txt", true}, {0, "/src", true},
        {0, "/src/b.txt", false},  {0, "/tree/deep/x", true},  {0, "/dst/in", false}, {0, "/treetop", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queue.Touches(c.region, c.path), c.touched) << c.region << " " << c.path;
    // Cancelling every order releases all their paths.
    queue.CancelAll();
    EXPECT_FALSE(queue.Touches(1, "/dst/in")) << "a cancelled copy holds nothing";
}

TEST_F(Queued, CopiesOneAfterAnotherToTheSameServerPayOneLogin)
{
    const TempTree served;
    // With one login allowed, five orders in a row can succeed only by sharing it.
    FtpServerProcess ftp(served.path(), {"--logins", "1"});  // a second login would be refused
    for (int i = 0; i < 5; ++i)
        local.File("f" + std::to_string(i), "file " + std::to_string(i));
    // Set before the orders are built, since Order converts the settings when called.
    settings.transfersAtOnce = 1;
    Window window;
    CopyQueue queue(window, 20);
    // Paused while adding, so all five are queued before the first one runs.
    queue.Pause(true);
    for (int i = 0; i < 5; ++i)
        queue.Add(Order({}, Server(ftp), local.path(), {"f" + std::to_string(i)}, "/"));
    queue.Pause(false);
    ASSERT_TRUE(window.Serve(queue));
    for (const QueueItem& item : queue.Items()) {
        // Each item ends Done with its single file.
        EXPECT_EQ(item.state, QueueItem::State::Done) << item.source << ": " << item.outcome;
        EXPECT_EQ(item.filesDone, 1);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(served.path("f" + std::to_string(i))), "file " + std::to_string(i));
}
