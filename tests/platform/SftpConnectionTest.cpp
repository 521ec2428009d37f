/*
 * Runs a remote connection against a real sshd process over SFTP. It checks listing, file
 * operations, binary and text transfers with resume, stopping a transfer, a dropped or refusing
 * server, descriptor cleanup, logins by password, passphrase and agent, host key trust, and
 * servers that misbehave. The Sftp fixture skips each test when no sshd is available, starts a
 * server and fills a tree with files, directories, three links and a hidden file. Open, List,
 * Download and Upload wrap the connection's calls so each test can state its checks in a few
 * lines.
 */
#include "platform/remote/RemoteConnection.h"
#include "platform/sftp/KnownHosts.h"

#include "../support/RandomBytes.h"
#include "../support/SshdProcess.h"
#include "../support/TempTree.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

class Sftp : public ::testing::Test {
protected:
    // The tree gets eight entries: two plain files, a directory holding one file, an empty
    // directory, links to the directory, to a file and to nothing, and a dotfile.
    void SetUp() override
    {
        if (!SshdProcess::available())
            GTEST_SKIP() << "no sshd";
        server = std::make_unique<SshdProcess>();
        tree.File("a b.txt", "0123456789");
        tree.File("\xc3\xbcnicode \xe2\x82\xac.txt", "u");
        tree.File("sub dir/inner.txt", "inner");
        tree.Dir("empty");
        tree.Link("to-sub", "sub dir");
        tree.Link("to-file", "a b.txt");
        tree.Link("dangling", "nowhere");
        tree.File(".hidden", "h");
    }

    std::unique_ptr<RemoteConnection> Open(RemoteLogin login) { return RemoteConnection::Open(login, nullptr, 0); }
    std::unique_ptr<RemoteConnection> Open() { return Open(server->login()); }

    // Collects a remote listing keyed by entry name, reporting the finder's last error if the
    // listing cannot start.
    static std::map<std::string, FoundFile> List(RemoteConnection& connection, const std::string& path)
    {
        std::map<std::string, FoundFile> found;
        auto finder = connection.NewFinder(true);
        EXPECT_TRUE(finder->FindFile(path)) << finder->LastError();
        FoundFile entry;
        while (finder->FindNextFile(entry))
            found[entry.name] = entry;
        return found;
    }

    // Reads the remote file from offset to its end in 10240-byte blocks, stopping when Read
    // returns 0, and then closes it with true.
    static std::string Download(RemoteConnection& connection, const std::string& path, bool binary = true,
                                std::uint64_t offset = 0)
    {
        auto file = connection.OpenFile(path, RemoteFile::Access::Read, binary, offset);
        std::string content;
        char block[10240];
        for (std::size_t n; (n = file->Read(block, sizeof block)) > 0;)
            content.append(block, n);
        file->Close(true);
        return content;
    }

    // Writes content from offset in blocks of at most 10240 bytes; 25000 bytes would go as 10240,
    // 10240 and 4480. Only a binary upload checks the confirmed size, because a text upload stores
    // LF where content has CR LF, so the stored count differs from offset plus content size.
    static void Upload(RemoteConnection& connection, const std::string& path, const std::string& content,
                       bool binary = true, std::uint64_t offset = 0)
    {
        auto file = connection.OpenFile(path, RemoteFile::Access::Write, binary, offset);
        EXPECT_EQ(file->ConfirmedSize(), std::nullopt) << "nothing confirmed before the close";
        for (std::size_t at = 0; at < content.size(); at += 10240)
            file->Write(content.data() + at, std::min<std::size_t>(10240, content.size() - at));
        file->Close(true);
        // What the copy takes for the server's count instead of asking it again.
        if (binary) {
            EXPECT_EQ(file->ConfirmedSize(), offset + content.size());
            EXPECT_EQ(connection.Size(path), offset + content.size());
        }
    }

    TempTree tree;
    std::unique_ptr<SshdProcess> server;
};

} // namespace

