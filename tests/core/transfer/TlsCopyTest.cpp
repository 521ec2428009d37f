// Every kind of copy over TLS, byte for byte: up to and down from a vsftpd that wants its TLS
// sessions resumed, and server to server with each side on its own setting.

#include "platform/ftp/FtpConnection.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/ParallelCopy.h"
#include "core/transfer/TransferJob.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/TempTree.h"
#include "../../support/TestCertificates.h"
#include "../../support/VsftpdProcess.h"
#include "../../support/PromptingObserver.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>

namespace {

class TlsCopy : public CopyFixture {
protected:
    // Skips without vsftpd. The random generator is seeded with 11, so the three non-empty files
    // get the same sizes on every run, each between 300000 and 399999 bytes.
    void SetUp() override
    {
        if (!VsftpdProcess::available())
            GTEST_SKIP() << "vsftpd is not installed";
        certificates = &TestCertificates::Get();
        std::mt19937 random(11);
        for (const char* name : {"tree/a.bin", "tree/sub/b.bin", "tree/sub/deeper/c.bin", "tree/empty.txt"}) {
            // Only empty.txt gets length 0; the others get 300000 plus random() % 100000.
            std::string bytes(std::string(name) == "tree/empty.txt" ? 0 : 300000 + random() % 100000, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            local.File(name, bytes);
        }
    }

    static std::unique_ptr<FtpConnection> Open(std::uint16_t port, FtpSecurity security, bool passive, bool anonymous)
    {
        // Anonymous logins send an empty password; the others use the FTP server process's user.
        RemoteLogin login{"127.0.0.1", port, anonymous ? "anonymous" : FtpServerProcess::kUser,
                       anonymous ? "" : FtpServerProcess::kPassword, passive};
        login.security = security;
        return FtpConnection::Open(login, nullptr, 0);
    }

    const TestCertificates* certificates = nullptr;
};

} // namespace

TEST_F(TlsCopy, UpDownAndServerToServerEachWithItsOwnSetting)
{
    const auto original = Files(local.path("tree"));
    TempTree vsftpdFiles;
    TempTree tlsFiles;
    TempTree plainFiles;
    // The bool passed to Vsftpd picks implicit TLS; vsftpdFiles' absolute path names the same
    // directory on both vsftpd processes, so the second block reads what the first one wrote.
    VsftpdProcess explicitServer(certificates->Vsftpd("good.pem", false));
    VsftpdProcess implicitServer(certificates->Vsftpd("good.pem", true));
    FtpServerProcess tlsServer(tlsFiles.path(), {"--tls", certificates->path("good.pem")});
    FtpServerProcess plainServer(plainFiles.path());

    {
        SCOPED_TRACE("up to explicit TLS, passive");
        auto target = Open(explicitServer.port(), FtpSecurity::RequireExplicitTls, true, true);
        TransferJob job(nullptr, target.get(), settings, &asking);
        CopyWalk(job).CopyTree(local.path("tree"), vsftpdFiles.path());
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        EXPECT_EQ(Files(vsftpdFiles.path("tree")), original);
    }
    {
        SCOPED_TRACE("down from implicit TLS, active");
        auto source = Open(implicitServer.port(), FtpSecurity::ImplicitTls, false, true);
        local.Dir("down");
        TransferJob job(source.get(), nullptr, settings, &asking);
        CopyWalk(job).CopyTree(vsftpdFiles.path("tree"), local.path("down"));
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        EXPECT_EQ(Files(local.path("down/tree")), original);
    }
    {
        SCOPED_TRACE("explicit TLS to pyftpdlib's TLS, active");
        auto source = Open(explicitServer.port(), FtpSecurity::RequireExplicitTls, true, true);
        // The source is passive and the target active, so each side keeps its own setting in one
        // job.
        auto target = Open(tlsServer.port(), FtpSecurity::TlsIfAvailable, false, false);
        TransferJob job(source.get(), target.get(), settings, &asking);
        CopyWalk(job).CopyTree(vsftpdFiles.path("tree"), "/");
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        EXPECT_EQ(Files(tlsFiles.path("tree")), original);
    }
    {
        SCOPED_TRACE("TLS to a plain server");
        auto source = Open(tlsServer.port(), FtpSecurity::RequireExplicitTls, true, false);
        auto target = Open(plainServer.port(), FtpSecurity::TlsIfAvailable, true, false);
        // TlsIfAvailable against a plain server leaves encryption() empty, which confirms this
        // target really is unencrypted.
        ASSERT_TRUE(target->encryption().empty());
        TransferJob job(source.get(), target.get(), settings, &asking);
        CopyWalk(job).CopyTree("/tree", "/");
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        EXPECT_EQ(Files(plainFiles.path("tree")), original);
    }
}

// A copy's lanes log in with the lead's login: their TLS handshakes resume its sessions where
// there is one to take, and their data connections still resume their own control
// connection's, as vsftpd requires.
TEST_F(TlsCopy, LanesResumeTheSessionOfTheLoginTheyShare)
{
    for (int i = 0; i < 24; ++i)
        local.File("many/f" + std::to_string(i), std::string(1000 + i, static_cast<char>('a' + i % 26)));
    const auto original = Files(local.path("many"));
    TempTree served;
    VsftpdProcess server(certificates->Vsftpd("good.pem", false));
    auto target = Open(server.port(), FtpSecurity::RequireExplicitTls, true, true);
    std::mutex mutex;
    std::vector<std::string> secured;
    // Lanes report from their own threads, hence the mutex; only contexts above the 100 given to
    // ParallelCopy are collected.
    const StatusCallback status = [&](std::uint32_t context, int code, const std::string& info) {
        std::lock_guard lock(mutex);
        if (code == StatusSecured && context > 100)
            secured.push_back(info);
    };
    {
        // Up to 4 lanes; lanesUsed() > 1 below makes sure more than one login actually took part.
        ParallelCopy copy(nullptr, target.get(), nullptr, settings, asking, 4, status, 100);
        EXPECT_TRUE(copy.CopyTree(local.path("many"), served.path()));
        EXPECT_TRUE(copy.report().empty()) << copy.report().Text();
        EXPECT_GT(copy.lanesUsed(), 1);
    }
    EXPECT_TRUE(Files(served.path("many")) == original);
    // A TLS 1.3 ticket serves one resumption, and the lead hands one on: lanes logging in at
    // once take what there is and the rest shake hands in full.
    ASSERT_FALSE(secured.empty());
    // At least one resumption, not all of them, since a lane that finds no ticket left shakes
    // hands in full.
    EXPECT_GE(std::count_if(secured.begin(), secured.end(), [](const std::string& info) { return info.find("session resumed") != std::string::npos; }), 1);
}
