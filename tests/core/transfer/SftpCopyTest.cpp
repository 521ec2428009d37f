// Every kind of copy with SFTP on one side or both, byte for byte: up, down, SFTP to FTP and
// FTP to SFTP streamed server to server, and within one SSH server; a copy cut by Cancel and
// resumed; a tree copied twice and merged.

#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/RandomBytes.h"
#include "../../support/SshdProcess.h"
#include "../../support/PromptingObserver.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

namespace {

// Cancels the copy once cut bytes have arrived, and answers Resume.
class Cutting final : public PromptingObserver {
public:
    void Progress(std::uint64_t done, std::uint64_t) override
    {
        // Fires once: exchange clears job, so later progress calls never cancel again.
        if (job != nullptr && done >= cut)
            std::exchange(job, nullptr)->Cancel();
    }
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        // Kept so the test can read the partial size the resumed copy reports.
        asked.push_back(conflict);
        return ConflictAnswer{ConflictChoice::Resume, false, {}, false};
    }
    std::uint64_t cut = 0;
    TransferJob* job = nullptr;
    std::vector<Conflict> asked;
};

class SftpCopy : public CopyFixture {
protected:
    // Skips the whole suite when sshd is absent; otherwise both servers are started fresh for each
    // test.
    void SetUp() override
    {
        if (!SshdProcess::available())
            GTEST_SKIP() << "sshd is not installed";
        sshd = std::make_unique<SshdProcess>();
        ftp = std::make_unique<FtpServerProcess>(ftpFiles.path());
    }

    // Each call opens a new SFTP login; a null RemoteConnection pointer elsewhere stands for the
    // local side.
    std::unique_ptr<RemoteConnection> Sftp() const { return RemoteConnection::Open(sshd->login(), nullptr, 0); }
    std::unique_ptr<RemoteConnection> Ftp() const
    {
        return RemoteConnection::Open(RemoteLogin{"127.0.0.1", ftp->port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                                      nullptr, 0);
    }

    TempTree sftpFiles;  ///< what the SSH server shows, by its absolute paths
    TempTree ftpFiles;   ///< the FTP server's root
    std::unique_ptr<SshdProcess> sshd;
    std::unique_ptr<FtpServerProcess> ftp;
};

} // namespace