TEST_F(Sftp, ListsLinksHiddenFilesAndUtf8NamesAndFindsSingleEntries)
{
    auto connection = Open();
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_TRUE(connection->protectsData());
    // The encryption text must begin with "SSH, "; rfind from position 0 only matches at the
    // start.
    EXPECT_EQ(connection->encryption().rfind("SSH, ", 0), 0u) << connection->encryption();

    const auto found = List(*connection, tree.path() + "/");
    // Eight entries: the remote listing holds no . or .. entries, unlike the local finder's.
    ASSERT_EQ(found.size(), 8u);
    EXPECT_EQ(found.at("a b.txt").length, 10u);
    EXPECT_FALSE(found.at("a b.txt").isDirectory);
    EXPECT_NE(found.at("a b.txt").lastWriteTime, 0);
    EXPECT_TRUE(found.count("\xc3\xbcnicode \xe2\x82\xac.txt"));
    EXPECT_TRUE(found.count(".hidden"));
    EXPECT_TRUE(found.at("sub dir").isDirectory);
    EXPECT_TRUE(found.at("to-sub").isDirectory && found.at("to-sub").isLink);
    EXPECT_TRUE(!found.at("to-file").isDirectory && found.at("to-file").isLink);
    // A link to a file reports its target's length, ten bytes.
    EXPECT_EQ(found.at("to-file").length, 10u);
    EXPECT_TRUE(!found.at("dangling").isDirectory && found.at("dangling").isLink);
    EXPECT_EQ(connection->CurrentDirectory(), tree.path());

    EXPECT_EQ(connection->Size(tree.path("a b.txt")), 10u);
    EXPECT_EQ(connection->Size(tree.path("sub dir")), std::nullopt);
    EXPECT_EQ(connection->Size(tree.path("missing")), std::nullopt);
    // FindEntry follows the link, so a link to a directory is reported as a directory.
    ASSERT_TRUE(connection->FindEntry(tree.path("to-sub")));
    EXPECT_TRUE(connection->FindEntry(tree.path("to-sub"))->isDirectory);
    EXPECT_FALSE(connection->FindEntry(tree.path("missing")));

    auto finder = connection->NewFinder(true);
    // A failed FindFile keeps the server's reason in LastError and leaves the connection open.
    EXPECT_FALSE(finder->FindFile(tree.path("missing")));
    EXPECT_NE(finder->LastError().find("no such file"), std::string::npos) << finder->LastError();
    EXPECT_TRUE(connection->IsOpen());
}

