/*
 * Runs FtpConnection, the finders and FtpFile against ScriptedFtpServer. Each test's handler
 * receives the command verb and argument and either answers itself or passes the command to
 * ScriptedFtpServer::Standard; returning false drops the client. The handlers produce odd
 * listings, refusals, malformed, slow or dropped replies, a wait cancelled by the hook, and
 * unexpected connections to active-mode data ports. The tests check the exact error text and that
 * the connection stays in step afterwards. OpenError turns the outcome of Open into one string for
 * easy comparison.
 */
#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpFile.h"
#include "platform/ftp/FtpFileFind.h"

#include "../support/ScriptedFtpServer.h"
#include "../support/ShortTimeouts.h"
#include "../support/Stranger.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

RemoteLogin Login(std::uint16_t port) { return RemoteLogin{"127.0.0.1", port, "u", "p", true}; }

// Returns the RemoteError message, or "connected" when Open succeeds. The default ShortTimeouts
// gives the one-second limit that the expected messages quote.
std::string OpenError(std::uint16_t port, const RemoteTimeouts& timeouts = ShortTimeouts())
{
    try {
        FtpConnection::Open(Login(port), nullptr, 0, timeouts);
    } catch (const RemoteError& e) {
        return e.what();
    }
    return "connected";
}

} // namespace

// The listing uses the DOS style, with <DIR> or a size before the name. The line of control bytes
// and 0xff is skipped and ".." is left out, so exactly two entries come back.
TEST(FtpFaults, ReadsIisListingsAndSkipsGarbage)
{
    ScriptedFtpServer server([](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb != "LIST")
            return ScriptedFtpServer::Standard(client, verb, argument);
        client.Reply("125 Data connection already open; Transfer starting.");
        // The listing is sent between the preliminary 125 reply and the final 226.
        client.SendData("03-07-98  02:05PM       <DIR>          Program Files\r\n"
                        "\x01\x02 garbage \xff\r\n"
                        "12-31-20  12:00AM               1024 read me.txt\r\n"
                        "03-07-98  02:05PM       <DIR>          ..\r\n");
        client.Reply("226 Transfer complete.");
        return true;
    });
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
    FtpFileFind finder(*connection);
    ASSERT_TRUE(finder.FindFile("/"));
    FoundFile entry;
    ASSERT_TRUE(finder.FindNextFile(entry));
    EXPECT_EQ(entry.name, "Program Files");
    EXPECT_TRUE(entry.isDirectory);
    ASSERT_TRUE(finder.FindNextFile(entry));
    EXPECT_EQ(entry.name, "read me.txt");
    EXPECT_EQ(entry.length, 1024u);
    EXPECT_FALSE(finder.FindNextFile(entry));
}

