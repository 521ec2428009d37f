/*
 * Drives the copy routines end to end against FTP server processes whose roots are temporary
 * trees. It covers byte-for-byte copies in every direction, overwrite questions, Cancel from the
 * progress dialog, ASCII line ends, direct copies between two servers and the fallback through
 * this machine, and parallel tree copies. Some tests go through the window-level CopyFiles and
 * CopyDirectoryTree with Regions and the WatchedCopy host. Others drive a TransferJob through
 * CopyWalk directly and read its report and bytesCopied. The fixture's TearDown fails any test in
 * which the prompt was asked something that was not planned.
 */
#include "net/CStatusSession.h"
#include "net/StatusLog.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "transfer/CopyProgressDialog.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyWalk.h"
#include "transfer/RecursiveCopy.h"
#include "core/transfer/TransferJob.h"

#include "../support/WatchedCopy.h"

#include "../support/FtpServerProcess.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/ServerProfile.h"
#include "../support/Regions.h"
#include "../support/RandomBytes.h"
#include "../support/TempTree.h"
#include "../support/PromptingObserver.h"

#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace {

// Logs in with the user and password of the server process.
std::unique_ptr<FtpConnection> Login(const FtpServerProcess& server)
{
    return FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                               nullptr, 0);
}

// Gives the item's entry names in their stored order, which the tests compare exactly.
std::vector<std::string> EntryNames(const DirItem* item)
{
    std::vector<std::string> names;
    for (const FileEntry& e : item->node()->entries)
        names.push_back(e.name);
    return names;
}

class Copying : public ::testing::Test {
protected:
    // Tree two gets only an out directory because it is only ever a copy target.
    void SetUp() override
    {
        local.Dir("in");
        local.Dir("out");
        one.Dir("in");
        one.Dir("out");
        two.Dir("out");
        // Profile "one" points at serverOne, and both elements of profileName select it.
        settings.profiles.SetAt("one", ProfileFor("one", serverOne));
        settings.profileName = {"one", "one"};
        settings.transfersAtOnce = 1;  // the order and the moment of a Cancel are what these read
    }
    void TearDown() override { EXPECT_EQ(prompt.unplanned(), 0); }

    ScriptedPrompt prompt;
    // Declared after prompt, so it is destroyed first and the prompt stays alive for as long as it
    // is installed.
    ScopedPrompt installed{prompt};
    AppSettings settings;
    TempTree local;
    TempTree one;
    TempTree two;
    WatchedCopy copy;
    // The servers are declared after the trees they serve. They start once the trees exist, and
    // they stop before the trees are removed.
    FtpServerProcess serverOne{one.path()};
    FtpServerProcess serverTwo{two.path()};
};

} // namespace

