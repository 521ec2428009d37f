// A copy either arrives whole or says what it left out and why, and never waits without end.

#include "net/StatusLog.h"
#include "core/transfer/CopyObserver.h"
#include "transfer/CopyProgressDialog.h"
#include "platform/ftp/FtpConnection.h"
#include "core/transfer/CopyWalk.h"
#include "transfer/RecursiveCopy.h"
#include "core/transfer/TransferJob.h"

#include "../support/WatchedCopy.h"
#include "../support/Regions.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/ShortTimeouts.h"
#include "../support/PromptingObserver.h"

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace {

using Completeness = WindowCopyFixture;

// Opens a control connection to the scripted server on loopback as user "u" with password "p".
// Unless the caller passes its own, it uses the short test timeouts, so a stuck exchange fails
// quickly.
std::unique_ptr<FtpConnection> Login(const ScriptedFtpServer& server, const RemoteTimeouts& timeouts = ShortTimeouts())
{
    return FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "u", "p", true}, nullptr, 0, timeouts);
}

// Builds Unix "ls -l" style LIST lines ending in CRLF, all with the same date, which is the form
// these scripted servers send. The size sits where ls puts it: FileLine("a", 5) gives "-rw-r--r--
// 1 a b 5 Mar 07 14:05 a\r\n".
std::string DirLine(const std::string& name) { return "drwxr-xr-x 2 a b 4096 Mar 07 14:05 " + name + "\r\n"; }
std::string FileLine(const std::string& name, std::size_t size)
{
    return "-rw-r--r-- 1 a b " + std::to_string(size) + " Mar 07 14:05 " + name + "\r\n";
}

// Serves a fixed tree: listings by directory ("/src"), file contents by path; a directory it
// refuses to enter; everything else the standard way. Uploads are taken and dropped.
struct TreeServer {
    // Listings are keyed by the directory last entered with CWD. The key "*" answers for every
    // directory without its own entry.
    std::map<std::string, std::string> listings;
    std::map<std::string, std::string> files;
    // The one directory whose CWD gets 550. It is compared after any trailing slash is stripped.
    std::string refused;
    // The directory from the last accepted CWD, so LIST answers for where the client stands.
    std::string cwd = "/";

    bool operator()(ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument)
    {
        if (verb == "CWD") {
            // A trailing slash is dropped, so "/src/locked/" and "/src/locked" both match. The
            // size > 1 check keeps "/" as it is.
            std::string path = argument.size() > 1 && argument.back() == '/' ? argument.substr(0, argument.size() - 1) : argument;
            if (path == refused) {
                client.Reply("550 Permission denied.");
                return true;
            }
            cwd = path;
            client.Reply("250 OK.");
        } else if (verb == "LIST") {
            client.Reply("150 Listing.");
            // When neither the directory nor "*" has an entry, operator[] adds an empty "*" entry,
            // and the listing sent is empty.
            client.SendData(listings.count(cwd) ? listings[cwd] : listings["*"]);
            client.Reply("226 Done.");
        } else if (verb == "SIZE" && files.count(argument)) {
            client.Reply("213 " + std::to_string(files[argument].size()));
        } else if (verb == "RETR" && files.count(argument)) {
            client.Reply("150 Sending.");
            client.SendData(files[argument]);
            client.Reply("226 Done.");
        } else {
            // The standard handler's result is passed on unchanged. A false result ends the
            // client's control connection, as the hang-up test below relies on.
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    }
};

} // namespace