TEST(FtpFaults, ASilentServerEndsWithinTheTimeLimit)
{
    // The second argument is the greeting; an empty one means the server never speaks. The
    // 3-second bound shows that Open gives up near the 1-second limit instead of hanging.
    ScriptedFtpServer server(ScriptedFtpServer::Standard, "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenError(server.port()), "The server did not answer within 1 seconds.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(FtpFaults, RefusalsAndBrokenRepliesCarryTheirText)
{
    struct Case {
        const char* what;
        std::string verb;
        std::string reply;  // empty: close the connection instead
        std::string error;
    };
    // The 20,000-byte line exceeds the 8,192-byte limit. "093" has three digits but is still not a
    // valid reply code. In the multi-line refusal, the CRLF breaks become \n in the error text.
    const Case cases[] = {
        {"too many users", "PASS", "421 Too many users, try later.", "421 Too many users, try later."},
        {"oversized line", "USER", std::string(20000, 'x'), "The server sent a reply line longer than 8192 bytes."},
        {"not a reply", "USER", "hello there", "The server's answer is not an FTP reply: hello there"},
        {"no such reply code", "USER", "093 x", "The server's answer is not an FTP reply: 093 x"},
        {"dropped", "PASS", "", "The server closed the connection."},
        {"multi-line refusal", "PASS", "530-Not you.\r\n530-Really not.\r\n530 Go away.", "530-Not you.\n530-Really not.\n530 Go away."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFtpServer server([&c](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb != c.verb)
                return ScriptedFtpServer::Standard(client, verb, argument);
            if (c.reply.empty())
                return false;
            client.Reply(c.reply);
            return true;
        });
        EXPECT_EQ(OpenError(server.port()), c.error);
    }
}

TEST(FtpFaults, AListingCutShortFailsAndTheNextConnectionWorks)
{
    // The counter is shared by both connections, so only the very first LIST is cut off partway
    // through its second line.
    int listings = 0;
    ScriptedFtpServer server([&listings](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "CWD" && argument == "/locked/") {
            client.Reply("550 Permission denied.");
            return true;
        }
        if (verb != "LIST")
            return ScriptedFtpServer::Standard(client, verb, argument);
        client.Reply("150 Here it comes.");
        if (++listings == 1) {
            client.SendData("-rw-r--r-- 1 a b 5 Mar 07 14:05 one\r\n-rw-r--r-- 1 a b 5 Mar 07 14:0");
            return false;  // the server goes away in the middle of the listing
        }
        client.SendData("-rw-r--r-- 1 a b 5 Mar 07 14:05 one\r\n");
        client.Reply("226 Done.");
        return true;
    });
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
    RetryingFtpFind finder(*connection);
    // A listing cut short fails, and the dropped server leaves the connection closed.
    EXPECT_FALSE(finder.FindFile("/"));
    EXPECT_FALSE(connection->IsOpen());

    // The retries of a connection that is gone fail at once; a new connection works.
    auto again = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
    RetryingFtpFind second(*again);
    // On the new connection, the CWD to /locked/ is refused. Its 550 text becomes LastError, and
    // the next FindFile on the same finder still works.
    EXPECT_FALSE(second.FindFile("/locked/"));
    EXPECT_EQ(again->LastError(), "550 Permission denied.");
    ASSERT_TRUE(second.FindFile("/")) << again->LastError();
    FoundFile entry;
    EXPECT_TRUE(second.FindNextFile(entry));
    EXPECT_EQ(entry.name, "one");
}

TEST(FtpFaults, RepliesInPiecesAndADrippingServer)
{
    // Split across many reads but quick enough: fine.
    ScriptedFtpServer quick(ScriptedFtpServer::Standard, "220 Scripted server ready.", std::chrono::milliseconds(20));
    // The reply limit is raised to 2 seconds so that the greeting, sent in pieces 20 ms apart,
    // arrives within it.
    RemoteTimeouts two = ShortTimeouts();
    two.reply = 2;
    EXPECT_EQ(OpenError(quick.port(), two), "connected");

    // One byte now and then: each read is quick, the whole reply is not.
    ScriptedFtpServer dripping(ScriptedFtpServer::Standard, "220 " + std::string(40, 'x'), std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenError(dripping.port()), "The server did not answer within 1 seconds.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(FtpFaults, RefusalOfEveryCommandLeavesTheConnectionUsable)
{
    // There are 12 verbs times 2 replies, so 24 servers. Each one refuses a single verb and
    // accepts the rest, and the connection must still answer a final CWD "/" with success.
    for (const char* refused : {"CWD", "MKD", "RMD", "DELE", "RNFR", "RNTO", "RETR", "STOR", "LIST", "TYPE", "PASV", "EPSV"}) {
        for (const char* reply : {"450 Busy, try later.", "550 Not allowed."}) {
            SCOPED_TRACE(std::string(refused) + " answered " + reply);
            ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
                // CWD "/" is never refused, so the final check can succeed even in the rounds that
                // refuse CWD.
                if (verb == refused && !(verb == "CWD" && argument == "/")) {
                    client.Reply(reply);
                    return true;
                }
                if (verb == "RNFR") {
                    client.Reply("350 Ready.");
                    return true;
                }
                if (verb == "MKD" || verb == "RMD" || verb == "DELE" || verb == "RNTO") {
                    client.Reply("250 Done.");
                    return true;
                }
                return ScriptedFtpServer::Standard(client, verb, argument);
            });
            auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
            (void)connection->SetCurrentDirectory("/dir");
            (void)connection->CreateDirectory("/d");
            (void)connection->RemoveDirectory("/d");
            (void)connection->Remove("/f");
            (void)connection->Rename("/f", "/g");
            FtpFileFind finder(*connection);
            // FindFile is called with an empty path and its result is ignored. It is only there to
            // send the listing's commands, such as TYPE, PASV or EPSV, and LIST, so their refusals
            // get exercised.
            finder.FindFile("");
            for (auto access : {FtpFile::Access::Read, FtpFile::Access::Write}) {
                try {
                    FtpFile::Open(*connection, "/f", access, true);
                } catch (const RemoteError&) {
                    // Refused or not offered: either way the connection must stay in step.
                }
            }
            EXPECT_TRUE(connection->IsOpen());
            EXPECT_TRUE(connection->SetCurrentDirectory("/")) << connection->LastError();
        }
    }
}

TEST(FtpFaults, A421ClosesTheConnectionAndADeadDataPortFailsQuickly)
{
    bool closing = true;
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        // First connection: LIST gets a 421 and the client is dropped. FindFile must fail, the
        // connection must close, and LastError must keep the 421 text.
        if (verb == "LIST" && closing) {
            client.Reply("421 Service not available, closing control connection.");
            return false;
        }
        if (verb == "PASV" && !closing) {
            // A port where nothing listens.
            Poco::Net::ServerSocket gone(Poco::Net::SocketAddress("127.0.0.1", 0));
            const unsigned port = gone.address().port();
            gone.close();
            // PASV gives the port as a high and a low byte; for example, port 50000 is sent as
            // 195,80.
            client.Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ")");
            return true;
        }
        return ScriptedFtpServer::Standard(client, verb, argument);
    });
    auto first = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
    FtpFileFind finder(*first);
    EXPECT_FALSE(finder.FindFile(""));
    EXPECT_FALSE(first->IsOpen());
    EXPECT_EQ(first->LastError(), "421 Service not available, closing control connection.");

    closing = false;
    auto second = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
    FtpFileFind again(*second);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(again.FindFile(""));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The failure is reported in the finder's own LastError. The following CWD shows that the
    // control connection stayed in step.
    EXPECT_NE(again.LastError().find("The data connection to 127.0.0.1:"), std::string::npos)
        << "the finder names its own failure: " << again.LastError();
    EXPECT_TRUE(second->SetCurrentDirectory("/")) << "nothing was sent for the dead port: still in step";
}