TEST_F(Copying, FilesArriveByteForByteInEveryKind)
{
    // The sizes are 0, 1, exactly 10240, 10240 plus one, and several MiB plus 7, so the edges
    // around that block size are covered.
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"empty", 0}, {"one byte", 1}, {"block", 10240}, {"block and one", 10241}, {"several MiB", 3 * 1024 * 1024 + 7}};
    std::vector<std::string> names;
    // Post-increment gives the local and remote copies of each name the same seed, so their bytes
    // match, while each name gets its own seed. For example, "empty" uses 1 on both sides and "one
    // byte" uses 2.
    unsigned seed = 1;
    for (const auto& [name, size] : files) {
        local.File("in/" + name, RandomBytes(size, seed));
        one.File("in/" + name, RandomBytes(size, seed++));
        names.push_back(name);
    }
    auto connectionOne = Login(serverOne);
    auto connectionTwo = Login(serverTwo);

    struct Case {
        const char* kind;
        FtpConnection* from;
        const TempTree* fromRoot;
        FtpConnection* to;
        const TempTree* toRoot;
        std::string toDirectory;
    };
    // Each case copies into a directory no earlier case wrote to. The download lands in local
    // down, and the copy within one host lands in one's same, because one's out already holds the
    // upload.
    const Case cases[] = {
        {"local to local", nullptr, &local, nullptr, &local, "out"},
        {"upload", nullptr, &local, connectionOne.get(), &one, "out"},
        {"download", connectionOne.get(), &one, nullptr, &local, "down"},
        {"remote to remote", connectionOne.get(), &one, connectionTwo.get(), &two, "out"},
        {"within one host", connectionOne.get(), &one, connectionOne.get(), &one, "same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The case holds const pointers, so the cast is needed to make the target directory before
        // the target Region lists it.
        const_cast<TempTree*>(c.toRoot)->Dir(c.toDirectory);
        Region source(settings, c.from, 0);
        Region target(settings, c.to, 1);
        // Remote paths are absolute from the server's root, while local paths are inside the
        // temporary tree.
        const std::string fromPath = c.from == nullptr ? c.fromRoot->path("in") : "/in";
        const std::string toPath = c.to == nullptr ? c.toRoot->path(c.toDirectory) : "/" + c.toDirectory;
        DirItem* from = source.At(fromPath);
        DirItem* to = target.At(toPath);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        source.tree.setCurrentItem(from);
        CopyFiles(target.tree, FileDrag(source, from, to, names), settings, copy.host());
        // If a prompt was shown, its first text is printed.
        EXPECT_TRUE(prompt.shown().empty()) << prompt.texts().front();
        for (const auto& [name, size] : files) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadFile(c.toRoot->path(c.toDirectory + "/" + name)), ReadFile(c.fromRoot->path("in/" + name)));
        }
        // The target directory starts empty, so its entries must be exactly the dropped names in
        // order.
        EXPECT_EQ(EntryNames(to), names) << "one new entry per file, in order";
        EXPECT_EQ(to->node()->entries.back().size, 3u * 1024 * 1024 + 7);
        EXPECT_EQ(copy.job, nullptr) << "the job has ended";
    }
    EXPECT_TRUE(connectionOne->SetCurrentDirectory("/")) << "the connections still work";
    EXPECT_TRUE(connectionTwo->SetCurrentDirectory("/"));
}

TEST_F(Copying, TheOverwriteQuestionIsAskedForEachExistingFile)
{
    local.File("in/a.txt", "new a");
    local.File("in/b.txt", "new b");
    local.File("in/c.txt", "new c");
    one.File("out/b.txt", "old b");
    auto connection = Login(serverOne);
    Region source(settings, nullptr, 0);
    Region target(settings, connection.get(), 1);
    DirItem* from = source.At(local.path("in"));
    DirItem* to = target.At("/out");
    target.tree.setCurrentItem(to);
    ASSERT_EQ(EntryNames(to), (std::vector<std::string>{"b.txt"}));

    // The No answer goes to the only question, the one about b.txt, and a.txt and c.txt are copied
    // without asking.
    prompt.Plan(PromptAnswer::No);
    CopyFiles(target.tree, FileDrag(source, from, to, {"a.txt", "b.txt", "c.txt"}), settings, nullptr);
    // Only the first line of each prompt text is compared.
    std::vector<std::string> headlines;
    for (const std::string& text : prompt.texts())
        headlines.push_back(text.substr(0, text.find('\n')));
    EXPECT_EQ(headlines, (std::vector<std::string>{"\"b.txt\" exists already at the target. Overwrite it?", "Skipped"}))
        << "the question names the file, and the end of the copy lists it as skipped";
    EXPECT_EQ(prompt.shown()[0].buttons, PromptButtons::YesNo);
    // The question describes the existing target. "old b" is 5 bytes.
    EXPECT_NE(prompt.texts()[0].find("Target: /out/b.txt on 127.0.0.1: 5 bytes, "), std::string::npos) << prompt.texts()[0];
    EXPECT_EQ(ReadFile(one.path("out/b.txt")), "old b");
    EXPECT_EQ(ReadFile(one.path("out/c.txt")), "new c");
    // New entries are appended after the existing b.txt.
    EXPECT_EQ(EntryNames(to), (std::vector<std::string>{"b.txt", "a.txt", "c.txt"})) << "no entry for the skipped file";
    EXPECT_EQ(target.list.rows().rowCount(), 3) << "the list showing the target is refilled";

    prompt.Clear();
    prompt.Plan(PromptAnswer::Yes);
    CopyFiles(target.tree, FileDrag(source, from, to, {"b.txt"}), settings, nullptr);
    EXPECT_EQ(ReadFile(one.path("out/b.txt")), "new b");
    // Overwriting removes the old entry and appends the new one, so b.txt moves to the end.
    EXPECT_EQ(EntryNames(to), (std::vector<std::string>{"a.txt", "c.txt", "b.txt"})) << "the old entry goes, the new one comes last";
}

