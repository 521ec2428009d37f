// Replacing a file keeps the old one whole until its replacement is complete, and a file is
// never copied onto itself.
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyWalk.h"
#include "transfer/RecursiveCopy.h"
#include "core/transfer/TransferJob.h"

#include "../support/FtpServerProcess.h"
#include "../support/WatchedCopy.h"
#include "../support/Regions.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/ShortTimeouts.h"
#include "../support/TempTree.h"
#include "../support/PromptingObserver.h"

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<FtpConnection> Login(std::uint16_t port, const std::string& user = "u", const std::string& password = "p")
{
    return FtpConnection::Open(RemoteLogin{"127.0.0.1", port, user, password, true}, nullptr, 0, ShortTimeouts());
}

// Logs in to a real server process with the account it was started with.
std::unique_ptr<FtpConnection> Login(const FtpServerProcess& server)
{
    return Login(server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword);
}

// The commands that change files on a server, a repeated one (an attempt again) once.
std::vector<std::string> Changes(const ScriptedFtpServer& server)
{
    // A command counts when it starts with one of the four verbs (rfind at position 0 is a prefix
    // test). It is dropped only when it equals the last change kept, so a command resent right
    // after itself, even with non-changing commands in between, is recorded once.
    std::vector<std::string> changes;
    for (const std::string& command : server.commands()) {
        for (const char* verb : {"STOR ", "RNFR ", "RNTO ", "DELE "}) {
            if (command.rfind(verb, 0) == 0 && (changes.empty() || changes.back() != command))
                changes.push_back(command);
        }
    }
    return changes;
}

using Replacing = WindowCopyFixture;

// The first line of the question about the existing file name.
std::string Asked(const std::string& name) { return "\"" + name + "\" exists already at the target. Overwrite it?"; }

} // namespace

