#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpFileFind.h"

#include "../support/ScriptedFtpServer.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

FtpLogin Login(std::uint16_t port) { return FtpLogin{"127.0.0.1", port, "u", "p", true}; }

FtpTimeouts Short()
{
    FtpTimeouts timeouts;
    timeouts.connect = 2;
    timeouts.reply = 1;
    timeouts.data = 1;
    return timeouts;
}

std::string OpenError(std::uint16_t port, const FtpTimeouts& timeouts = Short())
{
    try {
        FtpConnection::Open(Login(port), nullptr, 0, timeouts);
    } catch (const FtpError& e) {
        return e.what();
    }
    return "connected";
}

} // namespace

TEST(FtpFaults, ReadsIisListingsAndSkipsGarbage)
{
    ScriptedFtpServer server([](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb != "LIST")
            return ScriptedFtpServer::Standard(client, verb, argument);
        client.Reply("125 Data connection already open; Transfer starting.");
        client.SendData("03-07-98  02:05PM       <DIR>          Program Files\r\n"
                        "\x01\x02 garbage \xff\r\n"
                        "12-31-20  12:00AM               1024 read me.txt\r\n"
                        "03-07-98  02:05PM       <DIR>          ..\r\n");
        client.Reply("226 Transfer complete.");
        return true;
    });
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, Short());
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
    const Case cases[] = {
        {"too many users", "PASS", "421 Too many users, try later.", "421 Too many users, try later."},
        {"oversized line", "USER", std::string(20000, 'x'), "The server sent a reply line longer than 8192 bytes."},
        {"not a reply", "USER", "hello there", "The server's answer is not an FTP reply: hello there"},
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
    auto connection = FtpConnection::Open(Login(server.port()), nullptr, 0, Short());
    RetryingFtpFind finder(*connection);
    EXPECT_FALSE(finder.FindFile("/"));
    EXPECT_FALSE(connection->IsOpen());

    // The retries of a connection that is gone fail at once; a new connection works.
    auto again = FtpConnection::Open(Login(server.port()), nullptr, 0, Short());
    RetryingFtpFind second(*again);
    EXPECT_FALSE(second.FindFile("/locked/"));
    EXPECT_EQ(again->LastError(), "550 Permission denied.");
    ASSERT_TRUE(second.FindFile("/")) << again->LastError();
    FoundFile entry;
    EXPECT_TRUE(second.FindNextFile(entry));
    EXPECT_EQ(entry.name, "one");
}