TEST(FtpFaults, ListingsHugeAndDripping)
{
    // The million lines are each at most 44 bytes, so reserving 48 per line is enough. The count
    // must come out exact, within a 5-second data limit.
    const int kEntries = 1000000;
    bool drip = false;
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb != "LIST")
            return ScriptedFtpServer::Standard(client, verb, argument);
        client.Reply("150 Here it comes.");
        if (drip) {
            // The handler accepts the data connection itself on the passive socket. It then sends
            // one byte every 100 ms for up to 10 seconds and drops the client.
            Poco::Net::StreamSocket data = client.passive->acceptConnection();
            try {
                for (int i = 0; i < 100; ++i) {
                    data.sendBytes("-", 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } catch (const Poco::Exception&) {
            }
            return false;
        }
        std::string listing;
        listing.reserve(static_cast<std::size_t>(kEntries) * 48);
        for (int i = 0; i < kEntries; ++i)
            listing += "-rw-r--r-- 1 a b 5 Mar 07 14:05 file" + std::to_string(i) + "\r\n";
        client.SendData(listing);
        client.Reply("226 Done.");
        return true;
    });
    RemoteTimeouts timeouts = ShortTimeouts();
    timeouts.data = 5;
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, timeouts);
    FtpFileFind finder(*connection);
    ASSERT_TRUE(finder.FindFile(""));
    int count = 0;
    FoundFile entry;
    while (finder.FindNextFile(entry))
        ++count;
    EXPECT_EQ(count, kEntries);
    connection->Close();  // the scripted server talks to one client at a time

    drip = true;
    // With a 1-second data limit, FindFile must fail within 5 seconds, and its message must start
    // with the too-slow text.
    timeouts.data = 1;
    auto slow = FtpConnection::Open(Login(server.port()), nullptr, 0, timeouts);
    FtpFileFind dripping(*slow);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(dripping.FindFile(""));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(dripping.LastError().rfind("The server sends the listing too slowly", 0), 0u) << dripping.LastError();
}

