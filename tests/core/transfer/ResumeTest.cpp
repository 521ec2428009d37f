// A copy cut off anywhere (a Cancel, a server killed) is finished by copying again and
// choosing Resume: byte for byte, without moving the bytes that arrived before again, on
// both real servers; and where the server can hash a file's first bytes, bytes that are not
// the source's are never built on.
#include "platform/fs/LocalFile.h"
#include "platform/ftp/FtpConnection.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/RandomBytes.h"
#include "../../support/ScriptedFtpServer.h"
#include "../../support/TempTree.h"
#include "../../support/Unfinished.h"
#include "../../support/VsftpdProcess.h"
#include "../../support/PromptingObserver.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>

namespace fs = std::filesystem;

namespace {

// Stops the copy (by stop) once cut bytes of the file have arrived, and answers Resume.
class Cutting final : public PromptingObserver {
public:
    // The callback is moved out and the member cleared before it is called. A later Progress call,
    // or one made while stop runs, therefore finds it empty, so the cut happens once.
    void Progress(std::uint64_t done, std::uint64_t) override
    {
        if (stop && done >= cut) {
            auto once = std::move(stop);
            stop = nullptr;
            once();
        }
    }
    // Records every conflict so the test can check that exactly one was raised and what it
    // reported; the answer is always Resume.
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        asked.push_back(conflict);
        return ConflictAnswer{ConflictChoice::Resume, false, {}, false};
    }
    // The number of bytes that must have arrived before stop fires. Without a stop, nothing fires.
    std::uint64_t cut = 0;
    std::function<void()> stop;
    std::vector<Conflict> asked;
};

// One of the two real servers, started (again) over the same files.
struct Server {
    const char* name;
    std::function<void(const std::string& root)> start;
    std::function<std::uint16_t()> port;
    std::function<void()> kill;
    std::function<std::string(const std::string& path)> remote;  // a path of root as the server names it
    bool anonymous;
};

std::string Digest(const EVP_MD* algorithm, const std::string& bytes)
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), value, &size, algorithm, nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        static const char* const kHex = "0123456789abcdef";
        hex += kHex[value[i] >> 4];
        hex += kHex[value[i] & 15];
    }
    return hex;
}

using Resuming = CopyFixture;

} // namespace

