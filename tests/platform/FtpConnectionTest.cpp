/*
 * Runs FtpConnection, FtpFile and the finders against a real FTP server process serving a
 * TempTree. The RealServer fixture fills the tree before each test. Each test starts an
 * FtpServerProcess on the tree's path and connects to it through Login. List drains one
 * RetryingFtpFind into a map keyed by entry name. The tests cover listings with and without MLSD
 * in both data modes, file and directory operations, the default wait hook, login errors, the
 * event log, large transfers, and an unexpected connection to an active-mode data port.
 */
#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpFile.h"
#include "platform/ftp/FtpFileFind.h"

#include "../support/FtpServerProcess.h"
#include "../support/Stranger.h"
#include "../support/TempTree.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

class RealServer : public ::testing::Test {
protected:
    // Builds one of each kind of entry: names with spaces and with non-ASCII bytes, a nested file,
    // an empty directory, links to a directory and to a file, and a dot file. Each listing check
    // can then find every kind by name.
    void SetUp() override
    {
        tree.File("a b.txt", "0123456789");
        tree.File("\xc3\xbcnicode \xe2\x82\xac.txt", "u");
        tree.File("sub dir/inner.txt", "inner");
        tree.Dir("empty");
        // The two links point at "sub dir" and "a b.txt". The listing test expects each link to
        // take its target's kind, and for the file link its size of 10 bytes.
        tree.Link("to-sub", "sub dir");
        tree.Link("to-file", "a b.txt");
        tree.File(".hidden", "h");
    }

    // Passive mode is the default; passing false makes the data connections active. The user and
    // password come from FtpServerProcess's own constants, so they match what the server accepts.
    RemoteLogin Login(std::uint16_t port, bool passive = true) const
    {
        return RemoteLogin{"127.0.0.1", port, FtpServerProcess::kUser, FtpServerProcess::kPassword, passive};
    }

    // A failing FindFile is recorded as a non-fatal failure that carries the connection's
    // LastError, and the test goes on. Since entries are keyed by name, a name listed twice keeps
    // its later entry.
    static std::map<std::string, FoundFile> List(FtpConnection& connection, const std::string& path)
    {
        std::map<std::string, FoundFile> found;
        RetryingFtpFind finder(connection);
        EXPECT_TRUE(finder.FindFile(path)) << connection.LastError();
        FoundFile entry;
        // The map makes the checks independent of the order in which the server lists entries.
        while (finder.FindNextFile(entry))
            found[entry.name] = entry;
        return found;
    }

    TempTree tree;
};

} // namespace

// There are four combinations: the server is started plain and with --no-mlsd, and each server is
// listed over passive and active data connections. The same expectations hold for every
// combination.
TEST_F(RealServer, ListsWithMlsdAndWithListInPassiveAndActiveMode)
{
    for (bool mlsd : {true, false}) {
        // A new server is started for each listing form because the option only takes effect at
        // start-up.
        FtpServerProcess server(tree.path(), mlsd ? std::vector<std::string>{} : std::vector<std::string>{"--no-mlsd"});
        for (bool passive : {true, false}) {
            SCOPED_TRACE(std::string(mlsd ? "MLSD" : "LIST") + (passive ? ", passive" : ", active"));
            auto connection = FtpConnection::Open(Login(server.port(), passive), nullptr, 0);
            // supportsMlsd must match what the server offers; this is what sends the two outer
            // rounds through different listing paths.
            EXPECT_EQ(connection->supportsMlsd(), mlsd);
            const auto found = List(*connection, "/");
            ASSERT_EQ(found.count("a b.txt"), 1u);
            EXPECT_EQ(found.at("a b.txt").length, 10u);
            EXPECT_FALSE(found.at("a b.txt").isDirectory);
            EXPECT_EQ(found.count("\xc3\xbcnicode \xe2\x82\xac.txt"), 1u) << "UTF-8 names, byte for byte";
            EXPECT_TRUE(found.at("sub dir").isDirectory);
            EXPECT_TRUE(found.at("empty").isDirectory);
            EXPECT_TRUE(found.at("to-sub").isDirectory) << "a link to a directory is a directory";
            EXPECT_FALSE(found.at("to-file").isDirectory);
            EXPECT_EQ(found.at("to-file").length, 10u) << "a link to a file has the file's size";
            EXPECT_EQ(found.count(".hidden"), 1u);
            // Neither listing form may return the directory's own "." entry.
            EXPECT_EQ(found.count("."), 0u);
            // The check only requires a positive time, because the file times depend on when the
            // tree was built.
            EXPECT_GT(found.at("a b.txt").lastWriteTime, 0);

            // Paths end in a slash and list the directory's contents. The three paths cover a name
            // with a space, a link to a directory, and an empty directory.
            EXPECT_EQ(List(*connection, "/sub dir/").count("inner.txt"), 1u);
            EXPECT_EQ(List(*connection, "/to-sub/").count("inner.txt"), 1u);
            EXPECT_TRUE(List(*connection, "/empty/").empty()) << "an empty directory lists fine";
        }
    }
}

