// One copy over several logins at once: trees both ways byte for byte over FTP and SFTP, a
// server that takes fewer logins, names whose temporaries may meet, a conflict answered for all
// while the other lanes go on, and a Cancel that ends every lane.

#include "core/transfer/ParallelCopy.h"
#include "core/transfer/TemporaryName.h"
#include "core/transfer/TransferJob.h"
#include "platform/remote/RemoteConnection.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/RandomBytes.h"
#include "../../support/SshdProcess.h"
#include "../../support/TempTree.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Keeps which threads called it and the last figures; a conflict is answered by answer, once
// whileAsked has run.
class Listener final : public CopyObserver {
public:
    void FileNames(const std::string&, const std::string&) override { Seen(); }
    void Progress(std::uint64_t, std::uint64_t) override { Seen(); }
    // Each call replaces the figures, so they hold the latest copy's totals.
    void Totals(int files, std::uint64_t bytes, int, bool) override
    {
        Seen();
        totalFiles = files;
        totalBytes = bytes;
    }
    void Overall(int files, std::uint64_t bytes) override
    {
        Seen();
        filesDone = files;
        bytesDone = bytes;
    }
    // Runs whileAsked, if set, before answering, so a test can hold the question open as long as
    // it needs.
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        Seen();
        asked.push_back(conflict.target.path);
        if (whileAsked)
            whileAsked();
        return answer;
    }
    void Tell(const std::string& message) override
    {
        Seen();
        told.push_back(message);
    }
    void FileListed(const std::string&, const FileEntry&) override { Seen(); }

    ConflictAnswer answer;
    std::function<void()> whileAsked;
    std::vector<std::string> asked;
    std::vector<std::string> told;
    std::set<std::thread::id> threads;
    int totalFiles = 0;
    std::uint64_t totalBytes = 0;
    int filesDone = 0;
    std::uint64_t bytesDone = 0;

private:
    // Records the calling thread under the mutex; tests compare the set with their own thread.
    void Seen()
    {
        std::lock_guard lock(m_mutex);
        threads.insert(std::this_thread::get_id());
    }
    std::mutex m_mutex;
};

// The same files with the same bytes; otherwise the names that differ, not their bytes.
testing::AssertionResult Same(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& expected)
{
    // Collects names only, never bytes, as " missing:", " other bytes:" and " more:" entries;
    // expected {a, b} against got {a changed, c} yields " other bytes:a missing:b more:c".
    std::string differ;
    for (const auto& [name, bytes] : expected) {
        const auto found = got.find(name);
        if (found == got.end())
            differ += " missing:" + name;
        else if (found->second != bytes)
            differ += " other bytes:" + name;
    }
    for (const auto& [name, bytes] : got)
        differ += expected.count(name) == 0 ? " more:" + name : "";
    if (differ.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ;
}

class ParallelCopies : public CopyFixture {
protected:
    RemoteLogin Login(const FtpServerProcess& server) const
    {
        return RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true};
    }

    /// A tree of files files of sizes from none to 300 kB, in a few directories.
    void Tree(const std::string& top, int files) const
    {
        for (int i = 0; i < files; ++i) {
            const std::string directory = i % 3 == 0 ? "" : i % 3 == 1 ? "sub/" : "sub/deeper/";
            local.File(top + "/" + directory + "f" + std::to_string(i) + ".bin", RandomBytes(i % 7 == 0 ? 0 : (i * 7919) % 300000, i));
        }
    }
};

} // namespace

