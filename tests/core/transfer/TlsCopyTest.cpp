// Every kind of copy over TLS, byte for byte: up to and down from a vsftpd that wants its TLS
// sessions resumed, and server to server with each side on its own setting.

#include "platform/ftp/FtpConnection.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/TempTree.h"
#include "../../support/TestCertificates.h"
#include "../../support/VsftpdProcess.h"
#include "../../support/PromptingObserver.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

class TlsCopy : public CopyFixture {
protected:
    void SetUp() override
    {
        if (!VsftpdProcess::available())
            GTEST_SKIP() << "vsftpd is not installed";
        certificates = &TestCertificates::Get();
        std::mt19937 random(11);
        for (const char* name : {"tree/a.bin", "tree/sub/b.bin", "tree/sub/deeper/c.bin", "tree/empty.txt"}) {
            std::string bytes(std::string(name) == "tree/empty.txt" ? 0 : 300000 + random() % 100000, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            local.File(name, bytes);
        }
    }

    static std::unique_ptr<FtpConnection> Open(std::uint16_t port, FtpSecurity security, bool passive, bool anonymous)
    {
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
        ASSERT_TRUE(target->encryption().empty());
        TransferJob job(source.get(), target.get(), settings, &asking);
        CopyWalk(job).CopyTree("/tree", "/");
        EXPECT_TRUE(job.report.empty()) << job.report.Text();
        EXPECT_EQ(Files(plainFiles.path("tree")), original);
    }
}