// Each case starts from a fresh prompt, a fresh "io" directory and a new server. The expected
// reason is also the failure text the user sees.
TEST_F(Completeness, TransfersThatEndShortAreFailures)
{
    enum class Way { Download, Upload };
    struct Case {
        const char* what;
        Way way;
        bool ascii;
        std::string reason;  // empty: the copy is whole
    };
    const Case cases[] = {
        {"the server announces more than it sends", Way::Download, false, "The server sent 10 of the 1048576 bytes it announced."},
        {"in ASCII mode sizes say nothing", Way::Download, true, ""},
        {"the server holds less than was sent", Way::Upload, false, "The server holds 10 bytes of the 300000 sent."},
        {"the local source shrinks during the upload", Way::Upload, false,
         "The file became shorter while it was copied: " + std::to_string(TransferJob::kBlock) + " of 300000 bytes were read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        // The shrinking case is picked out by its reason's prefix. It is the only case that
        // truncates the source while the upload runs.
        const bool shrink = c.reason.rfind("The file became", 0) == 0;
        // Removes what an earlier case left behind, so the existence checks only see this case's
        // output.
        std::filesystem::remove_all(local.path("io"));
        local.File("io/up.bin", std::string(300000, 'u'));
        // For a download, the listing and SIZE both announce big.bin at 1048576 bytes, but RETR
        // always sends just 10 bytes. For an upload, SIZE answers 10 whatever was stored, so the
        // server appears to hold 10 of the 300000 bytes sent.
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb == "LIST" && c.way == Way::Download) {
                client.Reply("150 Listing.");
                client.SendData(FileLine("big.bin", 1048576));
                client.Reply("226 Done.");
            } else if (verb == "SIZE") {
                client.Reply(c.way == Way::Download ? "213 1048576" : "213 10");
            } else if (verb == "RETR") {
                client.Reply("150 Sending.");
                client.SendData("0123456789");
                client.Reply("226 Done.");
            } else {
                return ScriptedFtpServer::Accepting(client, verb, argument);
            }
            return true;
        });
        // In ASCII mode, line-end conversion changes byte counts. So the 10 bytes received against
        // 1048576 announced are accepted, and this case expects no failure.
        settings.transferType = c.ascii ? TransferAscii : TransferBinary;
        auto connection = Login(server);
        Region remote(settings, connection.get(), 0);
        Region disk(settings, nullptr, 1);
        DirItem* io = disk.At(local.path("io"));
        if (c.way == Way::Download) {
            // The download goes through the window's copy path, which reports failures through the
            // prompt. That is checked after the if.
            CopyFiles(disk.tree, FileDrag(remote, remote.tree.rootItem(), io, {"big.bin"}), settings, nullptr);
            // The file only appears under its own name when the copy was whole. A short download
            // must not leave a big.bin behind.
            EXPECT_EQ(std::filesystem::exists(local.path("io/big.bin")), c.reason.empty());
        } else {
            // The source shrinks once its first block has been read.
            struct Shrinker final : public PromptingObserver {
                std::string path;
                const TransferJob* job = nullptr;
                // Runs on each progress report. Once the job has copied some bytes, it truncates
                // the source to 100 bytes and clears path, so the truncation happens only once.
                // The expected text then names exactly TransferJob::kBlock bytes read of 300000.
                void Progress(std::uint64_t, std::uint64_t) override
                {
                    if (!path.empty() && job != nullptr && job->bytesCopied > 0) {
                        std::filesystem::resize_file(path, 100);
                        path.clear();
                    }
                }
            } shrinker;
            // An empty path turns truncation off for the other upload cases.
            shrinker.path = shrink ? local.path("io/up.bin") : "";
            // Upload: no source connection (a local source), the server as target, and the
            // shrinker as observer. The download test below passes the two connections the other
            // way round.
            TransferJob job(nullptr, connection.get(), settings, &shrinker);
            shrinker.job = &job;
            CopyWalk(job).CopyFiles(local.path("io"), {"up.bin"}, "");
            // The walk is run directly here, not through the window, so its report is shown as a
            // message box by hand. That way the same prompt.texts() check covers both directions.
            if (!job.report.empty())
                MessageBox(job.report.Text());
            bool renamed = false;
            // RNTO is the rename away from the temporary name. Seeing it means the copy was
            // accepted as whole.
            for (const std::string& command : server.commands())
                renamed = renamed || command.rfind("RNTO", 0) == 0;
            EXPECT_EQ(renamed, c.reason.empty()) << "only a whole file takes its name";
        }
        // A download failure names the remote path; an upload failure names the local source.
        const std::string path = c.way == Way::Download ? "/big.bin" : local.path("io/up.bin");
        EXPECT_EQ(prompt.texts(), c.reason.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"Failed to copy file\n" + path + ": " + c.reason});
    }
}