// Each operation is run once so it succeeds and once so it is refused. Successes are checked
// against the files on disk. Refusals must carry the server's reply text and, for the repeated
// MKD, Failure::Kind::Refused.
TEST_F(RealServer, DirectoryAndFileOperations)
{
    FtpServerProcess server(tree.path());
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0);
    EXPECT_TRUE(connection->CreateDirectory("/new dir"));
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("new dir")));
    // Making the same directory again is refused: the Result is false and its reason starts with
    // the reply code 550.
    const Result again = connection->CreateDirectory("/new dir");
    EXPECT_FALSE(again);
    EXPECT_EQ(again.reason().substr(0, 3), "550");
    EXPECT_EQ(again.failure().kind, Failure::Kind::Refused);
    EXPECT_TRUE(connection->Rename("/a b.txt", "/new dir/c d.txt"));
    EXPECT_TRUE(std::filesystem::exists(tree.path("new dir/c d.txt")));
    EXPECT_FALSE(connection->Rename("/missing", "/x"));
    // RMD fails while the directory still holds a file; it succeeds once DELE has removed that
    // file.
    EXPECT_FALSE(connection->RemoveDirectory("/new dir")) << "not empty";
    EXPECT_TRUE(connection->Remove("/new dir/c d.txt"));
    EXPECT_TRUE(connection->RemoveDirectory("/new dir"));
    const Result missing = connection->SetCurrentDirectory("/missing");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.reason().substr(0, 3), "550");
    // A path containing CR LF must fail without its second half ever being sent as a command of
    // its own.
    EXPECT_FALSE(connection->SetCurrentDirectory("/evil\r\nDELE x")) << "a line break never reaches the server";
    EXPECT_TRUE(connection->IsOpen());
    RetryingFtpFind finder(*connection);
    // The CWD after these refusals must still get its own reply, which shows that no earlier reply
    // was left unread.
    EXPECT_FALSE(finder.FindFile("/missing/"));
    EXPECT_TRUE(connection->SetCurrentDirectory("/")) << "still in step after refusals";
}

// The window's hook runs while the window's own connections wait; a connection waiting on
// another thread never runs it.
TEST_F(RealServer, TheDefaultWaitHookRunsOnlyOnTheThreadThatSetIt)
{
    FtpServerProcess server(tree.path());
    std::vector<std::thread::id> ran;
    // Each run records the thread it ran on. Returning true lets the wait go on; the FtpFaults
    // test shows that returning false cancels it.
    RemoteConnection::SetDefaultWaitHook([&ran] {
        ran.push_back(std::this_thread::get_id());
        return true;
    });
    const auto work = [&] {
        auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0);
        EXPECT_TRUE(connection->CreateDirectory("/made on " + std::to_string(ran.size())));
    };
    // The worker thread opens and uses its own connection; the hook must not run there.
    std::thread(work).join();
    EXPECT_TRUE(ran.empty()) << "not from the worker";
    work();
    // The hook is cleared before any ASSERT can end the test, so a hook that captures this local
    // vector never outlives it.
    RemoteConnection::SetDefaultWaitHook(nullptr);
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.front(), std::this_thread::get_id());
}

