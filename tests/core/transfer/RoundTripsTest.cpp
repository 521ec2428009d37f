// A copy asks a server for each directory once: a server without MLSD or SIZE, which only
// LIST can tell about sizes, gets one listing per directory however many files it holds,
// and no directory changes beyond the one each listing needs.

#include "platform/ftp/FtpConnection.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"

#include "../../support/CopyFixture.h"
#include "../../support/TempTree.h"
#include "../../support/ScriptedFtpServer.h"
#include "../../support/ShortTimeouts.h"
#include "../../support/PromptingObserver.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

using RoundTrips = CopyFixture;

// A LIST-only server over a small tree held in memory; it counts the listings of each
// directory and takes uploads into the tree.
struct ListOnlyServer {
    // A directory exists for CWD only while it has a key here, which is why the tests add empty
    // entries such as files["/"] and files["/t/s2"]; MKD makes the key for directories the copy
    // creates.
    std::map<std::string, std::map<std::string, std::string>> files;  // directory -> name -> bytes
    // Sub-directory names of each directory; LIST writes them as directory lines ahead of the file
    // lines.
    std::map<std::string, std::vector<std::string>> directories;     // directory -> sub-directories
    // LIST count per working directory, refused listings included; the tests compare the whole
    // map, so a directory that was never listed must have no key at all.
    std::map<std::string, int> listings;
    std::string unlistable;  // a drop box: files may be put there, not listed
    // Held across each command, so no two commands change the maps at the same time.
    std::mutex lock;

    // Everything before the last '/', e.g. "/t/s1/c.txt" gives "/t/s1"; a path with no '/' comes
    // back whole, because rfind gives npos and substr(0, npos) keeps everything.
    static std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
    // Everything after the last '/', e.g. "/t/s1/c.txt" gives "c.txt"; with no '/', npos + 1 wraps
    // to 0 and the whole string comes back.
    static std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    // Returns true for each command handled here; anything else goes to
    // ScriptedFtpServer::Standard. Trailing slashes are stripped first, so "/t/" and "/t" are the
    // same directory, while "/" stays "/".
    bool operator()(ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument)
    {
        const std::lock_guard<std::mutex> held(lock);
        std::string path = argument;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // Only an exact key in files is accepted, so a directory has to be entered by the full
        // path stored there.
        if (verb == "CWD") {
            const bool known = files.count(path) != 0;
            if (known)
                client.cwd = path;
            client.Reply(known ? "250 OK." : "550 No such directory.");
        } else if (verb == "LIST" && client.cwd == unlistable) {
            // The count goes up before the refusal, so a drop box that gets asked still shows one
            // listing.
            ++listings[client.cwd];
            client.Reply("550 Permission denied.");
        } else if (verb == "LIST") {
            ++listings[client.cwd];
            std::string text;
            for (const std::string& d : directories[client.cwd])
                text += "drwxr-xr-x 2 a b 4096 Mar 07 14:05 " + d + "\r\n";
            for (const auto& [name, bytes] : files[client.cwd])
                text += "-rw-r--r-- 1 a b " + std::to_string(bytes.size()) + " Mar 07 14:05 " + name + "\r\n";
            client.Reply("150 Listing.");
            client.SendData(text);
            client.Reply("226 Done.");
        } else if (verb == "RETR" && files[Parent(path)].count(Name(path)) != 0) {
            client.Reply("150 Sending.");
            client.SendData(files[Parent(path)][Name(path)]);
            client.Reply("226 Done.");
        } else if (verb == "STOR") {
            client.Reply("150 Go ahead.");
            // Replaces any bytes already stored under that name, and creates the parent's entry if
            // it is missing.
            files[Parent(path)][Name(path)] = client.ReceiveData();
            client.Reply("226 Stored.");
        } else if (verb == "MKD") {
            // Registers the name under its parent and gives the new path an empty files entry, so
            // a following CWD into it succeeds.
            directories[Parent(path)].push_back(Name(path));
            files[path];
            client.Reply("257 \"" + path + "\" created.");
        } else if (verb == "RNFR") {
            client.Reply("350 Ready.");
            // The source is kept in the server, not in the client, until RNTO moves its bytes.
            renaming = path;
        } else if (verb == "RNTO") {
            auto& in = files[Parent(renaming)];
            files[Parent(path)][Name(path)] = in[Name(renaming)];
            in.erase(Name(renaming));
            client.Reply("250 Renamed.");
        } else {
            return ScriptedFtpServer::Standard(client, verb, argument);  // SIZE and MLSD: 502
        }
        return true;
    }
    std::string renaming;
};

