/*
 * Runs the file primitives against the local disk, by passing a null connection, and against a
 * scripted FTP server, checking results, refusal texts and how often each remote command is sent.
 * The local test takes one temporary directory through create, lookup, rename and erase in a fixed
 * order, so each step relies on the ones before it. For example, "a.txt" is renamed to "c.txt"
 * only after its rename onto "b.txt" has been refused. The remote test refuses every create,
 * remove, delete and rename command and counts how many times each one reached the server.
 */
#include "platform/ftp/FtpConnection.h"
#include "core/transfer/FilePrimitives.h"

#include "../../support/TempTree.h"
#include "../../support/ScriptedFtpServer.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

TEST(Primitives, LocalOperationsAndLookups)
{
    TempTree dir;
    dir.File("a.txt", "aaa");
    dir.File("b.txt", "bbb");
    EXPECT_TRUE(MakeDirectory(nullptr, dir.path("new")));
    // Creating a directory that already exists reports failure rather than success.
    EXPECT_FALSE(MakeDirectory(nullptr, dir.path("new")));
    EXPECT_NE(FindTarget(nullptr, dir.path("new")), TargetKind::None);
    EXPECT_EQ(FindTarget(nullptr, dir.path("missing")), TargetKind::None);
    EXPECT_FALSE(RenameFile(nullptr, dir.path("a.txt"), dir.path("b.txt"))) << "never replaces another file";
    // The refused rename must leave the target's bytes exactly as they were.
    EXPECT_EQ(ReadFile(dir.path("b.txt")), "bbb");
    EXPECT_TRUE(RenameFile(nullptr, dir.path("a.txt"), dir.path("c.txt")));
    EXPECT_TRUE(RenameDirectory(nullptr, dir.path("new"), dir.path("renamed")));
    EXPECT_FALSE(EraseFile(nullptr, dir.path("renamed"))) << "a file operation leaves directories alone";
    EXPECT_TRUE(EraseDirectory(nullptr, dir.path("renamed")));
    EXPECT_TRUE(EraseFile(nullptr, dir.path("c.txt")));

    // A local lookup reports the bare name rather than the full path, the size in bytes and a
    // positive time; a path that does not exist yields an empty optional.
    const std::optional<FileEntry> entry = EntryAt(nullptr, dir.path("b.txt"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "b.txt");
    EXPECT_EQ(entry->size, 3u);
    EXPECT_GT(entry->time, 0);
    EXPECT_FALSE(EntryAt(nullptr, dir.path("gone")));
}

// A 450 reply, which FTP treats as transient, is retried up to kPrimitiveAttempts times, while a
// 550 reply, which is permanent, is sent only once; each Case carries the count it expects.
TEST(Primitives, RemoteOperationsTryFiveTimesOnlyWhenAnotherAttemptCouldHelp)
{
    struct Case {
        const char* refusal;
        long attempts;
    };
    for (const Case& c : {Case{"450 Busy, try later.", kPrimitiveAttempts}, Case{"550 Not allowed.", 1}}) {
        SCOPED_TRACE(c.refusal);
        // The four verbs the operations send are refused with the case's reply, and LIST returns
        // an empty listing. Everything else, login included, falls back to the standard scripted
        // replies.
        ScriptedFtpServer server([&c](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb == "MKD" || verb == "RMD" || verb == "DELE" || verb == "RNFR") {
                client.Reply(c.refusal);
                return true;
            }
            if (verb == "LIST") {
                client.Reply("150 Listing.");
                client.SendData("");
                client.Reply("226 Done.");
                return true;
            }
            return ScriptedFtpServer::Standard(client, verb, argument);
        });
        auto connection = FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "u", "p", true}, nullptr, 0);
        const Result made = MakeDirectory(connection.get(), "/x");
        EXPECT_FALSE(made);
        // WithReason joins the message, the path and the server's refusal, e.g. "Failed to create
        // directory\n/x: 550 Not allowed.".
        EXPECT_EQ(WithReason("Failed to create directory", "/x", made), "Failed to create directory\n/x: " + std::string(c.refusal));
        EXPECT_FALSE(EraseDirectory(connection.get(), "/x"));
        EXPECT_FALSE(EraseFile(connection.get(), "/x"));
        EXPECT_FALSE(RenameFile(connection.get(), "/x", "/y"));
        const std::vector<std::string> commands = server.commands();
        for (const char* verb : {"MKD /x", "RMD /x", "DELE /x", "RNFR /x"}) {
            SCOPED_TRACE(verb);
            // Each command line must appear exactly as often as the case expects: five or
            // kPrimitiveAttempts times for 450, and once for 550.
            EXPECT_EQ(std::count(commands.begin(), commands.end(), verb), c.attempts);
        }
        // After all the refusals and retries, the connection must still carry out an ordinary
        // command.
        EXPECT_TRUE(connection->SetCurrentDirectory("/"));
    }
}