TEST(FtpFaults, PreliminaryRepliesCountAgainstOneReplyLimit)
{
    // "120 in a moment", again and again: the answer would come after 3 seconds.
    ScriptedFtpServer server([](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb != "CWD")
            return ScriptedFtpServer::Standard(client, verb, argument);
        // The 15 preliminary replies, 200 ms apart, would hold back the real answer for about 3
        // seconds. Failing before 1.8 seconds shows that each 120 does not restart the 1-second
        // limit.
        for (int i = 0; i < 15; ++i) {
            client.Reply("120 In a moment.");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        client.Reply("250 OK.");
        return true;
    });
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->SetCurrentDirectory("/x"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
    EXPECT_EQ(connection->LastError(), "The server did not answer within 1 seconds.");
}

TEST(FtpFaults, AWaitGivenUpByTheUserEndsAtOnceAndLeavesTheConnectionInStep)
{
    // A download whose data stops coming; the server complains once the client lets go.
    ScriptedFtpServer server([](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb != "RETR")
            return ScriptedFtpServer::Standard(client, verb, argument);
        client.Reply("150 Sending.");
        Poco::Net::StreamSocket data = client.passive->acceptConnection();
        data.sendBytes("first bytes", 11);
        data.setReceiveTimeout(Poco::Timespan(10, 0));
        char byte = 0;
        try {
            data.receiveBytes(&byte, 1);  // until the client closes its end
        } catch (const Poco::Exception&) {
        }
        client.Reply("426 Transfer aborted.");
        return true;
    });
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0);  // the usual 30-second limits
    const auto start = std::chrono::steady_clock::now();
    int hookRuns = 0;
    // The hook counts its runs and returns false once 300 ms have passed; returning false cancels
    // the current wait.
    connection->SetWaitHook([&] {
        ++hookRuns;
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300);
    });
    auto channel = connection->OpenData("RETR x", true);
    char buffer[64];
    // The first Read returns the 11 bytes the server sent before it stopped.
    EXPECT_EQ(channel->Read(buffer, sizeof buffer), 11u);
    // The second Read waits for data that never comes. It throws RemoteCancelled soon after the
    // hook returns false, long before the 30-second limit.
    EXPECT_THROW(channel->Read(buffer, sizeof buffer), RemoteCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "answers within 100 ms of the stop";
    EXPECT_GE(hookRuns, 4) << "the window was kept alive while waiting";
    channel.reset();  // abandons the transfer; the complaint may still be on its way
    // The late 426 must not be taken as the answer to this CWD.
    EXPECT_TRUE(connection->SetCurrentDirectory("/")) << connection->LastError();
    EXPECT_TRUE(connection->IsOpen());
}