TEST_F(RealServer, LoginFailuresCarryTheirReason)
{
    FtpServerProcess server(tree.path());
    struct Case {
        const char* what;
        RemoteLogin login;
        std::string start;
    };
    // Each case expects Open to throw a RemoteError whose message starts with the given text. Port
    // 0 is reported as port 21, so 0 selects the default FTP port.
    const Case cases[] = {
        {"refused login", {"127.0.0.1", server.port(), "tester", "wrong", true}, "530 "},
        {"nothing listens", {"127.0.0.1", 1, "tester", "secret", true}, "Connection refused by 127.0.0.1 (port 1)."},
        {"default port", {"127.0.0.1", 0, "tester", "secret", true}, "Connection refused by 127.0.0.1 (port 21)."},
        {"unknown host", {"no-such-host.invalid", 21, "u", "p", true}, "The host name \"no-such-host.invalid\" could not be found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            FtpConnection::Open(c.login, nullptr, 0);
            ADD_FAILURE() << "connected";
        } catch (const RemoteError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.start.size()), c.start) << e.what();
        }
    }
    // A refused login does not stop the server from taking the right credentials afterwards.
    EXPECT_NO_THROW(FtpConnection::Open(Login(server.port()), nullptr, 0)) << "the server still takes logins";
}

TEST_F(RealServer, ReportsEveryStepOfItsWork)
{
    FtpServerProcess server(tree.path());
    std::vector<std::pair<int, std::string>> events;
    // Every event must carry the context value passed to Open, here 11, together with its code and
    // text.
    auto record = [&events](std::uint32_t context, int code, const std::string& info) {
        EXPECT_EQ(context, 11u);
        events.emplace_back(code, info);
    };
    auto connection = FtpConnection::Open(Login(server.port()), record, 11);
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    // The first six events are pinned exactly, from code 60 through the greeting reported as code
    // 91 with a "220 " reply.
    ASSERT_GE(events.size(), 9u);
    EXPECT_EQ(events[0], std::make_pair(60, std::string()));
    EXPECT_EQ(events[1], std::make_pair(10, std::string("127.0.0.1")));
    EXPECT_EQ(events[2], std::make_pair(11, std::string("127.0.0.1")));
    EXPECT_EQ(events[3], std::make_pair(20, address));
    EXPECT_EQ(events[4], std::make_pair(21, address));
    EXPECT_EQ(events[5].first, 91) << "the greeting";
    EXPECT_EQ(events[5].second.substr(0, 4), "220 ");
    // Then every request: sending, the command, sent, receiving, the reply, received.
    const std::vector<int> request{30, 90, 31, 40, 91, 41};
    for (std::size_t i = 0; i < request.size(); ++i)
        EXPECT_EQ(events[6 + i].first, request[i]) << i;
    // The first request after the greeting is AUTH TLS, which comes before the login.
    EXPECT_EQ(events[7].second, "AUTH TLS") << "the command as sent";
    // The password command is found by its code 90 and its PASS prefix; its logged text must be
    // masked.
    const auto pass = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.first == 90 && e.second.rfind("PASS", 0) == 0; });
    ASSERT_NE(pass, events.end());
    EXPECT_EQ(pass->second, "PASS ****") << "no password reaches the log";
    // Clearing the list first isolates the events of Close: 50 first, 51 second to last, and 70
    // last.
    events.clear();
    connection->Close();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().first, 50);
    EXPECT_EQ(events[events.size() - 2].first, 51);
    EXPECT_EQ(events.back().first, 70);
    EXPECT_FALSE(connection->IsOpen());
}