TEST_F(Completeness, DownloadsThatBringMoreThanAnnouncedOrTrickleAreFailures)
{
    // Sends what it says, one byte each 200 ms up to 40 (a trickle), or bytes at once.
    const auto trickle = [](ScriptedFtpServer::Client& client) {
        // The data connection is accepted directly instead of through SendData, so the sending can
        // be paced one byte at a time.
        Poco::Net::StreamSocket data = client.passive->acceptConnection();
        try {
            // Forty bytes over about eight seconds. With lowSpeedTime set to 1 below, the client
            // gives up long before that.
            for (int i = 0; i < 40; ++i) {
                data.sendBytes("t", 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        } catch (const Poco::Exception&) {
            // The client gave up on it.
        }
    };
    struct Case {
        const char* what;
        std::size_t sent;     // 0: a trickle
        std::size_t grownTo;  // what SIZE says after the copy
        std::string reason;   // empty: the copy is whole
    };
    // "Far more" sends 20 MiB against 10 bytes announced. The client stops at the announced size
    // plus 16 MiB: 16777216 + 10 = 16777226, the figure in the text.
    const Case cases[] = {
        {"33 bytes of a file announced as 10", 33, 10, "The server sent 33 bytes where 10 were announced and it now says 10."},
        {"a file that grew meanwhile", 33, 33, ""},
        {"far more than announced", 20u << 20, 10,
         "The server sent more than 16777226 bytes where it announced 10 bytes; the copy was stopped there."},
        {"one byte at a time", 0, 10, "The transfer moved only "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(local.path("io"));
        local.Dir("io");
        // Counts SIZE commands. The first answers 10, the announced size. Later ones answer
        // grownTo, which lets the client tell a file that grew during the copy (33 then 33) from
        // an overshoot (33 then 10).
        int sizes = 0;
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb == "SIZE") {
                client.Reply("213 " + std::to_string(sizes++ == 0 ? 10 : c.grownTo));
            } else if (verb == "RETR") {
                client.Reply("150 Sending.");
                if (c.sent == 0)
                    trickle(client);
                else
                    client.SendData(std::string(c.sent, 'm'));
                client.Reply("226 Done.");
            } else {
                return ScriptedFtpServer::Accepting(client, verb, argument);
            }
            return true;
        });
        RemoteTimeouts timeouts = ShortTimeouts();
        // Makes the trickle case fail after about a second of low speed, not after the whole 40
        // bytes.
        timeouts.lowSpeedTime = 1;
        auto connection = Login(server, timeouts);
        TransferJob job(connection.get(), nullptr, settings, &asking);
        CopyWalk(job).CopyFiles("/", {"f.bin"}, local.path("io"));
        if (c.reason.empty()) {
            EXPECT_TRUE(job.report.empty()) << job.report.Text();
            EXPECT_EQ(ReadFile(local.path("io/f.bin")), std::string(c.sent, 'm'));
            continue;
        }
        // Checked as a prefix, because the trickle case only gives the start of its reason.
        EXPECT_EQ(job.report.Text().rfind("Failed to copy file\n/f.bin: " + c.reason, 0), 0u) << job.report.Text();
        EXPECT_FALSE(std::filesystem::exists(local.path("io/f.bin")));
        // What came is kept under the temporary name, never more than a little past the limit.
        EXPECT_LE(std::filesystem::file_size(local.path("io/f.bin.tidewell-part")), (16u << 20) + 10);
    }
}