TEST(FtpFaults, DotFilesAreListedWhereTheServerUnderstandsListDashA)
{
    // The listing with dots contains "." and "..", which must not appear among the names returned.
    const std::string withDots = "drwxr-xr-x 2 a b 4096 Mar 07 14:05 .\r\n"
                                 "drwxr-xr-x 2 a b 4096 Mar 07 14:05 ..\r\n"
                                 "-rw-r--r-- 1 a b 5 Mar 07 14:05 .hidden\r\n"
                                 "-rw-r--r-- 1 a b 5 Mar 07 14:05 seen\r\n";
    const std::string plain = "-rw-r--r-- 1 a b 5 Mar 07 14:05 seen\r\n";
    struct Case {
        const char* what;
        // The finder tries "LIST -a" first. It keeps using -a only while the reply is a real
        // listing; a refusal or an empty listing makes it use plain LIST from then on.
        std::string dashA;  // the reply to "LIST -a": a listing, or a refusal
        std::vector<std::string> names;
        bool keepsDashA;
    };
    const Case cases[] = {
        {"understood", withDots, {".hidden", "seen"}, true},
        {"refused as a name", "550 -a: No such file or directory.", {"seen"}, false},
        {"refused as a name, for now", "450 -a: No such file or directory.", {"seen"}, false},
        {"an empty listing for a name", "", {"seen"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb != "LIST")
                return ScriptedFtpServer::Standard(client, verb, argument);
            // A reply starting with 5 or 4 is sent as a refusal on the control connection;
            // anything else, including an empty string, is sent as listing data.
            if (argument == "-a" && (c.dashA.rfind("5", 0) == 0 || c.dashA.rfind("4", 0) == 0)) {
                client.Reply(c.dashA);
                return true;
            }
            client.Reply("150 Here it comes.");
            client.SendData(argument == "-a" ? c.dashA : plain);
            client.Reply("226 Done.");
            return true;
        });
        auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
        // Two rounds on one connection show whether the finder asks with -a again.
        for (int round = 0; round < 2; ++round) {
            FtpFileFind finder(*connection);
            ASSERT_TRUE(finder.FindFile("")) << finder.LastError();
            std::vector<std::string> names;
            FoundFile entry;
            while (finder.FindNextFile(entry))
                names.push_back(entry.name);
            EXPECT_EQ(names, c.names);
        }
        std::vector<std::string> lists;
        for (const std::string& command : server.commands()) {
            if (command.rfind("LIST", 0) == 0)
                lists.push_back(command);
        }
        // After falling back, there are three LISTs: "LIST -a" and then "LIST" in the first round,
        // and "LIST" alone in the second.
        const std::vector<std::string> expected =
            c.keepsDashA ? std::vector<std::string>{"LIST -a", "LIST -a"} : std::vector<std::string>{"LIST -a", "LIST", "LIST"};
        EXPECT_EQ(lists, expected)
            << "a server that does not understand it is not asked again";
    }
}

namespace {

std::uint16_t PortOfEprt(const std::string& argument)
{
    const std::size_t end = argument.rfind('|');
    const std::size_t start = argument.rfind('|', end - 1);
    return static_cast<std::uint16_t>(std::stoi(argument.substr(start + 1, end - start - 1)));
}

} // namespace