TEST_F(Replacing, AnUploadGoesToATemporaryNameAndReplacesOnlyWhenComplete)
{
    // The four server behaviours: accept everything, refuse RNTO onto an existing file until that
    // file is deleted, drop the data connection mid-upload, or refuse STOR to a .tidewell-part
    // name.
    enum class Server { Accepts, RefusesRenameOntoAFile, BreaksMidFile, RefusesTemporaryName };
    struct Case {
        const char* what;
        Server server;
        std::vector<PromptAnswer> answers;  // after Yes to the overwrite question
        std::vector<std::string> changes;
        bool failed;
    };
    // The expected changes trace the path. The upload goes to f.bin.tidewell-part and is renamed
    // onto f.bin. A refused rename leads to DELE of the old file and then the rename again. A
    // refused temporary name asks the user, and only Yes falls back to deleting the old file and
    // storing straight under its name.
    const Case cases[] = {
        {"renamed over the old file", Server::Accepts, {}, {"STOR /f.bin.tidewell-part", "RNFR /f.bin.tidewell-part", "RNTO /f.bin"}, false},
        {"a server that will not rename onto a file",
         Server::RefusesRenameOntoAFile,
         {},
         {"STOR /f.bin.tidewell-part", "RNFR /f.bin.tidewell-part", "RNTO /f.bin", "DELE /f.bin", "RNFR /f.bin.tidewell-part", "RNTO /f.bin"},
         false},
        {"the upload breaks off", Server::BreaksMidFile, {}, {"STOR /f.bin.tidewell-part"}, true},
        {"temporary name refused, the user keeps the old file",
         Server::RefusesTemporaryName,
         {PromptAnswer::No},
         {"STOR /f.bin.tidewell-part"},
         true},
        {"temporary name refused, the user lets the old way go ahead",
         Server::RefusesTemporaryName,
         {PromptAnswer::Yes},
         {"STOR /f.bin.tidewell-part", "DELE /f.bin", "STOR /f.bin"},
         false},
    };
    // 300,000 bytes is more than the single 50,000-byte read the breaking server takes, so that
    // upload cannot complete.
    local.File("in/f.bin", std::string(300000, 'n'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's prompt keeps its planned answers and texts across cases, so it is cleared
        // each round.
        prompt.Clear();
        bool renamed = false;
        bool deleted = false;
        // A fresh server for each case, with its own renamed and deleted flags captured by
        // reference.
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb == "LIST") {
                client.Reply("150 Listing.");
                // f.bin is listed (3 bytes) until a rename succeeds; after that the listing is
                // empty.
                client.SendData(renamed ? "" : "-rw-r--r-- 1 a b 3 Mar 07 14:05 f.bin\r\n");
                client.Reply("226 Done.");
            } else if (verb == "STOR" && c.server == Server::RefusesTemporaryName && argument.ends_with(".tidewell-part")) {
                client.Reply("553 Such names are not allowed here.");
            } else if (verb == "STOR" && c.server == Server::BreaksMidFile) {
                client.Reply("150 Go ahead.");
                // Accepts the passive data connection, reads one chunk of at most 50,000 bytes,
                // closes the connection before the whole file is in, and then reports the abort.
                Poco::Net::StreamSocket data = client.passive->acceptConnection();
                char chunk[50000];
                data.receiveBytes(chunk, sizeof chunk);
                data.close();
                client.Reply("426 Connection closed; transfer aborted.");
            } else if (verb == "RNTO") {
                // Under RefusesRenameOntoAFile the rename fails while the old f.bin has not been
                // deleted; every other server accepts it.
                const bool refuse = c.server == Server::RefusesRenameOntoAFile && !deleted;
                renamed = !refuse;
                client.Reply(refuse ? "550 A file of that name exists." : "250 Renamed.");
            } else if (verb == "DELE") {
                deleted = true;
                client.Reply("250 Deleted.");
            } else {
                // Any other verb goes to the stock handler; returning true marks the verb as
                // answered here.
                return ScriptedFtpServer::Accepting(client, verb, argument);
            }
            return true;
        });
        auto connection = Login(server.port());
        Region source(settings, nullptr, 0);
        Region target(settings, connection.get(), 1);
        // The first planned answer is Yes to the overwrite question. The answers in c.answers
        // follow for the question asked after the temporary name is refused.
        prompt.Plan(PromptAnswer::Yes);
        for (PromptAnswer answer : c.answers)
            prompt.Plan(answer);
        CopyFiles(target.tree, FileDrag(source, source.At(local.path("in")), target.tree.rootItem(), {"f.bin"}), settings, nullptr);

        EXPECT_EQ(Changes(server), c.changes);
        ASSERT_GE(prompt.texts().size(), 1u);
        EXPECT_EQ(headlines().front(), Asked("f.bin"));
        // One overwrite question, one text per extra planned answer, and one failure message. The
        // case of a refused name followed by No shows 1 + 1 + 1 = 3 texts.
        EXPECT_EQ(prompt.texts().size(), 1 + c.answers.size() + (c.failed ? 1 : 0));
        EXPECT_EQ(headlines().back() == "Failed to copy file", c.failed);
    }
}

TEST_F(Replacing, ADownloadThatFailsLeavesTheOldFileWhole)
{
    struct Case {
        const char* what;
        bool refuse;  // RETR refused; otherwise the data connection drops after 100,000 bytes
    };
    for (const Case& c : {Case{"the server refuses RETR", true}, Case{"the transfer breaks after 100,000 bytes", false}}) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            if (verb == "LIST") {
                client.Reply("150 Listing.");
                // The listing announces 200,000 bytes, but the breaking transfer sends only
                // 100,000 before replying 426.
                client.SendData("-rw-r--r-- 1 a b 200000 Mar 07 14:05 f.bin\r\n");
                client.Reply("226 Done.");
            } else if (verb == "RETR" && c.refuse) {
                client.Reply("550 Permission denied.");
            } else if (verb == "RETR") {
                client.Reply("150 Sending.");
                client.SendData(std::string(100000, 'x'));
                client.Reply("426 Connection closed; transfer aborted.");
            } else {
                return ScriptedFtpServer::Standard(client, verb, argument);
            }
            return true;
        });
        // Each case uses its own local directory, so a temporary file left by one case cannot
        // affect the other.
        const std::string directory = c.refuse ? "refused" : "broken";
        local.File(directory + "/f.bin", "the user's own file");
        auto connection = Login(server.port());
        Region source(settings, connection.get(), 0);
        Region target(settings, nullptr, 1);
        // Yes to overwriting the user's file, which the failed transfer must still leave as it
        // was.
        prompt.Plan(PromptAnswer::Yes);
        CopyFiles(target.tree, FileDrag(source, source.tree.rootItem(), target.At(local.path(directory)), {"f.bin"}), settings,
                  nullptr);
        EXPECT_EQ(headlines(), (std::vector<std::string>{Asked("f.bin"), "Failed to copy file"}));
        EXPECT_EQ(ReadFile(local.path(directory + "/f.bin")), "the user's own file");
        // A refused RETR leaves no temporary file. A broken transfer keeps the bytes it received
        // under the temporary name, beside the untouched original.
        if (c.refuse)
            EXPECT_FALSE(fs::exists(local.path(directory + "/f.bin.tidewell-part")));
        else
            EXPECT_EQ(ReadFile(local.path(directory + "/f.bin.tidewell-part")), std::string(100000, 'x')) << "the bytes that came";
    }
}