TEST_F(Sftp, OperationsSucceedOrSayWhyTheServerRefused)
{
    auto connection = Open();
    const std::string root = tree.path();
    EXPECT_TRUE(connection->SetCurrentDirectory(root + "/sub dir"));
    EXPECT_EQ(connection->CurrentDirectory(), root + "/sub dir");
    EXPECT_TRUE(connection->CreateDirectory("made"));  // relative to the current directory
    EXPECT_TRUE(std::filesystem::is_directory(root + "/sub dir/made"));
    EXPECT_TRUE(connection->Rename(root + "/a b.txt", root + "/renamed.txt"));
    EXPECT_TRUE(std::filesystem::exists(root + "/renamed.txt"));
    EXPECT_TRUE(connection->Remove(root + "/renamed.txt"));
    EXPECT_TRUE(connection->RemoveDirectory(root + "/empty"));
    EXPECT_FALSE(std::filesystem::exists(root + "/empty"));

    // Each refusal pairs a description, shown through SCOPED_TRACE, with a call the server must
    // refuse.
    struct Refusal {
        const char* what;
        std::function<Result()> call;
    };
    const Refusal refusals[] = {
        {"remove a missing file", [&] { return connection->Remove(root + "/missing"); }},
        {"remove a directory that is not empty", [&] { return connection->RemoveDirectory(root + "/sub dir"); }},
        {"make a directory that exists", [&] { return connection->CreateDirectory(root + "/sub dir"); }},
        {"enter a file", [&] { return connection->SetCurrentDirectory(root + "/to-file"); }},
        {"rename onto an existing file", [&] { return connection->Rename(root + "/.hidden", root + "/to-file"); }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const Result refused = refusal.call();
        // ASSERT stops the test at the first call that succeeds, so the later checks only run on a
        // real refusal.
        ASSERT_FALSE(refused);
        EXPECT_FALSE(refused.reason().empty());
        EXPECT_EQ(refused.failure().kind, Failure::Kind::Refused);
        EXPECT_TRUE(connection->IsOpen());
    }
    EXPECT_EQ(ReadFile(root + "/to-file"), "");  // the link's target went with the rename above
    // The refused rename left .hidden in place with its content.
    EXPECT_EQ(ReadFile(root + "/.hidden"), "h");
}

TEST_F(Sftp, FilesMoveByteForByteResumeAndTranslateTextLineEnds)
{
    auto connection = Open();
    // 9437307 bytes, that is 921 full 10240-byte blocks and a last one of 6267 bytes.
    const std::string big = RandomBytes(9 * 1024 * 1024 + 123, 18);
    Upload(*connection, tree.path("big.bin"), big);
    EXPECT_EQ(ReadFile(tree.path("big.bin")), big);
    EXPECT_EQ(Download(*connection, tree.path("big.bin")), big);

    // Resumed both ways: a read from an offset, a write that continues a shorter file.
    EXPECT_EQ(Download(*connection, tree.path("big.bin"), true, 5000000), big.substr(5000000));
    // part.bin starts with the first 3000000 bytes, and the upload at offset 3000000 adds the
    // rest, so the whole file must equal big.
    tree.File("part.bin", big.substr(0, 3000000));
    Upload(*connection, tree.path("part.bin"), big.substr(3000000), true, 3000000);
    EXPECT_EQ(ReadFile(tree.path("part.bin")), big);

    // A write from the start replaces a longer file whole.
    Upload(*connection, tree.path("big.bin"), "short");
    EXPECT_EQ(ReadFile(tree.path("big.bin")), "short");

    // Text travels with CR LF and is stored with LF, a CR LF split across blocks included.
    std::string lines;
    // Lines are 8 to 11 bytes, 31890 bytes for all 3000, so the text crosses three 10240-byte
    // block edges.
    for (int i = 0; i < 3000; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    Upload(*connection, tree.path("text.txt"), lines, false);
    std::string stored = lines;
    for (std::size_t at; (at = stored.find("\r\n")) != std::string::npos;)
        stored.erase(at, 1);
    EXPECT_EQ(ReadFile(tree.path("text.txt")), stored);
    // A text download turns each stored LF back into CR LF, giving the original lines.
    EXPECT_EQ(Download(*connection, tree.path("text.txt"), false), lines);

    // Opening fails by throwing RemoteError, both for a missing file to read and for a write into
    // a missing directory, and neither failure closes the connection.
    EXPECT_THROW(connection->OpenFile(tree.path("missing"), RemoteFile::Access::Read, true), RemoteError);
    EXPECT_THROW(connection->OpenFile(tree.path("no dir/x"), RemoteFile::Access::Write, true), RemoteError);
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_EQ(Download(*connection, tree.path("a b.txt")), "0123456789");
}

TEST_F(Sftp, AStopEndsATransferAtOnceAndTheConnectionStaysUsable)
{
    auto connection = Open();
    // 64 MiB is far more than the 4 MiB moved before the stop, so a read never reaches the end of
    // the file first.
    const std::string big = RandomBytes(64 * 1024 * 1024, 3);
    tree.File("big.bin", big);
    for (const auto access : {RemoteFile::Access::Read, RemoteFile::Access::Write}) {
        SCOPED_TRACE(access == RemoteFile::Access::Read ? "read" : "write");
        bool stop = false;
        // The loop below has no end of its own: it is left only by RemoteCancelled, expected once
        // the hook starts returning false after stop is set.
        connection->SetWaitHook([&] { return !stop; });
        auto file = connection->OpenFile(tree.path(access == RemoteFile::Access::Read ? "big.bin" : "up.bin"), access, true);
        char block[10240] = {};
        std::chrono::steady_clock::time_point stopped;
        try {
            for (std::size_t moved = 0;; moved += sizeof block) {
                // stopped records when the stop was asked for, so the time until the close
                // finishes is measured from it.
                if (moved >= 4 * 1024 * 1024 && !stop) {
                    stop = true;
                    stopped = std::chrono::steady_clock::now();
                }
                if (access == RemoteFile::Access::Read)
                    ASSERT_GT(file->Read(block, sizeof block), 0u);
                else
                    file->Write(block, sizeof block);
            }
        } catch (const RemoteCancelled&) {
        }
        // The remaining reads or writes and this Close(false) together must finish within 100 ms
        // of the stop.
        file->Close(false);
        const auto took = std::chrono::steady_clock::now() - stopped;
        EXPECT_LT(took, std::chrono::milliseconds(100));
        // The hook is set back to keep waiting, or the download below would be cancelled as well.
        connection->SetWaitHook([] { return true; });
        ASSERT_TRUE(connection->IsOpen()) << "the answers still on their way are dropped, the session stays";
        EXPECT_EQ(Download(*connection, tree.path("a b.txt")), "0123456789");
    }
}

TEST_F(Sftp, ADroppedConnectionInTheMiddleOfAFileFailsItAndClosesTheConnection)
{
    auto connection = Open();
    tree.File("big.bin", RandomBytes(32 * 1024 * 1024, 4));
    auto file = connection->OpenFile(tree.path("big.bin"), RemoteFile::Access::Read, true);
    char block[10240];
    // One successful read shows the transfer had started before the server process is killed.
    ASSERT_GT(file->Read(block, sizeof block), 0u);
    server->Kill();
    // Reads go on until the lost connection surfaces as RemoteError; a read returning 0 would end
    // the loop without a throw and fail the check.
    EXPECT_THROW(
        for (;;) {
            if (file->Read(block, sizeof block) == 0)
                break;
        },
        RemoteError);
    file.reset();
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_FALSE(connection->CreateDirectory(tree.path("x")));
    // A dropped connection counts as a Transient failure, unlike the Refused kind of a server's
    // refusal.
    EXPECT_EQ(connection->LastFailure().kind, Failure::Kind::Transient);
}

TEST_F(Sftp, WritesTheServerRefusesFailTheUploadAndKeepTheConnection)
{
    // /dev/full takes the open and the close but refuses every write.
    auto connection = Open();
    // Sizes of 1, 3145728 and 9437184 bytes cover a write smaller than one block and uploads of
    // many blocks.
    for (const std::size_t size : {std::size_t{1}, std::size_t{3} << 20, std::size_t{9} << 20}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(Upload(*connection, "/dev/full", std::string(size, 'x')), RemoteError);
        EXPECT_TRUE(connection->IsOpen()) << "a refusal is no broken connection";
    }
    EXPECT_EQ(Download(*connection, tree.path("a b.txt")), "0123456789");
}

TEST_F(Sftp, NoWayOfEndingAConnectionLeavesADescriptorOpen)
{
    const auto descriptors = [] {
        // Counts open descriptors by listing /proc/self/fd; the iterator's own descriptor is in
        // both counts, so it cancels out.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    const auto before = descriptors();
    // Four ways of ending: an explicit Close, destruction without Close, a Close(false) under a
    // wait hook that refuses to wait, and an Open that throws.
    Open()->Close();
    { auto unclosed = Open(); }
    {
        auto stopped = Open();
        auto file = stopped->OpenFile(tree.path("a b.txt"), RemoteFile::Access::Read, true);
        stopped->SetWaitHook([] { return false; });
        file->Close(false);
    }
    RemoteLogin stranger = server->login();
    stranger.sshDirectory = tree.path("empty");  // no known_hosts: the host key is refused
    EXPECT_THROW(Open(stranger), RemoteError);
    EXPECT_EQ(descriptors(), before);
}

TEST_F(Sftp, ALoginWithoutAnAcceptedKeyOrPasswordIsRefused)
{
    RemoteLogin login = server->login();
    // noKeys holds only the server's known_hosts, so the host is accepted but no key file is
    // offered and the password is the only way in.
    TempTree noKeys;
    std::filesystem::copy_file(server->sshDirectory() + "/known_hosts", noKeys.path("known_hosts"));
    login.sshDirectory = noKeys.path();
    int asked = 0;
    login.askPassword = [&](const std::string& what) -> std::optional<std::string> {
        ++asked;
        EXPECT_NE(what.find(SshdProcess::User()), std::string::npos) << what;
        return std::string("not the password");
    };
    try {
        Open(login);
        FAIL() << "logged in";
    } catch (const RemoteError& e) {
        EXPECT_EQ(e.replyCode(), kLoginRefused);
        EXPECT_NE(std::string(e.what()).find("refused the login"), std::string::npos) << e.what();
    }
    // One wrong password ends the login: the prompt is not repeated.
    EXPECT_EQ(asked, 1);
}

TEST_F(Sftp, AKeyFileWithAPassphraseIsOpenedWithTheOneTheUserTypes)
{
    RemoteLogin login = server->login();
    const std::string key = server->sshDirectory() + "/id_ed25519";
    // Puts the passphrase "open sesame" on the key file, which had none, in place.
    ASSERT_EQ(std::system(("ssh-keygen -q -p -P '' -N 'open sesame' -f " + key).c_str()), 0);
    std::vector<std::string> typed = {"wrong", "open sesame"};
    std::vector<std::string> asked;
    // Hands out the typed passphrases in order and gives up with nullopt when none are left.
    login.askPassphrase = [&](const std::string& file) -> std::optional<std::string> {
        asked.push_back(file);
        if (typed.empty())
            return std::nullopt;
        std::string next = typed.front();
        typed.erase(typed.begin());
        return next;
    };
    EXPECT_TRUE(Open(login)->IsOpen());
    // The wrong passphrase is followed by one more prompt for the same file, and the right one
    // opens it.
    EXPECT_EQ(asked, (std::vector<std::string>{key, key}));
}

TEST_F(Sftp, TheAgentsKeysAreTriedFirst)
{
    if (::access("/usr/bin/ssh-agent", X_OK) != 0)
        GTEST_SKIP() << "no ssh-agent";
    TempTree agentDir;
    const std::string socket = agentDir.path("agent.sock");
    const std::string key = server->sshDirectory() + "/id_ed25519";
    // Starts an agent on its own socket and writes its environment lines to agent.env, which is
    // read back later to find its pid.
    ASSERT_EQ(std::system(("ssh-agent -a " + socket + " > " + agentDir.path("agent.env")).c_str()), 0);
    ASSERT_EQ(std::system(("SSH_AUTH_SOCK=" + socket + " ssh-add -q " + key + " 2> /dev/null").c_str()), 0);
    std::filesystem::rename(key, agentDir.path("moved-key"));  // only the agent has it now
    const char* before = std::getenv("SSH_AUTH_SOCK");
    // The old value is copied because the pointer from getenv need not stay valid after setenv.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    RemoteLogin login = server->login();
    login.useAgent = true;
    bool opened = false;
    try {
        opened = Open(login)->IsOpen();
    } catch (const RemoteError& e) {
        ADD_FAILURE() << e.what();
    }
    // The environment is restored before any check, so a failure cannot leave this agent's socket
    // set for later tests.
    before != nullptr ? ::setenv("SSH_AUTH_SOCK", kept.c_str(), 1) : ::unsetenv("SSH_AUTH_SOCK");
    // The sed script pulls the pid out of agent.env so that ssh-agent -k stops this agent.
    const int killed = std::system(("SSH_AGENT_PID=$(sed -n 's/SSH_AGENT_PID=\\([0-9]*\\).*/\\1/p' " + agentDir.path("agent.env") +
                 ") ssh-agent -k > /dev/null").c_str());
    EXPECT_EQ(killed, 0);
    EXPECT_TRUE(opened);
}

TEST_F(Sftp, ANewHostKeyIsTrustedOnceOrAlwaysAndAChangedOneIsRefusedByLine)
{
    RemoteLogin login = server->login();
    const std::string knownHosts = server->sshDirectory() + "/known_hosts";
    std::filesystem::remove(knownHosts);
    std::string expectedFingerprint;
    {
        // The expected fingerprint is the SHA256: token of ssh-keygen's first output line, cut at
        // the next space.
        FILE* pipe = ::popen(("ssh-keygen -l -E sha256 -f " + server->hostKeyFile() + ".pub").c_str(), "r");
        char line[512] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        ::pclose(pipe);
        expectedFingerprint = std::string(line).substr(std::string(line).find("SHA256:"));
        expectedFingerprint = expectedFingerprint.substr(0, expectedFingerprint.find(' '));
    }
    std::vector<HostKey> asked;
    HostKeyTrust answer = HostKeyTrust::Refuse;
    login.checkHostKey = [&](const HostKey& key) {
        asked.push_back(key);
        return answer;
    };

    EXPECT_THROW(Open(login), RemoteError);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].type, "ssh-ed25519");
    EXPECT_EQ(asked[0].sha256, expectedFingerprint);
    EXPECT_EQ(asked[0].host, "[127.0.0.1]:" + std::to_string(server->port()));

    answer = HostKeyTrust::Once;
    EXPECT_TRUE(Open(login)->IsOpen());
    // Once trusts this connection only and writes nothing, so known_hosts still does not exist.
    EXPECT_FALSE(std::filesystem::exists(knownHosts));

    // Trusted always: a line hashed as OpenSSH hashes it, which OpenSSH itself finds.
    std::ofstream(knownHosts) << "# mine\nother.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFIEdGfVOJBlFeERHvS9BsEaZz0ieMEz1qmr1sKiP2Ah";
    answer = HostKeyTrust::Always;
    EXPECT_TRUE(Open(login)->IsOpen());
    const std::string written = ReadFile(knownHosts);
    EXPECT_EQ(written.rfind("# mine\nother.example ssh-ed25519 ", 0), 0u);
    // A hashed host line starts with |1| after a newline, and the address never appears in plain
    // text.
    EXPECT_NE(written.find("\n|1|"), std::string::npos) << written;
    EXPECT_EQ(written.find("127.0.0.1"), std::string::npos);
    const std::string lookup = "ssh-keygen -F '[127.0.0.1]:" + std::to_string(server->port()) + "' -f " + knownHosts + " > /dev/null";
    EXPECT_EQ(std::system(lookup.c_str()), 0);
    asked.clear();
    // With the key now stored, a new connection opens without asking.
    EXPECT_TRUE(Open(login)->IsOpen());
    EXPECT_TRUE(asked.empty());

    // The server's key changes: known_hosts holds another key for it, on its line 2. Refused
    // loudly, naming the file and the line, and not asked about.
    const std::string other = tree.path("other_key");
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + other + "'").c_str()), 0);
    std::ofstream(knownHosts) << "# mine\n[127.0.0.1]:" << server->port() << " " << ReadFile(other + ".pub");
    asked.clear();
    try {
        Open(login);
        FAIL() << "connected";
    } catch (const RemoteError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("HAS CHANGED"), std::string::npos) << text;
        EXPECT_NE(text.find(knownHosts + ":2"), std::string::npos) << text;
        EXPECT_NE(text.find(expectedFingerprint), std::string::npos) << text;
    }
    EXPECT_TRUE(asked.empty());
}