TEST_F(Resuming, ACopyCutAnywhereIsFinishedByteForByte)
{
    std::unique_ptr<FtpServerProcess> pyftpdlib;
    std::unique_ptr<VsftpdProcess> vsftpd;
    std::string pyRoot;
    std::vector<Server> servers = {
        {"pyftpdlib", [&](const std::string& root) { pyRoot = root, pyftpdlib = std::make_unique<FtpServerProcess>(root); },
         [&] { return pyftpdlib->port(); }, [&] { pyftpdlib.reset(); },
         [&](const std::string& path) { return path.substr(pyRoot.size()); }, false},
    };
    // vsftpd joins the cases only where it is available.
    if (VsftpdProcess::available())
        servers.push_back({"vsftpd", [&](const std::string&) { vsftpd = std::make_unique<VsftpdProcess>(); },
                           [&] { return vsftpd->port(); }, [&] { vsftpd.reset(); }, [](const std::string& path) { return path; }, true});

    std::random_device entropy;
    const unsigned seed = entropy();
    // The seed is traced so a failing cut can be repeated with the same offsets and bytes.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Large enough that the socket buffers of loopback cannot hold the rest when the cut comes.
    const std::string bytes = RandomBytes(16 << 20, seed);
    for (const Server& server : servers) {
        for (bool download : {true, false}) {
            for (bool kill : {false, true}) {
                // For the 16 MiB file, the cut falls between 256 KiB and 8 MiB.
                const std::uint64_t cut = std::uniform_int_distribution<std::uint64_t>(256 << 10, bytes.size() / 2)(random);
                SCOPED_TRACE(std::string(server.name) + (download ? ", download" : ", upload") + (kill ? ", server killed" : ", Cancel") +
                             " at " + std::to_string(cut));
                TempTree files;
                files.File("from/big.bin", bytes);
                files.Dir("to");
                server.start(files.path());
                // Each call opens a new connection and reads the port at that moment, so after a
                // restart the new server's port is used.
                const auto login = [&] {
                    RemoteLogin login{"127.0.0.1", server.port(), server.anonymous ? "anonymous" : FtpServerProcess::kUser,
                                   server.anonymous ? "" : FtpServerProcess::kPassword, true};
                    return FtpConnection::Open(login, nullptr, 0);
                };
                const std::string from = download ? server.remote(files.path("from")) : files.path("from");
                const std::string to = download ? files.path("to") : server.remote(files.path("to"));

                {
                    auto connection = login();
                    Cutting cutting;
                    // The first connection is the source and the second the target; a null side is
                    // the local disk.
                    TransferJob job(download ? connection.get() : nullptr, download ? nullptr : connection.get(), settings, &cutting);
                    cutting.cut = cut;
                    cutting.stop = [&] { kill ? server.kill() : job.Cancel(); };
                    CopyWalk(job).CopyFiles(from, {"big.bin"}, to);
                    // After the cut, no file counts as copied and the final name must not exist;
                    // at most the unfinished part file remains.
                    EXPECT_EQ(job.filesCopied, 0);
                    ASSERT_FALSE(fs::exists(files.path("to/big.bin")));
                }
                // A killed server is started again over the same files before the second pass.
                if (kill)
                    server.start(files.path());
                // The size of the part left by the first pass, or 0 if none; the resumed copy must
                // report exactly this size.
                const auto left = fs::exists(files.path("to/big.bin.tidewell-part")) ? fs::file_size(files.path("to/big.bin.tidewell-part")) : 0;

                auto connection = login();
                Cutting resuming;
                TransferJob job(download ? connection.get() : nullptr, download ? nullptr : connection.get(), settings, &resuming);
                CopyWalk(job).CopyFiles(from, {"big.bin"}, to);
                // The second pass must raise exactly one conflict, reporting the unfinished part's
                // size and that no finished target exists.
                ASSERT_EQ(resuming.asked.size(), 1u) << "the unfinished copy is found";
                ASSERT_TRUE(resuming.asked[0].partial.has_value());
                EXPECT_FALSE(resuming.asked[0].targetExists);
                EXPECT_EQ(*resuming.asked[0].partial, left);
                EXPECT_GT(left, 0u);
                EXPECT_TRUE(ReadFile(files.path("to/big.bin")) == bytes) << "byte for byte";
                EXPECT_FALSE(fs::exists(files.path("to/big.bin.tidewell-part")));
                // For example, if 5 MiB were left of the 16 MiB, only 11 MiB may move on the
                // second pass.
                EXPECT_EQ(job.bytesCopied, bytes.size() - left) << "only the missing bytes moved";
                EXPECT_NE(job.report.Text().find("Continued after " + std::to_string(left) + " bytes"), std::string::npos)
                    << job.report.Text();
                EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
                connection->Close();
                // The server is stopped after each case, so the next start begins over that case's
                // fresh tree.
                server.kill();
            }
        }
    }
}