TEST_F(Completeness, ANameThatWouldLeadOutOfTheTargetIsRefusedAndListed)
{
    TreeServer tree;
    // One good name, one with "..", and one with a slash. Only ok.txt may be written, and only
    // inside the target.
    tree.listings["/src"] = FileLine("ok.txt", 2) + FileLine("../escape", 2) + FileLine("a/b", 2);
    // Every directory other than /src lists as empty.
    tree.listings["*"] = "";
    tree.files["/src/ok.txt"] = "ok";
    // std::ref makes the server call this very TreeServer, so its cwd state persists between
    // commands and the maps set above are the ones used.
    ScriptedFtpServer server(std::ref(tree));
    auto connection = Login(server);
    local.Dir("in/out");
    TransferJob job(connection.get(), nullptr, settings, &asking);
    // CopyTree makes the source directory itself inside the target, giving out/src/ok.txt.
    CopyWalk(job).CopyTree("/src", local.path("in/out"));
    EXPECT_EQ(ReadFile(local.path("in/out/src/ok.txt")), "ok");
    // Neither place the ".." name could lead to may hold a file.
    EXPECT_FALSE(std::filesystem::exists(local.path("in/out/escape")));
    EXPECT_FALSE(std::filesystem::exists(local.path("in/escape")));
    EXPECT_EQ(job.report.failures(), 2u) << job.report.Text();
    for (const char* name : {"/src/../escape: ", "/src/a/b: "})
        EXPECT_NE(job.report.Text().find(name + std::string("The server lists a name that would lead out of the directory")), std::string::npos)
            << job.report.Text();
}

TEST_F(Completeness, AConnectionLostInATreeIsLoggedInAgainAndTheCopyGoesOn)
{
    // The server hangs up halfway through the seventh file, once; it takes the next login.
    std::string listing;
    std::map<std::string, std::string> files;
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        // Each file has its own size and byte, so a mixed-up or misplaced resume shows. For
        // example, f7.bin is 20007 bytes of 'h'.
        files["/src/" + name] = std::string(20000 + i, static_cast<char>('a' + i));
        listing += FileLine(name, 20000 + i);
    }
    bool cut = false;
    // The last REST offset. The next RETR uses it and then resets it to zero.
    std::uint64_t restart = 0;
    std::string cwd = "/";
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "CWD") {
            cwd = argument;
            client.Reply("250 OK.");
        } else if (verb == "LIST") {
            client.Reply("150 Listing.");
            // Any directory under /src lists the twelve files; every other directory lists empty.
            client.SendData(cwd.rfind("/src", 0) == 0 ? listing : "");
            client.Reply("226 Done.");
        } else if (verb == "SIZE" && files.count(argument)) {
            client.Reply("213 " + std::to_string(files[argument].size()));
        } else if (verb == "REST") {
            restart = std::stoull(argument);
            client.Reply("350 Restarting.");
        } else if (verb == "RETR" && files.count(argument)) {
            client.Reply("150 Sending.");
            const std::string bytes = files[argument].substr(restart);
            restart = 0;
            // Only the first RETR of f7.bin is cut, after 10000 bytes. The retry after logging in
            // again gets the rest.
            if (argument == "/src/f7.bin" && !cut) {
                cut = true;
                client.SendData(bytes.substr(0, 10000));
                // Returning false drops the control connection as well as the data.
                return false;  // gone, the control connection with it
            }
            client.SendData(bytes);
            client.Reply("226 Done.");
        } else {
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    });
    auto connection = Login(server);
    local.Dir("down");
    TransferJob job(connection.get(), nullptr, settings, &asking);
    CopyWalk(job).CopyTree("/src", local.path("down"));
    // All twelve files must arrive whole, including f7.bin, which arrived in two pieces.
    for (const auto& [path, bytes] : files)
        EXPECT_TRUE(ReadFile(local.path("down" + path)) == bytes) << path;
    EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
    EXPECT_NE(job.report.Text().find("/src/f7.bin: The connection was lost; logged in again and continued after 10000 bytes."),
              std::string::npos)
        << job.report.Text();
    const std::vector<std::string> commands = server.commands();
    // Two USER commands mean the first login plus exactly one login again.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER u"), 2) << "one login again";
    // The resume starts exactly at the 10000 bytes already on disk.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "REST 10000"), 1);
}