TEST_F(Copying, CancelDuringTheThirdOfFiveFiles)
{
    const std::vector<std::string> names{"1.bin", "2.bin", "3.bin", "4.bin", "5.bin"};
    for (const std::string& name : names)
        local.File("in/" + name, RandomBytes(name == "3.bin" ? 32 * 1024 * 1024 : 5000, 7));  // the third lasts many pumps
    auto connection = Login(serverOne);
    Region source(settings, nullptr, 0);
    Region target(settings, connection.get(), 1);
    DirItem* from = source.At(local.path("in"));
    DirItem* to = target.At("/out");

    // The user presses Cancel while the third file is being copied.
    QTimer watch;
    // A zero-interval timer fires each time the event loop runs while the copy pumps it. It
    // presses Cancel as soon as the dialog shows 3.bin as the source.
    watch.setInterval(0);
    QString destination;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The destination text is recorded before reject, which acts as the user's Cancel.
        if (copy.dialog && copy.dialog->sourceText()->text().endsWith("3.bin")) {
            destination = copy.dialog->destinationText()->text();
            copy.dialog->reject();
        }
    });
    watch.start();
    CopyFiles(target.tree, FileDrag(source, from, to, names), settings, copy.host());
    watch.stop();

    EXPECT_EQ(destination, "/out/3.bin") << "the dialog names the file the user will find";
    EXPECT_EQ(ReadFile(one.path("out/1.bin")), ReadFile(local.path("in/1.bin")));
    EXPECT_EQ(ReadFile(one.path("out/2.bin")), ReadFile(local.path("in/2.bin")));
    // The partial file must be a strict prefix of the source.
    const std::string partial = ReadFile(one.path("out/3.bin.tidewell-part"));
    const std::string whole = ReadFile(local.path("in/3.bin"));
    EXPECT_LT(partial.size(), whole.size());
    EXPECT_EQ(partial, whole.substr(0, partial.size())) << "the part written so far stays, under the temporary name";
    EXPECT_FALSE(std::filesystem::exists(one.path("out/3.bin"))) << "never under the name of a whole file";
    EXPECT_FALSE(std::filesystem::exists(one.path("out/4.bin")));
    EXPECT_FALSE(std::filesystem::exists(one.path("out/5.bin")));
    // The tree lists the partial file under its temporary name, and no entries exist for 4.bin or
    // 5.bin.
    EXPECT_EQ(EntryNames(to), (std::vector<std::string>{"1.bin", "2.bin", "3.bin.tidewell-part"}));
    EXPECT_EQ(to->node()->entries[2].size, partial.size()) << "listed with the partial size";
    EXPECT_TRUE(connection->SetCurrentDirectory("/out")) << "the connection is still in step";
    EXPECT_EQ(ReadFile(local.path("in/3.bin")), whole) << "the source is untouched";
}

