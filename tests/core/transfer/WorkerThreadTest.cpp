// The engine runs whole on threads other than the caller's, given an observer, with no window
// library in the program: the ground the background transfers stand on.
#include "platform/ftp/FtpConnection.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/TempTree.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Keeps which threads called it, and overwrites what is in the way.
class ThreadWatcher final : public CopyObserver {
public:
    // Records the conflicting target path and the calling thread, then answers Overwrite with
    // every other answer field left at its default.
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        Seen();
        conflicts.push_back(conflict.target.path);
        ConflictAnswer answer;
        answer.choice = ConflictChoice::Overwrite;
        return answer;
    }
    void Progress(std::uint64_t, std::uint64_t) override { Seen(); }
    void Pump() override { Seen(); }
    void DirectoryMade(const std::string&, const std::string&) override { Seen(); }

    // Each callback adds its caller's thread id; the test expects exactly one id, the worker's
    // own.
    std::set<std::thread::id> threads;
    std::vector<std::string> conflicts;

private:
    // The set is not locked; each watcher belongs to one job, and so to one thread.
    void Seen() { threads.insert(std::this_thread::get_id()); }
};

} // namespace

using WorkerThreads = CopyFixture;

TEST_F(WorkerThreads, TwoCopiesRunAtOnceEachOnItsOwnThreadAskingOnlyItsObserver)
{
    const TempTree served;
    FtpServerProcess server(served.path());
    for (int i = 0; i < 40; ++i)
        local.File("tree/sub/f" + std::to_string(i) + ".txt", std::string(1000 + i * 997, static_cast<char>('a' + i % 26)));
    // Each target already holds one of the files, so each copy meets exactly one conflict.
    served.File("one/tree/sub/f0.txt", "old");
    served.File("two/tree/sub/f1.txt", "old");

    struct Worker {
        std::string into;
        ThreadWatcher watcher;
        std::thread::id id;
        std::string report;
    };
    Worker workers[2] = {{"/one", {}, {}, {}}, {"/two", {}, {}, {}}};
    std::vector<std::thread> threads;
    for (Worker& worker : workers) {
        // worker is a reference into the array, which outlives the threads because they are joined
        // before any field is read.
        threads.emplace_back([&] {
            worker.id = std::this_thread::get_id();
            // The worker's own login, opened on its thread as a queue's workers will.
            auto connection = FtpConnection::Open(
                RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true}, nullptr, 0);
            TransferJob job(nullptr, connection.get(), settings, &worker.watcher);
            CopyWalk(job).CopyTree(local.path("tree"), worker.into);
            worker.report = job.report.Text();
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const auto expected = Files(local.path("tree"));
    for (const Worker& worker : workers) {
        SCOPED_TRACE(worker.into);
        // substr(1) drops the leading '/', so "/one" becomes the "one" directory under served.
        EXPECT_EQ(Files(served.path(worker.into.substr(1) + "/tree")), expected) << worker.report;
        EXPECT_EQ(worker.watcher.conflicts.size(), 1u);
        EXPECT_EQ(worker.watcher.threads, std::set<std::thread::id>{worker.id}) << "called on its worker's thread only";
    }
    // Answers came from the watchers alone; the fixture's prompt saw nothing.
    EXPECT_TRUE(prompt.texts().empty()) << "nothing reached the program's prompt";
}