TEST_F(Replacing, RealServersAndDisksReplaceWholeFilesOnly)
{
    // A real FTP server process serves this temporary tree, so uploads land in real files that can
    // be read back.
    TempTree served;
    served.File("out/f.txt", "old remote");
    FtpServerProcess server(served.path());
    auto connection = Login(server);
    local.File("in/f.txt", "new content");
    local.File("out/f.txt", "old local");
    local.File("victim", "not to be written through a link");
    // A link planted at the local temporary name, pointing at an unrelated file.
    fs::create_symlink(local.path("victim"), local.path("out/f.txt.tidewell-part"));

    // A complete copy replaces the old file on both kinds of target and leaves nothing behind;
    // a link at the temporary name is not the program's: neither written through nor removed.
    for (FtpConnection* to : {connection.get(), static_cast<FtpConnection*>(nullptr)}) {
        // The first pass uploads to the server; the second, with no connection, copies to a local
        // directory.
        SCOPED_TRACE(to != nullptr ? "upload" : "local");
        Region source(settings, nullptr, 0);
        Region target(settings, to, 1);
        const std::string out = to != nullptr ? "/out" : local.path("out");
        const TempTree& root = to != nullptr ? served : local;
        prompt.Plan(PromptAnswer::Yes);
        CopyFiles(target.tree, FileDrag(source, source.At(local.path("in")), target.At(out), {"f.txt"}), settings, nullptr);
        EXPECT_EQ(ReadFile(root.path("out/f.txt")), "new content");
        // Only the local target has the planted link, and it must still be there afterwards; the
        // served tree never had one.
        EXPECT_EQ(fs::is_symlink(root.path("out/f.txt.tidewell-part")), to == nullptr);
        // No alternative temporary name, f.txt~1.tidewell-part, may be left behind either.
        EXPECT_FALSE(fs::exists(root.path("out/f.txt~1.tidewell-part")));
        EXPECT_EQ(headlines(), (std::vector<std::string>{Asked("f.txt")}));
        prompt.Clear();
    }
    // The copy did not write through the link: victim still holds its own text.
    EXPECT_EQ(ReadFile(local.path("victim")), "not to be written through a link");

    // A source that has gone since it was listed: the old files stay, with nothing beside them.
    served.File("out/g.txt", "old remote g");
    local.File("out/g.txt", "old local g");
    local.File("in/g.txt", "to vanish");
    for (FtpConnection* to : {connection.get(), static_cast<FtpConnection*>(nullptr)}) {
        SCOPED_TRACE(to != nullptr ? "upload" : "local");
        Region source(settings, nullptr, 0);
        Region target(settings, to, 1);
        // The source directory is listed before g.txt is removed, so the copy starts from a
        // listing that still names the file.
        DirItem* in = source.At(local.path("in"));
        fs::remove(local.path("in/g.txt"));
        const TempTree& root = to != nullptr ? served : local;
        prompt.Plan(PromptAnswer::Yes);
        CopyFiles(target.tree, FileDrag(source, in, target.At(to != nullptr ? "/out" : local.path("out")), {"g.txt"}), settings,
                  nullptr);
        EXPECT_EQ(headlines(), (std::vector<std::string>{Asked("g.txt"), "Failed to copy file"}));
        EXPECT_EQ(ReadFile(root.path("out/g.txt")), to != nullptr ? "old remote g" : "old local g");
        EXPECT_FALSE(fs::exists(root.path("out/g.txt.tidewell-part")));
        prompt.Clear();
        // Put back for the next pass.
        local.File("in/g.txt", "to vanish");
    }
}