TEST(SftpServer, OneThatAnswersOutOfTurnOrNotAtAllIsCutOffWithTheReason)
{
    if (!SshdProcess::available())
        GTEST_SKIP() << "no sshd";
    // Each mode makes the hostile server script misbehave in a different way; said is text that
    // the connection's last error must contain.
    const struct {
        const char* mode;
        const char* said;
    } cases[] = {
        {"unasked", "answered a request that was never made"},
        {"oversized", "larger than any answer"},
        {"wrongtype", "out of turn"},
        {"silent", "did not answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SshdProcess server(std::string(TIDEWELL_SOURCE_DIR) + "/scripts/hostile_sftp_server.py " + c.mode);
        RemoteTimeouts timeouts;
        // A reply timeout of 1 is what the silent server runs into.
        timeouts.reply = 1;
        auto connection = RemoteConnection::Open(server.login(), nullptr, 0, timeouts);
        // Each misbehaviour fails the first request, closes the connection and is reported as
        // Transient.
        EXPECT_FALSE(connection->CreateDirectory("/x"));
        EXPECT_NE(connection->LastError().find(c.said), std::string::npos) << connection->LastError();
        EXPECT_EQ(connection->LastFailure().kind, Failure::Kind::Transient);
        EXPECT_FALSE(connection->IsOpen());
    }
}