TEST_F(RealServer, FilesGoUpAndDownAndAnAbandonedDownloadLeavesTheConnectionUsable)
{
    // The size is 3 MiB plus 17 bytes, or 3,145,745 bytes. With 10,240-byte blocks that gives 307
    // full blocks and a final block of 2,065 bytes, so a short last block is exercised.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // (i * 7919) % 251 yields bytes 0 to 250 in a pattern that does not line up with the block
    // size (0, then 138, and so on). It includes zero bytes, so a lost, repeated or altered block
    // changes the result.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) % 251);
    FtpServerProcess server(tree.path());
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        auto connection = FtpConnection::Open(Login(server.port(), passive), nullptr, 0);
        {
            auto up = FtpFile::Open(*connection, "/up load.bin", FtpFile::Access::Write, true);
            for (std::size_t at = 0; at < content.size(); at += 10240)
                up->Write(content.data() + at, std::min<std::size_t>(10240, content.size() - at));
            up->Close(true);
        }
        std::string back;
        {
            auto down = FtpFile::Open(*connection, "/up load.bin", FtpFile::Access::Read, true);
            char block[10240];
            // Read returns 0 at the end of the file, which ends the loop.
            while (const std::size_t n = down->Read(block, sizeof block))
                back.append(block, n);
            down->Close(true);
        }
        EXPECT_EQ(back, content) << "byte for byte";

        // Stop after one block; the next request still works.
        {
            auto down = FtpFile::Open(*connection, "/up load.bin", FtpFile::Access::Read, true);
            char block[10240];
            EXPECT_GT(down->Read(block, sizeof block), 0u);
            // Close(false) is the form used here to stop after the first block; the listing below
            // must still succeed.
            down->Close(false);
        }
        EXPECT_EQ(List(*connection, "/").count("up load.bin"), 1u);
        {
            auto dropped = FtpFile::Open(*connection, "/up load.bin", FtpFile::Access::Read, true);
            char block[10240];
            dropped->Read(block, sizeof block);
        }  // closed without a word: abandoned
        // After a download is dropped through the destructor alone, a CWD must still get its own
        // reply.
        EXPECT_TRUE(connection->SetCurrentDirectory("/"));

        try {
            FtpFile::Open(*connection, "/missing.bin", FtpFile::Access::Read, true);
            ADD_FAILURE() << "opened a missing file";
        } catch (const RemoteError& e) {
            // Opening a missing file throws, and the exception keeps the server's reply code.
            EXPECT_EQ(e.replyCode(), 550);
        }
        EXPECT_TRUE(connection->SetCurrentDirectory("/")) << "a refused opening leaves it in step";
    }
}

TEST_F(RealServer, ActiveModeIgnoresAStrangerAtTheDataPort)
{
    // The --active-delay option leaves a window while the client's data port is listening, which
    // the second thread uses to connect before the server does.
    FtpServerProcess server(tree.path(), {"--active-delay", "0.5"});
    auto connection = FtpConnection::Open(Login(server.port(), false), nullptr, 0);
    // The ports listening before any transfer are recorded, so the first new one found during a
    // transfer is the data port.
    const std::set<std::uint16_t> before = OwnListeningPorts();
    // The upload round knocks without sending bytes; the download round sends forged bytes of its
    // own.
    for (const std::string forged : {"", "FORGED DOWNLOAD"}) {
        SCOPED_TRACE(forged.empty() ? "upload" : "download");
        // While the server waits, a stranger finds the data port and connects first.
        std::string strangerGot = "not connected";
        std::thread stranger([&] {
            // The second thread polls every 5 ms for up to 5 seconds. If it never finds the port,
            // strangerGot keeps "not connected" and the check below fails.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < until) {
                for (std::uint16_t port : OwnListeningPorts()) {
                    if (before.count(port) == 0) {
                        strangerGot = KnockFromAnotherAddress(port, forged);
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        if (forged.empty()) {
            auto up = FtpFile::Open(*connection, "/secret.txt", FtpFile::Access::Write, true);
            up->Write("SECRET UPLOAD CONTENT", 21);
            up->Close(true);
        } else {
            auto down = FtpFile::Open(*connection, "/a b.txt", FtpFile::Access::Read, true);
            char block[256];
            std::string got;
            while (const std::size_t n = down->Read(block, sizeof block))
                got.append(block, n);
            down->Close(true);
            EXPECT_EQ(got, "0123456789");
        }
        stranger.join();
        // An empty string means the stranger's connection was closed without receiving a single
        // byte.
        EXPECT_EQ(strangerGot, "") << "the stranger got in and was closed without a byte";
    }
    // The file on disk holds exactly the uploaded text, so nothing from the stranger's connection
    // was mixed in.
    std::ifstream written(tree.path("secret.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "SECRET UPLOAD CONTENT");
}
