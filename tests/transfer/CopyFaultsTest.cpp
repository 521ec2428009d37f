/*
 * Exercises the fault paths of the file and directory-tree copy routines against a scripted FTP
 * server and local temporary trees. Each test builds Regions, which are trees with or without a
 * connection, from the fixture's settings and drags items from one to another. It then checks what
 * happened through the server's recorded commands, the prompt's recorded texts and headlines, and
 * the entries the target tree ends up with. The fixture's members, such as local, settings and
 * prompt, come from WindowCopyFixture. Login passes ShortTimeouts, and the stalled-transfer case
 * depends on it to finish inside its time bound.
 */
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "transfer/RecursiveCopy.h"
#include "core/transfer/TransferJob.h"

#include "../support/WatchedCopy.h"
#include "../support/Regions.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/ShortTimeouts.h"
#include "../support/TempTree.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Opens a connection to the scripted server on the loopback address with the user "u" and password
// "p" that the scripted servers take.
std::unique_ptr<FtpConnection> Login(const ScriptedFtpServer& server)
{
    return FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "u", "p", true}, nullptr, 0, ShortTimeouts());
}


using Faults = WindowCopyFixture;

} // namespace

// The walk makes a directory, stores its files under a temporary part name and renames each one
// into place before going into any subdirectory. Subdirectories are taken in order, so s1 and its
// nested ss come before s2.
TEST_F(Faults, ATreeIsCopiedDepthFirstFilesBeforeSubdirectories)
{
    local.File("src/f1", "1");
    local.File("src/s1/g1", "22");
    local.File("src/s1/ss/h1", "333");
    local.File("src/s2/k1", "4444");
    ScriptedFtpServer server(ScriptedFtpServer::Accepting);
    auto connection = Login(server);
    Region source(settings, nullptr, 0);
    Region target(settings, connection.get(), 1);
    DirItem* src = source.At(local.path("src"));
    CopyDirectoryTree(target.tree, DirectoryDrag(source, src, target.tree.rootItem()), settings, nullptr);

    // Keeps only the commands that change the server. rfind(prefix, 0) == 0 is a starts-with test.
    std::vector<std::string> changes;
    for (const std::string& command : server.commands()) {
        if (command.rfind("MKD ", 0) == 0 || command.rfind("STOR ", 0) == 0 || command.rfind("RNTO ", 0) == 0)
            changes.push_back(command);
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"MKD /src", "STOR /src/f1.tidewell-part", "RNTO /src/f1", "MKD /src/s1",
                                                 "STOR /src/s1/g1.tidewell-part", "RNTO /src/s1/g1", "MKD /src/s1/ss",
                                                 "STOR /src/s1/ss/h1.tidewell-part", "RNTO /src/s1/ss/h1", "MKD /src/s2",
                                                 "STOR /src/s2/k1.tidewell-part", "RNTO /src/s2/k1"}));
    // The target tree gains nodes for the new directories without being listed again.
    DirItem* made = ChildNamed(target.tree.rootItem(), "src");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ChildNames(made), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(ChildNamed(ChildNamed(made, "s1"), "ss")->node()->entries.at(0).name, "h1");
    // f1 holds "1", so its entry's size is 1.
    EXPECT_EQ(made->node()->entries.at(0).size, 1u) << "entries take the source's size";
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(Faults, ADirectoryThatCannotBeMadeStopsTheWalk)
{
    local.File("src/f1", "1");
    // Because a plain file already has the directory's name, making out/src fails.
    local.File("out/src", "a file");  // in the way: the directory cannot be made there
    Region region(settings, nullptr, 0);
    // Even with Yes planned, the walk ends with a Skipped report and the file in the way keeps its
    // contents.
    prompt.Plan(PromptAnswer::Yes);
    CopyDirectoryTree(region.tree, DirectoryDrag(region, region.At(local.path("src")), region.At(local.path("out"))), settings,
                      nullptr);
    EXPECT_EQ(headlines().back(), "Skipped");
    EXPECT_NE(prompt.texts().back().find("A file of that name is in the way of the directory."), std::string::npos);
    EXPECT_EQ(ReadFile(local.path("out/src")), "a file");

    // Into itself on one machine: refused before anything is made.
    prompt.Clear();
    local.Dir("src/inner");
    // A fresh Region is built so that its listing includes src/inner, which was made after the
    // first region.
    Region again(settings, nullptr, 0);
    CopyDirectoryTree(again.tree, DirectoryDrag(again, again.At(local.path("src")), again.At(local.path("src/inner"))), settings,
                      nullptr);
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(local.path("src/inner/src")));
}