// A local part holds 4000 bytes of a 10000-byte remote file, and Resume is decided beforehand.
// Each case's server advertises a different way to hash a range and answers with digests of the
// real first bytes, so only a part that matches the source should be built on.
TEST_F(Resuming, TheBytesKeptAreComparedWhereTheServerCanHashThem)
{
    const std::string content = RandomBytes(10000, 5);
    struct Case {
        const char* what;
        const char* features;     // FEAT lines
        bool prefixIsTheSources;  // the local part holds the source's first bytes
    };
    const Case cases[] = {
        {"HASH with RANG, the same bytes", " HASH SHA-1;SHA-256*;MD5\r\n RANG STREAM\r\n REST STREAM", true},
        {"HASH with RANG, other bytes", " HASH SHA-256*\r\n RANG STREAM\r\n REST STREAM", false},
        {"XMD5, the same bytes", " XMD5\r\n REST STREAM", true},
        {"XSHA256, other bytes", " XSHA256\r\n REST STREAM", false},
        {"no way to hash: the user's choice holds", " REST STREAM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // RANG sets rangeEnd and HASH reads it; REST sets restart and RETR uses it up.
        std::uint64_t rangeEnd = 0;
        std::uint64_t restart = 0;
        ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
            const auto digestOf = [&](const EVP_MD* md, std::uint64_t length) { return Digest(md, content.substr(0, length)); };
            if (verb == "FEAT") {
                client.Reply("211-Features:\r\n" + std::string(c.features) + "\r\n211 End");
            } else if (verb == "LIST") {
                client.Reply("150 Listing.");
                client.SendData("-rw-r--r-- 1 a b 10000 Mar 07 14:05 big.bin\r\n");
                client.Reply("226 Done.");
            } else if (verb == "SIZE") {
                client.Reply("213 10000");
            } else if (verb == "RANG") {
                // RANG takes "start end" with an inclusive end, and rangeEnd keeps one past it.
                // For example, "RANG 0 3999" gives 4000, and HASH then digests the first 4000
                // bytes.
                rangeEnd = std::stoull(argument.substr(argument.find(' ') + 1)) + 1;
                client.Reply("350 Restarting at 0. Ending at " + std::to_string(rangeEnd - 1) + ".");
            } else if (verb == "HASH") {
                // The reply always names SHA-256 and the stored range, and ends with the HASH
                // argument.
                client.Reply("213 SHA-256 0-" + std::to_string(rangeEnd - 1) + " " + digestOf(EVP_sha256(), rangeEnd) + " " + argument);
            } else if (verb == "XMD5" || verb == "XSHA256") {
                // The last word of the argument is the end offset, and the digest covers the
                // content from 0 up to it.
                const std::uint64_t end = std::stoull(argument.substr(argument.rfind(' ') + 1));
                client.Reply("250 " + digestOf(verb == "XMD5" ? EVP_md5() : EVP_sha256(), end));
            } else if (verb == "REST") {
                restart = std::stoull(argument);
                client.Reply("350 Restarting at " + argument + ".");
            } else if (verb == "RETR") {
                client.Reply("150 Sending.");
                // Sends from the REST offset, then resets it so a later RETR starts at 0.
                client.SendData(content.substr(restart));
                restart = 0;
                client.Reply("226 Done.");
            } else {
                return ScriptedFtpServer::Standard(client, verb, argument);
            }
            return true;
        });
        // The part holds either the source's true first 4000 bytes or 4000 'x' bytes.
        LeaveUnfinished(local, "big.bin.tidewell-part", c.prefixIsTheSources ? content.substr(0, 4000) : std::string(4000, 'x'));
        auto connection = FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "u", "p", true}, nullptr, 0);
        TransferJob job(connection.get(), nullptr, settings, &asking);
        job.DecideAllConflicts(ConflictChoice::Resume);
        CopyWalk(job).CopyFiles("/", {"big.bin"}, local.path());
        // Only the case whose server advertises nothing beyond REST STREAM offers no way to hash.
        const bool checked = std::string(c.features) != " REST STREAM";
        const std::vector<std::string> commands = server.commands();
        // "REST 4000" is sent only when the copy continues after the kept bytes instead of
        // starting over.
        const bool rest = std::find(commands.begin(), commands.end(), "REST 4000") != commands.end();
        if (!checked) {
            // Nothing could tell: Resume builds on what is there, as the user chose.
            EXPECT_TRUE(rest);
            EXPECT_TRUE(ReadFile(local.path("big.bin")) == std::string(4000, 'x') + content.substr(4000));
            EXPECT_NE(job.report.Text().find("the existing bytes were not compared"), std::string::npos) << job.report.Text();
            continue;
        }
        EXPECT_TRUE(ReadFile(local.path("big.bin")) == content) << "never built on other bytes";
        // With a hash available, the copy continues exactly when the kept bytes match the source.
        EXPECT_EQ(rest, c.prefixIsTheSources) << job.report.Text() << "\n" << ::testing::PrintToString(commands);
        EXPECT_NE(job.report.Text().find(c.prefixIsTheSources ? "the existing bytes were compared by " : "Copied again from the start"),
                  std::string::npos)
            << job.report.Text();
        // The finished file is removed so the next case starts with only its own part.
        fs::remove(local.path("big.bin"));
    }
}