TEST_F(Replacing, AFileIsNeverCopiedOntoItself)
{
    TempTree served;
    served.File("in/victim.txt", "precious");
    served.Dir("in/sub");
    FtpServerProcess server(served.path());
    // A profile with the test server's host, port and account, stored under the name used for both
    // entries of profileName.
    auto profile = std::make_unique<PROFILE>();
    profile->name = "one";
    profile->host = "127.0.0.1";
    profile->user = FtpServerProcess::kUser;
    profile->password = FtpServerProcess::kPassword;
    profile->port = server.port();
    profile->passive = 1;
    settings.profiles.SetAt("one", std::move(profile));
    settings.profileName = {"one", "one"};
    // Two separate logins to one account; the fourth case must still see that both reach the same
    // files.
    auto first = Login(server);
    auto second = Login(server);
    local.File("real/victim.txt", "precious");
    local.Dir("real/sub");
    // alias is a symlink to real, so alias/victim.txt is real/victim.txt.
    fs::create_directory_symlink(local.path("real"), local.path("alias"));

    struct Case {
        const char* what;
        FtpConnection* from;
        FtpConnection* to;
        std::string fromDirectory;
        std::string toDirectory;
        bool sameDirectory;  // the target directory is the source's own
    };
    fs::create_directory(local.path("hard"));
    // A hard link is a second directory entry for the same file. Its directory is not real, so
    // that case has sameDirectory false.
    ASSERT_EQ(::link(local.path("real/victim.txt").c_str(), local.path("hard/victim.txt").c_str()), 0);
    const Case cases[] = {
        {"a local directory reached through a link", nullptr, nullptr, local.path("real"), local.path("alias"), true},
        {"a hard link", nullptr, nullptr, local.path("real"), local.path("hard"), false},
        {"one connection at both ends", first.get(), first.get(), "/in", "/in", true},
        {"two connections to one account", first.get(), second.get(), "/in", "/in", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        Region source(settings, c.from, 0);
        Region target(settings, c.to, 1);
        CopyFiles(target.tree, FileDrag(source, source.At(c.fromDirectory), target.At(c.toDirectory), {"victim.txt"}), settings,
                  nullptr);
        // Exactly one text, the refusal, with no overwrite question before it.
        ASSERT_EQ(prompt.texts().size(), 1u) << "one message, no overwrite question";
        EXPECT_NE(prompt.texts()[0].find("cannot be copied onto itself"), std::string::npos) << prompt.texts()[0];

        // A directory dropped onto its own parent, seen through the other region.
        if (!c.sameDirectory)
            continue;
        prompt.Clear();
        Region treeSource(settings, c.from, 0);
        Region treeTarget(settings, c.to, 1);
        const std::string sub = c.fromDirectory + "/sub";
        // Dropping sub into the directory that already holds it would land sub on itself.
        CopyDirectoryTree(treeTarget.tree, DirectoryDrag(treeSource, treeSource.At(sub), treeTarget.At(c.toDirectory)), settings,
                          nullptr);
        ASSERT_EQ(prompt.texts().size(), 1u);
        EXPECT_NE(prompt.texts()[0].find("cannot be copied onto itself"), std::string::npos) << prompt.texts()[0];
    }
    EXPECT_EQ(ReadFile(local.path("real/victim.txt")), "precious");
    EXPECT_EQ(ReadFile(served.path("in/victim.txt")), "precious");
    // The sub directories stay empty, so no copy of sub was made inside them.
    EXPECT_TRUE(fs::is_empty(served.path("in/sub")));
    EXPECT_TRUE(fs::is_empty(local.path("real/sub")));

    // Into itself through a link: refused before anything is made.
    prompt.Clear();
    Region region(settings, nullptr, 0);
    // alias/sub is real/sub through the link, so this would copy real into its own child.
    CopyDirectoryTree(region.tree, DirectoryDrag(region, region.At(local.path("real")), region.At(local.path("alias/sub"))),
                      settings, nullptr);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"A directory cannot be copied into itself or into a directory below it."}));
    EXPECT_TRUE(fs::is_empty(local.path("real/sub")));
}