TEST_F(Faults, TransfersCutShortAreReportedAndTheSourceStays)
{
    struct Case {
        const char* what;
        // The reason is the text expected after the file's path in the failure message.
        bool silent;  // the server goes quiet instead of dropping the data connection
        const char* reason;
    };
    // In the dropped case the listing announces 100000 bytes, only 30000 arrive, and then a 426
    // reply follows. In the silent case 20000 bytes arrive and then nothing more.
    for (const Case& c : {Case{"data connection dropped mid-file", false, "The server sent 30000 of the 100000 bytes it announced."},
                          Case{"server silent mid-file", true, "The data transfer stalled for 1 seconds."}}) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        // The data socket is held outside the handler, so it stays open once RETR returns. The
        // server goes quiet rather than closing the connection.
        std::optional<Poco::Net::StreamSocket> held;
        // The handler returns true for the verbs it answers itself and hands every other verb to
        // the standard script.
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb == "LIST") {
                client.Reply("150 Listing.");
                // The size in this listing line is the number the copy checks the received bytes
                // against.
                client.SendData("-rw-r--r-- 1 a b 100000 Mar 07 14:05 big.bin\r\n");
                client.Reply("226 Done.");
            } else if (verb == "RETR") {
                client.Reply("150 Sending.");
                if (c.silent) {
                    held = client.passive->acceptConnection();
                    const std::string some(20000, 'x');
                    held->sendBytes(some.data(), static_cast<int>(some.size()));
                } else {
                    client.SendData(std::string(30000, 'x'));
                    client.Reply("426 Connection closed; transfer aborted.");
                }
            } else {
                return ScriptedFtpServer::Standard(client, verb, argument);
            }
            return true;
        });
        auto connection = Login(server);
        Region source(settings, connection.get(), 0);
        // Each case gets its own target directory, so the part file left by the first case cannot
        // affect the second.
        local.Dir(c.silent ? "silent" : "dropped");
        Region target(settings, nullptr, 1);
        DirItem* to = target.At(local.path(c.silent ? "silent" : "dropped"));
        const auto start = std::chrono::steady_clock::now();
        CopyFiles(target.tree, FileDrag(source, source.tree.rootItem(), to, {"big.bin"}), settings, nullptr);
        // The first attempt and two more after logging in again, each within its time limits.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12)) << "ends within the time limits";
        // A single failure report is expected, with the headline, the source path and the reason,
        // even though several attempts are made.
        EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Failed to copy file\n/big.bin: " + std::string(c.reason)}));
        ASSERT_EQ(to->node()->entries.size(), 1u);
        // The partly written file stays in the target's entries under its temporary name only.
        EXPECT_EQ(to->node()->entries[0].name, "big.bin.tidewell-part") << "a failed file shows only under its temporary name";
        EXPECT_FALSE(std::filesystem::exists(local.path(std::string(c.silent ? "silent" : "dropped") + "/big.bin")));
        // Only the dropped case checks that the connection still answers a command after the 426.
        if (!c.silent) {
            EXPECT_TRUE(connection->SetCurrentDirectory("/")) << "still in step after the complaint";
        }
    }
}