TEST(FtpFaults, ActiveModeTakesTheDataConnectionOnlyFromTheServer)
{
    std::uint16_t dataPort = 0;
    std::string strangerGot;
    std::string uploaded;
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        // The data port is taken from EPRT so that both the stranger and the server know where to
        // connect.
        if (verb == "EPRT") {
            dataPort = PortOfEprt(argument);
            client.Reply("200 OK.");
        } else if (verb == "RETR" || verb == "STOR") {
            client.Reply("150 Opening.");
            // The stranger is first at the door: with bytes of its own, or waiting for the upload.
            strangerGot = KnockFromAnotherAddress(dataPort, verb == "RETR" ? "FORGED CONTENT" : "");
            Poco::Net::StreamSocket data;
            // Only then does the server connect, with a 2-second timeout. The client must use this
            // connection and not the stranger's.
            data.connect(Poco::Net::SocketAddress("127.0.0.1", dataPort), Poco::Timespan(2, 0));
            if (verb == "RETR") {
                data.sendBytes("REAL CONTENT", 12);
            } else {
                data.setReceiveTimeout(Poco::Timespan(2, 0));
                char chunk[256];
                // Reads until the client closes its end after the upload, which receiveBytes
                // reports as 0.
                while (const int n = data.receiveBytes(chunk, sizeof chunk))
                    uploaded.append(chunk, static_cast<std::size_t>(n));
            }
            data.close();
            client.Reply("226 Done.");
        } else {
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    });
    RemoteLogin login = Login(server.port());
    login.passive = false;
    auto connection = FtpConnection::Open(login, nullptr, 0, ShortTimeouts());

    auto download = FtpFile::Open(*connection, "/f", FtpFile::Access::Read, true);
    std::string got;
    char chunk[256];
    while (const std::size_t n = download->Read(chunk, sizeof chunk))
        got.append(chunk, n);
    download->Close(true);
    EXPECT_EQ(got, "REAL CONTENT");

    auto upload = FtpFile::Open(*connection, "/f", FtpFile::Access::Write, true);
    upload->Write("SECRET UPLOAD CONTENT", 21);
    upload->Close(true);
    EXPECT_EQ(uploaded, "SECRET UPLOAD CONTENT");
    // An empty string means the stranger was closed without receiving any of the uploaded bytes.
    EXPECT_EQ(strangerGot, "") << "the stranger was closed without a byte";
}

// Doubled quotes inside the 257 reply become single quotes. A missing closing quote or a reply
// that is not 257 gives no directory at all.
TEST(FtpFaults, TheCurrentDirectoryAsTheServerQuotesIt)
{
    struct Case {
        const char* reply;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"257 \"/home/u\" is the current directory.", "/home/u"},
        {"257 \"/a \"\"quoted\"\" name\" is current.", "/a \"quoted\" name"},
        {"257 \"/unterminated", std::nullopt},
        {"550 No.", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedFtpServer server([&c](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb != "PWD")
                return ScriptedFtpServer::Standard(client, verb, argument);
            client.Reply(c.reply);
            return true;
        });
        auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
        EXPECT_EQ(connection->CurrentDirectory(), c.path);
    }
}

// CWD is sent only when the target differs from the directory the connection remembers, and a
// trailing slash does not count as a difference. A rename or an RMD makes it forget the remembered
// directory, and a relative path is always sent.
TEST(FtpFaults, TheServersDirectoryIsEnteredOnlyWhenElsewhere)
{
    ScriptedFtpServer server([](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "RNFR") {
            client.Reply("350 Ready.");
            return true;
        }
        if (verb == "RNTO" || verb == "RMD") {
            client.Reply("250 Done.");
            return true;
        }
        return ScriptedFtpServer::Standard(client, verb, argument);
    });
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, ShortTimeouts());
    // Counts the CWD commands the server has received so far.
    const auto cwds = [&] {
        const std::vector<std::string> sent = server.commands();
        return std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("CWD", 0) == 0; });
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        long cwds;  // sent so far
    };
    const Step steps[] = {
        {"entered", [&] { (void)connection->SetCurrentDirectory("/a/"); }, 1},
        {"already there, however written", [&] { (void)connection->SetCurrentDirectory("/a"); }, 1},
        {"elsewhere", [&] { (void)connection->SetCurrentDirectory("/b"); }, 2},
        {"a rename may have moved it", [&] { (void)connection->Rename("/b", "/c"); (void)connection->SetCurrentDirectory("/b"); }, 3},
        {"so may a removal", [&] { (void)connection->RemoveDirectory("/b/x"); (void)connection->SetCurrentDirectory("/b"); }, 4},
        {"a relative path is the server's to read", [&] { (void)connection->SetCurrentDirectory("d"); (void)connection->SetCurrentDirectory("d"); }, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(cwds(), step.cwds);
    }
}