TEST_F(SftpCopy, EveryKindOfCopyIsByteForByte)
{
    // 3 << 20 is 3,145,728 bytes and 700001 is deliberately not a round size; the tree also holds
    // a hidden file, a non-ASCII name and an empty file three levels deep.
    local.File("tree/a.bin", RandomBytes(3 << 20, 1));
    local.File("tree/sub/b.bin", RandomBytes(700001, 2));
    local.File("tree/sub/caf\xc3\xa9 \xe2\x82\xac.txt", "euro");
    local.File("tree/.hidden", "h");
    local.File("tree/sub/deeper/empty.txt", "");
    // Each step is checked against this one snapshot, and each step copies what an earlier step
    // landed, so a change made anywhere in the chain shows up from that step on.
    const auto original = Files(local.path("tree"));
    local.Dir("down");
    local.Dir("again");
    sftpFiles.Dir("copy");

    const struct {
        const char* name;
        bool sourceSftp;  // else FTP, or local when the source is local
        bool localSource;
        bool targetSftp;
        bool localTarget;
        std::string from;
        std::string into;
        std::string landed;
    } steps[] = {
        {"local to SFTP", false, true, true, false, local.path("tree"), sftpFiles.path(), sftpFiles.path("tree")},
        {"SFTP to local", true, false, false, true, sftpFiles.path("tree"), local.path("down"), local.path("down/tree")},
        {"SFTP to FTP", true, false, false, false, sftpFiles.path("tree"), "/", ftpFiles.path("tree")},
        {"FTP to SFTP", false, false, true, false, "/tree", sftpFiles.path("copy"), sftpFiles.path("copy/tree")},
        {"within the SFTP server", true, false, true, false, sftpFiles.path("copy/tree"), local.path("again"),
         local.path("again/tree")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Local sides get nullptr, which the TransferJob treats as local files.
        const auto open = [&](bool sftp, bool isLocal) { return isLocal ? nullptr : sftp ? Sftp() : Ftp(); };
        auto source = open(step.sourceSftp, step.localSource);
        auto target = open(step.targetSftp, step.localTarget);
        // Within one server: the SSH server names local's directory too, and a second connection
        // reads while the first writes.
        std::unique_ptr<RemoteConnection> second;
        // The step's flags say local target, but it is replaced by an SFTP connection writing into
        // local's directory through the SSH server's absolute paths.
        if (std::string(step.name) == "within the SFTP server") {
            target = Sftp();
            second = Sftp();
        }
        // The second connection goes to the job as its last argument.
        TransferJob job(source.get(), target.get(), settings, &asking, second.get());
        CopyWalk(job).CopyTree(step.from, step.into);
        EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
        EXPECT_TRUE(Files(step.landed) == original) << "byte for byte";
    }
}

TEST_F(SftpCopy, ACopyCutByCancelIsResumedWithOnlyTheMissingBytes)
{
    // 16 << 20 is 16,777,216 bytes, cut after 5 << 20 = 5,242,880 have been reported.
    const std::string bytes = RandomBytes(16 << 20, 5);
    local.File("from/big.bin", bytes);
    sftpFiles.File("from/big.bin", bytes);
    ftpFiles.File("from/big.bin", bytes);
    local.Dir("to");
    sftpFiles.Dir("to");
    ftpFiles.Dir("to");
    const struct {
        const char* name;
        char source;  // 'l'ocal, 's'ftp, 'f'tp
        char target;
    } cases[] = {{"upload", 'l', 's'}, {"download", 's', 'l'}, {"SFTP to FTP", 's', 'f'}, {"FTP to SFTP", 'f', 's'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto open = [&](char side) { return side == 'l' ? nullptr : side == 's' ? Sftp() : Ftp(); };
        const auto directory = [&](char side, const char* name) {
            // FTP paths are relative to ftpFiles' root, e.g. "/from".
            return side == 'l' ? local.path(name) : side == 's' ? sftpFiles.path(name) : std::string("/") + name;
        };
        const auto landed = [&](const char* name) {
            return (c.target == 'l' ? local : c.target == 's' ? sftpFiles : ftpFiles).path(std::string("to/") + name);
        };
        {
            auto source = open(c.source);
            auto target = open(c.target);
            Cutting cutting;
            TransferJob job(source.get(), target.get(), settings, &cutting);
            cutting.cut = 5 << 20;
            cutting.job = &job;
            CopyWalk(job).CopyFiles(directory(c.source, "from"), {"big.bin"}, directory(c.target, "to"));
            // The copy is cancelled, so nothing counts as copied and the final name must not exist
            // yet.
            EXPECT_EQ(job.filesCopied, 0);
            ASSERT_FALSE(fs::exists(landed("big.bin")));
        }
        // The unfinished copy sits under the target name with ".tidewell-part" added.
        const auto left = fs::file_size(landed("big.bin.tidewell-part"));
        EXPECT_GT(left, 0u);
        auto source = open(c.source);
        auto target = open(c.target);
        Cutting resuming;
        TransferJob job(source.get(), target.get(), settings, &resuming);
        CopyWalk(job).CopyFiles(directory(c.source, "from"), {"big.bin"}, directory(c.target, "to"));
        ASSERT_EQ(resuming.asked.size(), 1u) << "the unfinished copy is found";
        // An SSH server may still be writing what reached it before the cut.
        const std::uint64_t kept = resuming.asked[0].partial.value_or(0);
        // The server may have written more after the cut than was measured, so kept can be larger
        // than left but not smaller.
        EXPECT_GE(kept, left);
        EXPECT_TRUE(ReadFile(landed("big.bin")) == bytes) << "byte for byte";
        EXPECT_FALSE(fs::exists(landed("big.bin.tidewell-part")));
        // e.g. kept = 5,242,880 leaves 16,777,216 − 5,242,880 = 11,534,336 bytes to move.
        EXPECT_EQ(job.bytesCopied, bytes.size() - kept) << "only the missing bytes moved";
        EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
        // Clears the target so the next case starts with no finished file in "to".
        fs::remove(landed("big.bin"));
    }
}

TEST_F(SftpCopy, ATreeCopiedTwiceMergesWithNothingDuplicated)
{
    local.File("tree/a.txt", "a");
    local.File("tree/sub/b.txt", "b");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            // b.txt grows from 1 to 8 bytes, so a size comparison catches it; a.txt keeps its
            // size.
            local.File("tree/sub/b.txt", "bigger b");
            local.File("tree/sub/deep/d.txt", "new");
        }
        auto connection = Sftp();
        TransferJob job(nullptr, connection.get(), settings, &asking);
        // Decided before the copy starts, so conflicts are answered without reaching asking.
        job.DecideAllConflicts(ConflictChoice::OverwriteIfDifferentSize);
        CopyWalk(job).CopyTree(local.path("tree"), sftpFiles.path());
        EXPECT_TRUE(Files(sftpFiles.path("tree")) == Files(local.path("tree")));
        EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
        if (round == 1) {
            // a.txt is skipped because its size is unchanged, b.txt is overwritten and d.txt is
            // new.
            EXPECT_EQ(job.filesCopied, 2) << "the changed file and the new one";
        }
    }
}

TEST_F(SftpCopy, ASessionCutInATreeIsLoggedInAgainAndTheCopyGoesOn)
{
    std::map<std::string, std::string> files;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "tree/f" + std::to_string(i) + ".bin";
        // 24 files of 262,144 bytes each, each seeded with its own index so no two are alike.
        files[name] = RandomBytes(256 * 1024, static_cast<unsigned>(i));
        local.File(name, files[name]);
    }
    sftpFiles.Dir("to");
    // Every session of the server ends once a third of the tree has gone.
    struct Cutter final : public PromptingObserver {
        const SshdProcess* sshd = nullptr;
        void Overall(int filesDone, std::uint64_t) override
        {
            // 8 of 24 files is the third; exchange makes sure the sessions are cut only once.
            if (sshd != nullptr && filesDone >= 8)
                std::exchange(sshd, nullptr)->CutSessions();
        }
    } cutter;
    cutter.sshd = sshd.get();
    auto target = Sftp();
    TransferJob job(nullptr, target.get(), settings, &cutter);
    CopyWalk(job).CopyTree(local.path("tree"), sftpFiles.path("to"));
    // A null pointer shows that Overall reached 8 files, so the cut did happen during the copy.
    EXPECT_EQ(cutter.sshd, nullptr) << "the sessions were cut";
    EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(ReadFile(sftpFiles.path("to/" + name)) == bytes) << name;
}