TEST_F(Completeness, OpeningIsTriedAgainOnlyAfterFailuresThatMayPass)
{
    local.File("in/a.txt", "a");
    // A 4xx refusal may pass and is tried again. A 5xx refusal is final.
    for (const char* refusal : {"450 Busy, try later.", "553 Not allowed here."}) {
        SCOPED_TRACE(refusal);
        prompt.Clear();
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb != "STOR")
                return ScriptedFtpServer::Accepting(client, verb, argument);
            client.Reply(refusal);
            return true;
        });
        auto connection = Login(server);
        Region disk(settings, nullptr, 0);
        Region remote(settings, connection.get(), 1);
        // With no plan, the 4xx case gets no scripted answer.
        if (refusal[0] == '5')
            prompt.Plan(PromptAnswer::No);  // the temporary name refused: not the old way either
        CopyFiles(remote.tree, FileDrag(disk, disk.At(local.path("in")), remote.tree.rootItem(), {"a.txt"}), settings, nullptr);
        const std::vector<std::string> commands = server.commands();
        // Counts attempts to open the temporary name: TransferJob::kOpenAttempts for the 450
        // refusal, a single one for 553.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR /a.txt.tidewell-part"), refusal[0] == '4' ? TransferJob::kOpenAttempts : 1);
        // The last prompt is the failure, carrying the server's own reply.
        EXPECT_EQ(prompt.texts().back(), "Failed to copy file\n" + local.path("in/a.txt") + ": " + refusal);
    }
}

TEST_F(Completeness, ATreeGoesOnPastWhatFailsAndListsItAtTheEnd)
{
    // Making this directory locally fails with "File name too long", one of the three listed
    // failures.
    const std::string longName(300, 'n');  // more than a local name may have
    TreeServer tree;
    tree.listings["/"] = DirLine("src");
    // Holds a file, an unreadable directory, one whose name is too long, a good one, and a link to
    // the parent. Everything but the link and the two failing directories must be copied.
    tree.listings["/src"] = FileLine("a", 5) + DirLine("locked") + DirLine(longName) + DirLine("ok") +
                            "lrwxrwxrwx 1 a b 2 Mar 07 14:05 up -> ..\r\n";
    tree.listings["/src/ok"] = FileLine("b", 3);
    tree.listings["*"] = "";
    tree.files = {{"/src/a", "aaaaa"}, {"/src/ok/b", "bbb"}};
    tree.refused = "/src/locked";
    ScriptedFtpServer server(std::ref(tree));
    auto connection = Login(server);
    Region remote(settings, connection.get(), 0);
    Region disk(settings, nullptr, 1);
    local.Dir("out");
    CopyDirectoryTree(disk.tree, DirectoryDrag(remote, remote.At("/src"), disk.At(local.path("out"))), settings, nullptr);

    EXPECT_EQ(ReadFile(local.path("out/src/a")), "aaaaa");
    EXPECT_EQ(ReadFile(local.path("out/src/ok/b")), "bbb") << "the siblings after a failure are copied";
    EXPECT_FALSE(std::filesystem::exists(local.path("out/src/locked"))) << "an unreadable directory is not made empty";
    EXPECT_FALSE(std::filesystem::exists(local.path("out/src/up")));
    // All three failures come together in one message at the end, in listing order, not as a
    // prompt each.
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"3 items were not copied:\n"
                                                        "Failed to read directory\n/src/locked: 550 Permission denied.\n"
                                                        "Failed to create directory\n" + local.path("out/src/" + longName) +
                                                        ": File name too long.\n"
                                                        "Link to a directory not followed\n/src/up: Links to directories inside a "
                                                        "copied tree are not followed."}));
}

TEST_F(Completeness, LocalTreesSkipLinkedDirectoriesAndWhatIsNotARegularFile)
{
    local.File("src/a.txt", "a");
    local.File("src/sub/b.txt", "b");
    // alias.txt links to a file and must be copied as its content. up links to the parent, which
    // would loop.
    local.Link("src/alias.txt", "a.txt");
    local.Link("src/up", "..");  // a loop
    // Opening a FIFO for reading blocks until a writer comes, so a copier that tried to read it
    // would hang.
    ASSERT_EQ(::mkfifo(local.path("src/pipe").c_str(), 0600), 0);
    local.Dir("out");
    Region region(settings, nullptr, 0);
    // Times the whole copy to show it never blocks on the FIFO.
    const auto start = std::chrono::steady_clock::now();
    CopyDirectoryTree(region.tree, DirectoryDrag(region, region.At(local.path("src")), region.At(local.path("out"))), settings, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "nothing waits on the FIFO";

    EXPECT_EQ(ReadFile(local.path("out/src/alias.txt")), "a") << "a link to a file copies its content";
    EXPECT_FALSE(std::filesystem::is_symlink(local.path("out/src/alias.txt")));
    EXPECT_EQ(ReadFile(local.path("out/src/sub/b.txt")), "b");
    EXPECT_FALSE(std::filesystem::exists(local.path("out/src/up")));
    EXPECT_FALSE(std::filesystem::exists(local.path("out/src/pipe")));
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{
                                  "2 items were not copied:\nFailed to copy file\n" + local.path("src/pipe") +
                                  ": It is not a regular file (a FIFO, socket or device).\n" +
                                  "Link to a directory not followed\n" + local.path("src/up") +
                                  ": Links to directories inside a copied tree are not followed."}));
}