TEST_F(ParallelCopies, TreesGoBothWaysOverSeveralLoginsByteForByte)
{
    const TempTree served;
    FtpServerProcess ftp(served.path());
    // SFTP runs only where an SSH server can be started; otherwise only FTP is tested.
    std::unique_ptr<SshdProcess> sshd = SshdProcess::available() ? std::make_unique<SshdProcess>() : nullptr;
    Tree("tree", 48);
    const auto original = Files(local.path("tree"));
    // The sum of all file sizes, compared with the byte figures after the upload.
    std::uint64_t bytes = 0;
    for (const auto& [name, content] : original)
        bytes += content.size();

    struct Server {
        const char* name;
        RemoteLogin login;
        std::string root;  // where its paths are on this machine
    };
    std::vector<Server> servers{{"FTP", Login(ftp), served.path()}};
    if (sshd)
        servers.push_back({"SFTP", sshd->login(), ""});
    for (const Server& server : servers) {
        SCOPED_TRACE(server.name);
        const TempTree down;
        // The FTP server is rooted at served, so it gets /FTP; the SFTP server sees this machine's
        // paths, so it gets served's full path plus SFTP. Both land under served.
        const std::string into = server.root.empty() ? served.path(std::string(server.name)) : "/" + std::string(server.name);
        // The target directory must exist before the tree is copied into it.
        served.Dir(server.name);
        auto connection = RemoteConnection::Open(server.login, nullptr, 0);
        {
            Listener up;
            ParallelCopy copy(nullptr, connection.get(), nullptr, settings, up, 4);
            EXPECT_TRUE(copy.CopyTree(local.path("tree"), into));
            EXPECT_TRUE(copy.report().empty()) << copy.report().Text();
            // Only the FTP run must use more than one lane.
            if (!server.root.empty()) {
                EXPECT_GT(copy.lanesUsed(), 1) << "an SSH login may take longer than this copy on loopback";
            }
            // Though the lanes run at once, every observer call arrives on the thread that called
            // CopyTree.
            EXPECT_EQ(up.threads, std::set{std::this_thread::get_id()}) << "the observer hears everything on the copy's own thread";
            EXPECT_EQ(up.totalFiles, 48);
            EXPECT_EQ(up.filesDone, 48) << "the figures of every lane add up to the whole";
            EXPECT_EQ(up.bytesDone, bytes);
            EXPECT_EQ(copy.bytesCopied(), bytes);
        }
        EXPECT_TRUE(Same(Files(served.path(std::string(server.name) + "/tree")), original));
        {
            Listener back;
            // Downloads with 3 lanes from where the upload landed, into an empty tree.
            ParallelCopy copy(connection.get(), nullptr, nullptr, settings, back, 3);
            EXPECT_TRUE(copy.CopyTree(into + "/tree", down.path()));
            EXPECT_TRUE(copy.report().empty()) << copy.report().Text();
            EXPECT_EQ(back.threads, std::set{std::this_thread::get_id()});
        }
        EXPECT_TRUE(Same(Files(down.path("tree")), original));
    }
}

TEST_F(ParallelCopies, AServerThatTakesFewerLoginsGetsFewerLanesAndNoFileFails)
{
    const TempTree served;
    // The server allows 2 logins. 6 lanes are asked for and 2 are used, and the empty report shows
    // that no file failed over a refused login.
    FtpServerProcess ftp(served.path(), {"--max-logins", "2"});
    Tree("tree", 30);
    auto connection = RemoteConnection::Open(Login(ftp), nullptr, 0);
    Listener quiet;
    ParallelCopy copy(nullptr, connection.get(), nullptr, settings, quiet, 6);
    EXPECT_TRUE(copy.CopyTree(local.path("tree"), "/"));
    EXPECT_TRUE(copy.report().empty()) << copy.report().Text();
    EXPECT_EQ(copy.lanesUsed(), 2);
    EXPECT_TRUE(Same(Files(served.path("tree")), Files(local.path("tree"))));
}