// Copies 16 MiB between two pyftpdlib servers through the program, cancels the copy after 5 MiB,
// then copies again with Resume and expects the same file and only the missing bytes to move.
TEST_F(Resuming, AServerToServerCopyCutByCancelIsFinishedToo)
{
    settings.directServerCopy = false;  // through this program, where the cut is made
    TempTree fromFiles;
    TempTree toFiles;
    const std::string bytes = RandomBytes(16 << 20, 9);
    fromFiles.File("big.bin", bytes);
    FtpServerProcess from(fromFiles.path());
    FtpServerProcess to(toFiles.path());
    const auto login = [](const FtpServerProcess& server) {
        return FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                                   nullptr, 0);
    };
    {
        auto source = login(from);
        auto target = login(to);
        Cutting cutting;
        TransferJob job(source.get(), target.get(), settings, &cutting);
        // 5 << 20 is 5 MiB of the 16 MiB file.
        cutting.cut = 5 << 20;
        cutting.stop = [&] { job.Cancel(); };
        CopyWalk(job).CopyFiles("/", {"big.bin"}, "/");
        ASSERT_FALSE(fs::exists(toFiles.path("big.bin")));
    }
    // file_size throws if the part is missing, so the cancelled copy must have left one.
    const auto left = fs::file_size(toFiles.path("big.bin.tidewell-part"));
    auto source = login(from);
    auto target = login(to);
    Cutting resuming;
    TransferJob job(source.get(), target.get(), settings, &resuming);
    CopyWalk(job).CopyFiles("/", {"big.bin"}, "/");
    ASSERT_EQ(resuming.asked.size(), 1u);
    EXPECT_EQ(resuming.asked[0].partial, left);
    EXPECT_TRUE(ReadFile(toFiles.path("big.bin")) == bytes) << "byte for byte";
    EXPECT_EQ(job.bytesCopied, bytes.size() - left) << "each server moved only the missing bytes";
    EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
}

// A part held open by a running copy must be refused and left untouched, then continued once it is
// released.
TEST_F(Resuming, AnUnfinishedCopyAnotherCopyIsStillWritingIsNotContinued)
{
    // The program runs twice: the other copy is writing big.bin.tidewell-part while this one finds it.
    const std::string bytes = RandomBytes(100000, 3);
    local.File("in/big.bin", bytes);
    LeaveUnfinished(local, "out/big.bin.tidewell-part", bytes.substr(0, 40000));
    // Keeps the part open for writing at offset 40000, as a second running copy would.
    auto other = LocalFile::Continue(local.path("out/big.bin.tidewell-part"), 40000);
    TransferJob job(nullptr, nullptr, settings, &asking);
    job.DecideAllConflicts(ConflictChoice::Resume);
    CopyWalk(job).CopyFiles(local.path("in"), {"big.bin"}, local.path("out"));
    // The copy counts as one failure instead of continuing or overwriting the part.
    EXPECT_EQ(job.report.failures(), 1u);
    EXPECT_NE(job.report.Text().find("another copy is writing it"), std::string::npos) << job.report.Text();
    EXPECT_FALSE(fs::exists(local.path("out/big.bin")));
    EXPECT_TRUE(ReadFile(local.path("out/big.bin.tidewell-part")) == bytes.substr(0, 40000)) << "its bytes untouched";

    // Once the other copy has let go, the same copy continues it.
    other.reset();
    // No observer is needed, since Resume is already decided for every conflict.
    TransferJob again(nullptr, nullptr, settings);
    again.DecideAllConflicts(ConflictChoice::Resume);
    CopyWalk(again).CopyFiles(local.path("in"), {"big.bin"}, local.path("out"));
    EXPECT_TRUE(ReadFile(local.path("out/big.bin")) == bytes);
    // 100000 − 40000 = 60000, so only the bytes after the kept part moved.
    EXPECT_EQ(again.bytesCopied, 60000u);
}