TEST_F(Completeness, ADirectoryThatListsItselfIsFollowedOnly256LevelsDeep)
{
    TreeServer tree;
    // Every directory lists one child named "again", so the tree never ends.
    tree.listings["*"] = DirLine("again");
    ScriptedFtpServer server(std::ref(tree));
    auto connection = Login(server);
    Region remote(settings, connection.get(), 0);
    Region disk(settings, nullptr, 1);
    local.Dir("out");
    CopyDirectoryTree(disk.tree, DirectoryDrag(remote, remote.At("/again"), disk.At(local.path("out"))), settings, nullptr);

    // Builds a path of 258 components. The one with 257 components must exist; the 258th is the
    // one refused as too deep.
    std::string deepest = "/again";
    for (int level = 0; level < 257; ++level)
        deepest += "/again";
    EXPECT_TRUE(std::filesystem::is_directory(local.path("out" + deepest.substr(0, deepest.size() - 6))));
    EXPECT_FALSE(std::filesystem::exists(local.path("out" + deepest)));
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Directory too deep to copy\n" + deepest +
                                                        ": It lies more than 256 levels deep or its path is longer than 4096 "
                                                        "bytes; it may lead back into itself."}));
}

TEST_F(Completeness, CancelEndsAStalledDownloadAtOnceAndSaysWhatWasCopied)
{
    TreeServer tree;
    tree.listings["*"] = FileLine("small.bin", 4) + FileLine("big.bin", 100000);
    tree.files = {{"/small.bin", "tiny"}};
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        // Sends five bytes of big.bin, then nothing. It waits for the client to close the data
        // connection, so only a cancel can end the download.
        if (verb == "RETR" && argument == "/big.bin") {
            client.Reply("150 Sending.");
            Poco::Net::StreamSocket data = client.passive->acceptConnection();
            data.sendBytes("first", 5);  // and then nothing, until the client lets go
            // Bounds the server thread to ten seconds if the client never closes.
            data.setReceiveTimeout(Poco::Timespan(10, 0));
            char byte = 0;
            try {
                data.receiveBytes(&byte, 1);
            } catch (const Poco::Exception&) {
            }
            // The 426 reply, sent after the client lets go, lets the client read the end of the
            // transfer and stay in step for the later SetCurrentDirectory check.
            client.Reply("426 Transfer aborted.");
            return true;
        }
        return tree(client, verb, argument);
    });
    // Default timeouts, far longer than the test's limit, so the cancel rather than a timeout must
    // end the stall.
    auto connection = Login(server, RemoteTimeouts{});  // the usual 30 seconds
    Region remote(settings, connection.get(), 0);
    Region disk(settings, nullptr, 1);
    local.File("out/gone.txt", "g");
    DirItem* out = disk.At(local.path("out"));
    // Shows "out" in the list, which then has one row: gone.txt.
    disk.tree.setCurrentItem(out);
    ASSERT_EQ(disk.list.rows().rowCount(), 1);
    // Since this removal is not reported, the row check at the end proves the list was read again
    // from disk after the copy.
    std::filesystem::remove(local.path("out/gone.txt"));  // behind the program's back

    QString status;
    StatusLog::Instance().SetStatusBar([&](const QString& text) { status = text; });
    std::chrono::steady_clock::time_point cancelled;
    // By 300 ms small.bin has arrived and big.bin is stalled. The job is cancelled from the event
    // loop that the copy keeps running.
    QTimer::singleShot(300, [&] {
        cancelled = std::chrono::steady_clock::now();
        copy.job->Cancel();
    });
    CopyFiles(disk.tree, FileDrag(remote, remote.tree.rootItem(), out, {"small.bin", "big.bin"}), settings, copy.host());
    StatusLog::Instance().SetStatusBar(nullptr);
    // The cancel must end the copy within 1.5 s, not after the ten-second server wait or the
    // thirty-second timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(1500));

    // Nine bytes in all: four from small.bin and five from the stalled big.bin, kept under its
    // temporary name.
    EXPECT_EQ(status.toStdString(), "The copy was cancelled: 1 file (4 bytes) copied, 9 bytes moved in all; the unfinished file \"" +
                                        local.path("out/big.bin.tidewell-part") + "\" (5 bytes) is kept to resume from.");
    EXPECT_TRUE(prompt.texts().empty());
    std::vector<std::string> rows;
    for (int row = 0; row < disk.list.rows().rowCount(); ++row)
        rows.push_back(disk.list.rows().EntryAt(row)->name);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"big.bin.tidewell-part", "small.bin"})) << "the list shows what is on the disk";
    EXPECT_TRUE(connection->SetCurrentDirectory("/")) << "still in step: " << connection->LastError();
}