TEST_F(Copying, AsciiModeTurnsLineEnds)
{
    settings.transferType = TransferAscii;
    // Mixed LF and CRLF line ends. After the round trip every line end reads as LF, so "two\r\n"
    // comes back as "two\n".
    local.File("in/text.txt", "one\ntwo\r\nthree\n\nlast");
    auto connection = Login(serverOne);
    Region source(settings, nullptr, 0);
    Region target(settings, connection.get(), 1);
    CopyFiles(target.tree, FileDrag(source, source.At(local.path("in")), target.At("/out"), {"text.txt"}), settings, nullptr);
    // The server keeps its own line ends (LF here); what matters is what comes back.
    Region back(settings, nullptr, 0);
    Region remote(settings, connection.get(), 1);
    CopyFiles(back.tree, FileDrag(remote, remote.At("/out"), back.At(local.path("out")), {"text.txt"}), settings, nullptr);
    EXPECT_EQ(ReadFile(local.path("out/text.txt")), "one\ntwo\nthree\n\nlast");
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(Copying, TwoServersCopyBetweenThemselvesWhereTheyCanElseThroughHere)
{
    // What each connection sent and the session log's words, per connection.
    struct Heard {
        std::vector<std::string> commands;
        std::vector<std::string> declined;
    };
    // The status callback records each command sent and each direct-copy refusal for the
    // connection it was opened with.
    const auto open = [](std::uint16_t port, Heard& heard, const char* user = FtpServerProcess::kUser,
                         const char* password = FtpServerProcess::kPassword) {
        return FtpConnection::Open(RemoteLogin{"127.0.0.1", port, user, password, true},
                                   [&heard](std::uint32_t, int code, const std::string& info) {
                                       if (code == StatusCommandSent)
                                           heard.commands.push_back(info);
                                       else if (code == StatusDirectDeclined)
                                           heard.declined.push_back(info);
                                   },
                                   0);
    };
    // Counts the recorded commands that start with the given prefix.
    const auto sent = [](const Heard& heard, const std::string& start) {
        return std::count_if(heard.commands.begin(), heard.commands.end(), [&](const std::string& c) { return c.rfind(start, 0) == 0; });
    };
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 7, 5);
    one.File("in/big.bin", bytes);
    // The same copy runs once with direct server copy allowed and once with it turned off. The
    // earlier result is removed first, so each pass must write the file again.
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "turned off");
        settings.directServerCopy = allowed;
        std::filesystem::remove(two.path("out/big.bin"));
        Heard source, target;
        auto from = open(serverOne.port(), source);
        auto to = open(serverTwo.port(), target);
        TransferJob job(from.get(), to.get(), settings);
        CopyWalk(job).CopyFiles("/in", {"big.bin"}, "/out");
        EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
        EXPECT_TRUE(ReadFile(two.path("out/big.bin")) == bytes) << "byte for byte";
        EXPECT_FALSE(std::filesystem::exists(two.path("out/big.bin.tidewell-part")));
        // With direct copy the source sends one PORT to reach the target. In both passes the
        // target receives exactly one STOR of the temporary part name.
        EXPECT_EQ(sent(source, "PORT "), allowed ? 1 : 0) << "the source sends to the target's port";
        EXPECT_EQ(sent(target, "STOR /out/big.bin.tidewell-part"), 1);
        EXPECT_EQ(job.bytesCopied, bytes.size());
        EXPECT_TRUE(source.declined.empty());
    }

    // A source that will not send to another server: said once, and the bytes pass through here.
    ScriptedFtpServer refusing([&bytes](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "PORT") {
            client.Reply("500 Illegal PORT command.");
        } else if (verb == "SIZE") {
            client.Reply("213 " + std::to_string(bytes.size()));
        } else if (verb == "RETR") {
            client.Reply("150 Sending.");
            client.SendData(bytes);
            client.Reply("226 Done.");
        } else {
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    });
    settings.directServerCopy = true;
    std::filesystem::remove(two.path("out/big.bin"));
    Heard source, target;
    // The scripted server takes "u" and "p" rather than the server process's credentials.
    auto from = open(refusing.port(), source, "u", "p");
    auto to = open(serverTwo.port(), target);
    TransferJob job(from.get(), to.get(), settings);
    CopyWalk(job).CopyFiles("/in", {"big.bin"}, "/out");
    EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
    EXPECT_TRUE(ReadFile(two.path("out/big.bin")) == bytes) << "byte for byte";
    // The refusal is reported once, quoting the server's reply.
    ASSERT_EQ(source.declined.size(), 1u);
    EXPECT_NE(source.declined[0].find("will not send to another server (500 Illegal PORT command.)"), std::string::npos) << source.declined[0];
    EXPECT_TRUE(to->SetCurrentDirectory("/")) << "the target is still in step";
}