// Copies running at once must never write under a name another one uses: a file and its
// temporary name, a name and its second temporary, two long names alike for 230 bytes, a
// directory under a file's temporary name.
TEST_F(ParallelCopies, NamesWhoseTemporariesMayMeetArriveEachWithItsOwnBytes)
{
    // Two long names share their first 230 bytes.
    const std::string head(230, 'x');
    const std::vector<std::string> names{"a", "a.tidewell-part", "a~1", "a~1.tidewell-part", "a~2.tidewell-part",
                                         head + "-one", head + "-two", "b", "c.tidewell-part"};
    // For every pair of different names where one of the first three temporaries (k and j from 0
    // to 2) of one equals the other name or one of its temporaries, both must have the same
    // temporary stem.
    for (const std::string& x : names) {
        for (const std::string& y : names) {
            bool meet = false;
            for (int k = 0; k < 3; ++k) {
                for (int j = 0; j < 3; ++j)
                    meet = meet || TemporaryName(x, k) == y || TemporaryName(x, k) == TemporaryName(y, j);
            }
            if (meet && x != y) {
                EXPECT_EQ(TemporaryStem(x), TemporaryStem(y)) << x << " and " << y;
            }
        }
    }
    // Each name gets its own size, 50000 + 1000 * i, so bytes landing under the wrong name show as
    // other bytes.
    for (std::size_t i = 0; i < names.size(); ++i)
        local.File("tree/" + names[i], RandomBytes(50000 + i * 1000, static_cast<unsigned>(i)));
    local.File("tree/b.tidewell-part/inside", "a directory where b's copy would write first");
    local.File("tree/c/inside", "a directory that c.tidewell-part's copy could take for its own");
    // Filler files give the four lanes more to share while the named files are copied.
    for (int i = 0; i < 12; ++i)
        local.File("tree/filler" + std::to_string(i), RandomBytes(20000, 100 + i));
    const auto original = Files(local.path("tree"));

    const TempTree served;
    FtpServerProcess ftp(served.path());
    auto connection = RemoteConnection::Open(Login(ftp), nullptr, 0);
    const TempTree down;
    // Three rounds both ways with Overwrite for all; from round 1 on, every file meets its earlier
    // copy.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Listener up;
        ParallelCopy there(nullptr, connection.get(), nullptr, settings, up, 4);
        there.DecideAllConflicts(ConflictChoice::Overwrite);
        EXPECT_TRUE(there.CopyTree(local.path("tree"), "/"));
        EXPECT_TRUE(there.report().empty()) << there.report().Text();
        EXPECT_TRUE(Same(Files(served.path("tree")), original));

        Listener back;
        ParallelCopy here(connection.get(), nullptr, nullptr, settings, back, 4);
        here.DecideAllConflicts(ConflictChoice::Overwrite);
        EXPECT_TRUE(here.CopyTree("/tree", down.path()));
        EXPECT_TRUE(here.report().empty()) << here.report().Text();
        EXPECT_TRUE(Same(Files(down.path("tree")), original));
    }
}

TEST_F(ParallelCopies, AConflictWaitsForItsAnswerWhileTheOtherFilesGoOnAndAnAnswerForAllIsAskedOnce)
{
    const TempTree served;
    FtpServerProcess ftp(served.path());
    // 40 files of 30000 bytes; the server already holds 5-byte versions of four of them, so four
    // conflicts can arise.
    for (int i = 0; i < 40; ++i)
        local.File("tree/f" + std::to_string(100 + i), RandomBytes(30000, i));
    for (int i : {0, 25, 30, 39})
        served.File("tree/f" + std::to_string(100 + i), "older");
    auto connection = RemoteConnection::Open(Login(ftp), nullptr, 0);
    Listener listener;
    // Overwrite with its second field true; one question is expected to settle all four.
    listener.answer = ConflictAnswer{ConflictChoice::Overwrite, true, {}, false};
    int arrivedWhileAsked = 0;
    // Runs inside the question: every 20 ms, for up to 10 s, it counts the files on the server
    // that have the full 30000 bytes, until there are 10. The 5-byte targets never count.
    listener.whileAsked = [&] {
        // The user takes a while: the other lanes' files arrive meanwhile.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrivedWhileAsked < 10 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            arrivedWhileAsked = 0;
            for (const auto& [name, bytes] : Files(served.path("tree")))
                arrivedWhileAsked += bytes.size() == 30000 ? 1 : 0;
        }
    };
    ParallelCopy copy(nullptr, connection.get(), nullptr, settings, listener, 4);
    EXPECT_TRUE(copy.CopyTree(local.path("tree"), "/"));
    EXPECT_TRUE(copy.report().empty()) << copy.report().Text();
    EXPECT_EQ(listener.asked.size(), 1u) << "the answer for all answered the conflicts that came later";
    EXPECT_GE(arrivedWhileAsked, 10) << "the other lanes went on while the question was open";
    EXPECT_TRUE(Same(Files(served.path("tree")), Files(local.path("tree"))));
}