std::unique_ptr<FtpConnection> Login(const ScriptedFtpServer& server)
{
    // The last true in RemoteLogin asks for passive mode.
    return FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "u", "p", true}, nullptr, 0, ShortTimeouts());
}

int Count(const std::vector<std::string>& commands, const std::string& prefix)
{
    int n = 0;
    for (const std::string& command : commands)
        n += command.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

} // namespace

TEST_F(RoundTrips, ATreeDownloadListsEachDirectoryOnce)
{
    ListOnlyServer tree;
    tree.files["/"];
    tree.directories["/"] = {"t"};
    tree.directories["/t"] = {"s1", "s2"};
    // f0.txt through f29.txt hold 100 to 129 bytes, so a size read wrongly from the listing would
    // show up in the file's content.
    for (int i = 0; i < 30; ++i)
        tree.files["/t"]["f" + std::to_string(i) + ".txt"] = std::string(100 + i, 'a');
    tree.files["/t/s1"]["c.txt"] = "c";
    tree.files["/t/s2"];
    ScriptedFtpServer server(std::ref(tree));
    auto connection = Login(server);
    local.Dir("down");
    {
        TransferJob job(connection.get(), nullptr, settings, &asking);
        CopyWalk(job).CopyTree("/t", local.path("down"));
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        // 30 files in /t plus c.txt in /t/s1.
        EXPECT_EQ(job.filesCopied, 31);
    }
    // "/" has no entry: the copy starts from /t and never lists its parent.
    EXPECT_EQ(tree.listings, (std::map<std::string, int>{{"/t", 1}, {"/t/s1", 1}, {"/t/s2", 1}}));
    EXPECT_EQ(Count(server.commands(), "CWD"), 3) << "one for each directory listed, none to go back";
    EXPECT_EQ(ReadFile(local.path("down/t/f29.txt")), std::string(129, 'a')) << "sizes known from the listing";
    EXPECT_EQ(ReadFile(local.path("down/t/s1/c.txt")), "c");
    EXPECT_TRUE(std::filesystem::is_directory(local.path("down/t/s2")));
}

TEST_F(RoundTrips, UploadsListTheTargetDirectoryOnceNewDirectoriesNeverAndADropBoxOnce)
{
    ListOnlyServer tree;
    tree.files["/"];
    tree.directories["/"] = {"in", "drop"};
    tree.files["/in"]["old.txt"] = "old";
    tree.files["/drop"];
    tree.unlistable = "/drop";
    ScriptedFtpServer server(std::ref(tree));
    auto connection = Login(server);
    std::vector<std::string> names;
    // Each pass adds one top-level file, whose name goes into names, and one file under src/deep,
    // 20 of each.
    for (int i = 0; i < 20; ++i) {
        names.push_back("u" + std::to_string(i) + ".txt");
        local.File("src/" + names.back(), "upload " + std::to_string(i));
        local.File("src/deep/d" + std::to_string(i) + ".txt", "deep");
    }
    {
        TransferJob job(nullptr, connection.get(), settings, &asking);
        CopyWalk walk(job);
        walk.CopyFiles(local.path("src"), names, "/in");
        // /in/deep does not exist yet, so CopyTree makes it with MKD and has nothing to list
        // there.
        walk.CopyTree(local.path("src/deep"), "/in");
        walk.CopyFiles(local.path("src"), names, "/drop");
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        // 20 files into /in, 20 into /in/deep and 20 into /drop.
        EXPECT_EQ(job.filesCopied, 60);
    }
    EXPECT_EQ(tree.listings, (std::map<std::string, int>{{"/drop", 1}, {"/in", 1}}))
        << "what the copy made it knows to be empty, and a drop box is asked once";
    EXPECT_EQ(tree.files["/drop"]["u19.txt"], "upload 19");
    EXPECT_EQ(tree.files["/in"]["u7.txt"], "upload 7");
    EXPECT_EQ(tree.files["/in/deep"]["d3.txt"], "deep");
    // No upload had that name, so the file already there stays as it was.
    EXPECT_EQ(tree.files["/in"]["old.txt"], "old");
}