TEST_F(Replacing, OnlyTheFileWrittenHereTakesTheTargetsName)
{
    // Another copy of the program starts the same copy meanwhile and puts its own temporary
    // file in place: this copy must not rename that one over the target.
    local.File("in/f.bin", std::string(4 << 20, 'm'));
    local.File("out/f.bin", "old");
    QTimer intruder;
    intruder.setInterval(0);
    QObject::connect(&intruder, &QTimer::timeout, [&] {
        // Acts once, only while a job runs and its temporary file exists: it replaces that file
        // with other bytes and stops the timer.
        if (copy.job != nullptr && fs::exists(local.path("out/f.bin.tidewell-part"))) {
            fs::remove(local.path("out/f.bin.tidewell-part"));
            local.File("out/f.bin.tidewell-part", "the other copy's unfinished bytes");
            intruder.stop();
        }
    });
    intruder.start();
    Region region(settings, nullptr, 0);
    prompt.Plan(PromptAnswer::Yes);
    CopyFiles(region.tree, FileDrag(region, region.At(local.path("in")), region.At(local.path("out")), {"f.bin"}), settings,
              copy.host());
    // A timer still active would mean the swap never happened and the test proved nothing.
    EXPECT_FALSE(intruder.isActive()) << "the other copy came in time";
    EXPECT_EQ(headlines(), (std::vector<std::string>{Asked("f.bin"), "Failed to copy file"}));
    // The complete copy was refused its name, so the old target remains.
    EXPECT_EQ(ReadFile(local.path("out/f.bin")), "old");
}

TEST_F(Replacing, FilesThatWaitForOneSyncTakeTheirNamesOnlyIfStillTheirs)
{
    // A walk's new files wait under their temporary names to be put on the disk together;
    // another program replaces the first one's temporary file while the second is copied.
    local.File("in/a.bin", "first");
    local.File("in/b.bin", "second");
    local.Dir("out");
    // Swaps out a.bin's temporary file when the walk announces b.bin, which is after a.bin has
    // been written and before a.bin takes its name.
    struct Intruder final : public PromptingObserver {
        std::string part;
        void FileNames(const std::string& source, const std::string&) override
        {
            if (source.ends_with("b.bin")) {
                fs::remove(part);
                std::ofstream(part) << "the other program's bytes";
            }
        }
    } intruder;
    intruder.part = local.path("out/a.bin.tidewell-part");
    {
        TransferJob job(nullptr, nullptr, settings, &intruder);
        CopyWalk(job).CopyFiles(local.path("in"), {"a.bin", "b.bin"}, local.path("out"));
        // Only b.bin counts as copied. The report names a's temporary file and the reason it kept
        // that name.
        EXPECT_EQ(job.filesCopied, 1);
        EXPECT_EQ(job.report.Text(), "Failed to copy file\n" + local.path("in/a.bin") + ": The complete copy \"" +
                                         local.path("out/a.bin.tidewell-part") + "\" could not take its name: another program replaced it meanwhile.");
    }
    // a.bin never appears, and the other program's bytes stay under the temporary name.
    EXPECT_FALSE(fs::exists(local.path("out/a.bin")));
    EXPECT_EQ(ReadFile(local.path("out/a.bin.tidewell-part")), "the other program's bytes");
    EXPECT_EQ(ReadFile(local.path("out/b.bin")), "second");
}

TEST_F(Replacing, AFileWaitingForItsNameIsNamedBeforeACopyOntoItsTemporaryName)
{
    // "x" waits as "x.tidewell-part" for the sync of many; the copy of a file named "x.tidewell-part" that
    // follows must find it named, not take it for an old file to overwrite.
    local.File("in/x", "the x");
    local.File("in/x.tidewell-part", "a file of that name");
    local.Dir("out");
    {
        TransferJob job(nullptr, nullptr, settings, &asking);
        // x is written first and waits as out/x.tidewell-part, which is the very target name of
        // the second file.
        CopyWalk(job).CopyFiles(local.path("in"), {"x", "x.tidewell-part"}, local.path("out"));
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        // Both files count, and the report has no entry.
        EXPECT_EQ(job.filesCopied, 2);
    }
    EXPECT_TRUE(prompt.shown().empty()) << "no question about a file the user never had";
    EXPECT_EQ(ReadFile(local.path("out/x")), "the x");
    EXPECT_EQ(ReadFile(local.path("out/x.tidewell-part")), "a file of that name");
}