TEST_F(ParallelCopies, ACancelEndsEveryLaneAtOnceAndNoWholeNameHoldsAPart)
{
    const TempTree served;
    // The send limit keeps the 8 files of 1,000,000 bytes moving when Cancel comes 700 ms in.
    FtpServerProcess ftp(served.path(), {"--send-limit", "200000"});
    for (int i = 0; i < 8; ++i)
        served.File("tree/f" + std::to_string(i), RandomBytes(1000000, i));
    auto connection = RemoteConnection::Open(Login(ftp), nullptr, 0);
    Listener quiet;
    ParallelCopy copy(connection.get(), nullptr, nullptr, settings, quiet, 4);
    std::chrono::steady_clock::time_point cancelled;
    // Cancel comes from another thread while CopyTree runs on this one.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        cancelled = std::chrono::steady_clock::now();
        copy.Cancel();
    });
    // A cancelled copy returns false.
    EXPECT_FALSE(copy.CopyTree("/tree", local.path()));
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_LT(ended - cancelled, std::chrono::milliseconds(1000));
    // A cancel is not counted as a failure.
    EXPECT_EQ(copy.report().failures(), 0u) << copy.report().Text();
    int parts = 0;
    // Names ending in .tidewell-part are the kept parts; every other name must hold the source's
    // full bytes.
    for (const auto& [name, bytes] : Files(local.path("tree"))) {
        if (name.ends_with(".tidewell-part"))
            ++parts;
        else
            EXPECT_EQ(bytes, ReadFile(served.path("tree/" + name))) << name;
    }
    EXPECT_GE(parts, 2) << "every lane keeps what it had to resume from";
}

TEST_F(ParallelCopies, ALaneWhoseConnectionIsLostForGoodLeavesTheRestToTheOthers)
{
    // The second login is dropped at its second download and the server takes no more: that
    // one file fails; every other arrives through the login still there, however long it takes.
    const TempTree served;
    for (int i = 0; i < 24; ++i)
        served.File("tree/f" + std::to_string(i), RandomBytes(60000, i));
    FtpServerProcess ftp(served.path(), {"--logins", "2", "--drop-session", "2:2", "--send-limit", "600000"});
    auto connection = RemoteConnection::Open(Login(ftp), nullptr, 0);
    Listener quiet;
    // Two lanes, one for each login the server allows.
    ParallelCopy copy(connection.get(), nullptr, nullptr, settings, quiet, 2);
    // One failed file does not make CopyTree return false.
    EXPECT_TRUE(copy.CopyTree("/tree", local.path()));
    EXPECT_EQ(copy.report().failures(), 1u) << copy.report().Text();
    const auto original = Files(served.path("tree"));
    int whole = 0;
    for (const auto& [name, bytes] : Files(local.path("tree"))) {
        const auto source = original.find(name);
        if (source != original.end()) {
            EXPECT_EQ(bytes, source->second) << name;
            ++whole;
        }
    }
    // 24 - 1 = 23 files arrive whole under their names, and filesCopied agrees.
    EXPECT_EQ(whole, 23);
    EXPECT_EQ(copy.filesCopied(), 23);
}

TEST_F(ParallelCopies, EachCopyOfOneParallelCopyCountsItsOwnFiles)
{
    // The command line copies one SOURCE after another through one copy and its lanes: the
    // figures of the second are its own, never more files done than it has.
    const TempTree served;
    FtpServerProcess ftp(served.path());
    Tree("first", 12);
    Tree("second", 5);
    auto connection = RemoteConnection::Open(Login(ftp), nullptr, 0);
    Listener listener;
    // One copy with 3 lanes, used for two trees in turn.
    ParallelCopy copy(nullptr, connection.get(), nullptr, settings, listener, 3);
    ASSERT_TRUE(copy.CopyTree(local.path("first"), "/"));
    EXPECT_EQ(listener.filesDone, 12);
    ASSERT_TRUE(copy.CopyTree(local.path("second"), "/"));
    // After the second call the figures are its own 5 files, not 12 + 5 = 17.
    EXPECT_EQ(listener.totalFiles, 5);
    EXPECT_EQ(listener.filesDone, 5);
    std::uint64_t bytes = 0;
    for (const auto& [name, content] : Files(local.path("second")))
        bytes += content.size();
    EXPECT_EQ(listener.bytesDone, bytes);
    EXPECT_TRUE(Same(Files(served.path("second")), Files(local.path("second"))));
}