TEST_F(Completeness, ASlowUploadShowsWhatLeftAndIsNotFailedWhileItDrains)
{
    // The server takes 100 KB every 100 ms: far slower than the socket buffers fill. Its
    // receive buffer is small, as over a real network, so that what the system has taken
    // for it is soon read.
    const std::size_t kSize = 1500000;
    // Bytes taken by STOR. SIZE reports them, so the upload is judged whole only when all of kSize
    // arrived.
    std::size_t received = 0;
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        // The passive socket is made here, not by the standard handler, so its receive buffer can
        // be set before the client connects.
        if (verb == "PASV") {
            client.passive.emplace(Poco::Net::SocketAddress("127.0.0.1", 0));
            client.passive->setReceiveBufferSize(32768);  // before the client connects: the window follows it
            const unsigned port = client.passive->address().port();
            // The port is split into high and low bytes, as PASV expects: 40000 gives 156,64,
            // since 156 * 256 + 64 = 40000.
            client.Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ")");
        } else if (verb == "STOR") {
            client.Reply("150 Go ahead.");
            Poco::Net::StreamSocket data = client.passive->acceptConnection();
            // Up to 100000 bytes a round and then 100 ms of sleep is about 1 MB/s, so 1.5 MB takes
            // about a second and a half.
            std::vector<char> chunk(100000);
            for (;;) {
                std::size_t got = 0;
                int n = 0;
                while (got < chunk.size() && (n = data.receiveBytes(chunk.data() + got, static_cast<int>(chunk.size() - got))) > 0)
                    got += static_cast<std::size_t>(n);
                received += got;
                // A return of zero or less means the client closed the data connection. The last
                // partial chunk is counted before the loop ends.
                if (n <= 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            client.Reply("226 Stored.");
        } else if (verb == "SIZE") {
            client.Reply("213 " + std::to_string(received));
        } else {
            return ScriptedFtpServer::Accepting(client, verb, argument);
        }
        return true;
    });
    local.File("in/slow.bin", std::string(kSize, 's'));
    auto connection = Login(server);  // one second for each reply and each block
    Region disk(settings, nullptr, 0);
    Region remote(settings, connection.get(), 1);
    // The dialog's bar position is sampled every 100 ms while the copy runs the event loop.
    std::vector<int> percentages;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (copy.dialog)
            percentages.push_back(copy.dialog->barPosition());
    });
    sample.start(100);
    CopyFiles(remote.tree, FileDrag(disk, disk.At(local.path("in")), remote.tree.rootItem(), {"slow.bin"}), settings, copy.host());
    // The message, with its front(), is only built when the check fails, which is when texts
    // exist.
    EXPECT_TRUE(prompt.texts().empty()) << prompt.texts().front();
    EXPECT_EQ(received, kSize);
    // Enough samples to compare the middle of the upload with its end.
    ASSERT_GE(percentages.size(), 5u);
    EXPECT_LT(percentages[percentages.size() / 2], percentages.back()) << "the bar moved as the bytes left, not all at once";
}