TEST_F(Faults, LocalRefusalsAreReportedAndNothingWrongIsCopied)
{
    local.File("in/a.txt", "a");
    local.File("in/x", "file named x");
    // The directory out/x takes the name of the file in/x that is dropped onto it.
    local.Dir("out/x");
    local.Dir("blocked");
    ScriptedFtpServer server(ScriptedFtpServer::Accepting);
    auto connection = Login(server);

    // The target name exists as a directory: asked, answered Yes, and still left alone.
    Region region(settings, nullptr, 0);
    prompt.Plan(PromptAnswer::Yes);
    CopyFiles(region.tree, FileDrag(region, region.At(local.path("in")), region.At(local.path("out")), {"x"}), settings, nullptr);
    EXPECT_EQ(headlines().back(), "Skipped");
    EXPECT_TRUE(std::filesystem::is_directory(local.path("out/x")));

    // The target directory has become a file: the disk refuses the write.
    prompt.Clear();
    Region second(settings, nullptr, 0);
    // The item is taken while blocked is still a directory. It is then replaced by a file, so the
    // region still treats it as a directory.
    DirItem* blocked = second.At(local.path("blocked"));
    std::filesystem::remove(local.path("blocked"));
    local.File("blocked", "now a file");
    CopyFiles(second.tree, FileDrag(second, second.At(local.path("in")), blocked, {"a.txt"}), settings, nullptr);
    // The write fails when creating the temporary part file, and the message gives the system's
    // reason.
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Failed to copy file\n" + local.path("in/a.txt") + ": Cannot create " +
                                                        local.path("blocked/a.txt.tidewell-part") + ": Not a directory."}));
    EXPECT_EQ(ReadFile(local.path("blocked")), "now a file");

    // The source vanished after it was listed: nothing reaches the server.
    prompt.Clear();
    Region third(settings, nullptr, 0);
    Region remote(settings, connection.get(), 1);
    // The item is taken while a.txt is still listed, and the file is removed afterwards.
    DirItem* in = third.At(local.path("in"));
    std::filesystem::remove(local.path("in/a.txt"));
    CopyFiles(remote.tree, FileDrag(third, in, remote.tree.rootItem(), {"a.txt"}), settings, nullptr);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Failed to copy file\n" + local.path("in/a.txt") + ": No such file or directory."}));
    // No command sent to the server may start with STOR.
    for (const std::string& command : server.commands())
        EXPECT_NE(command.rfind("STOR", 0), 0u) << command;
    EXPECT_EQ(ReadFile(local.path("in/x")), "file named x") << "sources stay as they are";
}

TEST_F(Faults, NothingIsCopiedToOrFromARemoteRegionWithoutAConnection)
{
    // The process id keeps the name unique, so a file of that name at the filesystem root can only
    // come from this run.
    local.File("in/stray-" + std::to_string(::getpid()) + ".txt", "s");
    const std::string name = "stray-" + std::to_string(::getpid()) + ".txt";
    Region source(settings, nullptr, 0);
    // A remote region with no connection. Giving it a title and building its root gives the drags
    // a root item to drop onto.
    Region remote(settings, nullptr, 1);
    remote.tree.setTitle("Remote Host");
    remote.tree.BuildRoot(nullptr);
    DirItem* in = source.At(local.path("in"));
    CopyFiles(remote.tree, FileDrag(source, in, remote.tree.rootItem(), {name}), settings, nullptr);
    CopyDirectoryTree(remote.tree, DirectoryDrag(source, in, remote.tree.rootItem()), settings, nullptr);
    // Finding the file or directory at the local root would mean the remote paths were resolved on
    // this machine.
    EXPECT_FALSE(std::filesystem::exists("/" + name)) << "never the local root in the remote region's place";
    EXPECT_FALSE(std::filesystem::exists("/in"));
    // Each of the two refused drags beeps once, and neither shows a dialog.
    EXPECT_EQ(prompt.beeps(), 2);
    EXPECT_TRUE(prompt.shown().empty());
}