TEST_F(Copying, CancelStopsTwoServersCopyingBetweenThemselves)
{
    // A source that sends 256 KB a second: the 3 MB would take twelve.
    TempTree slowFiles;
    const std::string bytes = RandomBytes(3 << 20, 6);
    slowFiles.File("big.bin", bytes);
    FtpServerProcess slow(slowFiles.path(), {"--send-limit", "262144"});
    // Pump is called while the copy runs. Once more than 500 ms have passed since the observer was
    // built, it cancels the job.
    class Stopping final : public PromptingObserver {
    public:
        void Pump() override
        {
            if (job != nullptr && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500))
                job->Cancel();
        }
        TransferJob* job = nullptr;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    } stopping;
    auto from = Login(slow);
    auto to = Login(serverTwo);
    TransferJob job(from.get(), to.get(), settings, &stopping);
    // The pointer is set after construction because the job needs the observer before it exists.
    stopping.job = &job;
    const auto started = std::chrono::steady_clock::now();
    CopyWalk(job).CopyFiles("/", {"big.bin"}, "/out");
    // A cancelled copy must end well under the twelve seconds the full transfer would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "not the twelve seconds of the copy";
    EXPECT_TRUE(job.cancelRequested);
    EXPECT_FALSE(std::filesystem::exists(two.path("out/big.bin"))) << "nothing under the final name";
    job.cancelRequested = false;
    EXPECT_TRUE(from->SetCurrentDirectory("/")) << "the source is still in step: " << from->LastError();
    EXPECT_TRUE(to->SetCurrentDirectory("/out")) << "the target is still in step: " << to->LastError();
}

TEST_F(Copying, AWindowCopyMovesSeveralFilesAtOnceAndTheListAndDialogShowTheWhole)
{
    settings.transfersAtOnce = 4;
    // Odd indices go into sub, so each directory gets 12 files. Sizes grow by 977 bytes per index,
    // so f23 is 20000 + 23 × 977 = 42471 bytes.
    for (int i = 0; i < 24; ++i)
        local.File("in/tree/" + std::string(i % 2 ? "sub/" : "") + "f" + std::to_string(i), RandomBytes(20000 + i * 977, i));
    auto connection = Login(serverOne);
    Region source(settings, nullptr, 0);
    Region target(settings, connection.get(), 1);
    DirItem* out = target.At("/out");
    ASSERT_NE(out, nullptr);
    QString overall;
    // The host's running callback is wrapped. When it is called with a null job, the dialog's
    // overall text and the lanes used are read before the call is passed on.
    CopyHost host = copy.host();
    const auto running = host.running;
    int lanes = 0;
    host.running = [&](ParallelCopy* job, CopyProgressDialog* dialog) {
        if (job == nullptr && copy.dialog)
            overall = copy.dialog->overallText()->text();  // the last figures, as the copy ends
        if (job == nullptr && copy.job != nullptr)
            lanes = copy.job->lanesUsed();
        running(job, dialog);
    };
    // The log is cleared after the region's own login, so any login line found later comes from
    // the copy's extra connections.
    StatusLog::Instance().Clear();
    CopyDirectoryTree(target.tree, DirectoryDrag(source, source.At(local.path("in/tree")), out), settings, host);
    EXPECT_TRUE(prompt.shown().empty()) << prompt.texts().front();
    EXPECT_GT(lanes, 1) << "logins of the copy's own moved files beside the region's";
    EXPECT_NE(StatusLog::Instance().text().indexOf(QStringLiteral("230 Login successful")), -1) << "their logins are in the session log";
    EXPECT_EQ(Files(one.path("out/tree")), Files(local.path("in/tree")));
    // Only the first 16 characters are compared, since the rest of the overall text varies.
    EXPECT_EQ(overall.toStdString().substr(0, 16), "24 of 24 files, ");
    // The tree's new directories list every file once, under its own name.
    DirItem* made = target.At("/out/tree");
    ASSERT_NE(made, nullptr);
    // The even-indexed files sit directly in tree, which gives 12 entries, none still under a part
    // name.
    EXPECT_EQ(EntryNames(made).size(), 12u);
    for (const std::string& name : EntryNames(made))
        EXPECT_FALSE(name.ends_with(".tidewell-part")) << name;
    EXPECT_TRUE(connection->SetCurrentDirectory("/")) << "the region's connection still works";
}
