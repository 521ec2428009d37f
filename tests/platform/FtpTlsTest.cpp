// FTP over TLS against real servers: vsftpd, which refuses data connections that do not resume
// the control connection's TLS session, and pyftpdlib's TLS handler; certificates the system
// trusts and ones it does not.

#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpFile.h"
#include "platform/ftp/FtpFileFind.h"

#include "../support/FtpServerProcess.h"
#include "../support/RandomBytes.h"
#include "../support/TempTree.h"
#include "../support/TestCertificates.h"
#include "../support/VsftpdProcess.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <random>

namespace {

// Writes in 100000-byte chunks, the last one cut to what is left: the 3 MiB + 17 byte payload
// (3145745 bytes) takes 31 full writes and one of 45745. An empty string opens and closes the file
// without any write.
void Upload(FtpConnection& connection, const std::string& path, const std::string& bytes)
{
    auto file = FtpFile::Open(connection, path, FtpFile::Access::Write, true);
    for (std::size_t at = 0; at < bytes.size(); at += 100000)
        file->Write(bytes.data() + at, std::min<std::size_t>(100000, bytes.size() - at));
    file->Close(true);
}

// Reads 64 KiB blocks until Read returns 0 and appends only the n bytes each call reports, so a
// short final block adds no stale bytes. An empty file gives an empty string.
std::string Download(FtpConnection& connection, const std::string& path)
{
    auto file = FtpFile::Open(connection, path, FtpFile::Access::Read, true);
    std::string bytes;
    char block[65536];
    while (const std::size_t n = file->Read(block, sizeof block))
        bytes.append(block, n);
    file->Close(true);
    return bytes;
}

// A failed FindFile is recorded as a test failure but does not stop the function. The names come
// back sorted, so callers can compare against a fixed vector whatever order the server lists in.
std::vector<std::string> Names(FtpConnection& connection, const std::string& path)
{
    std::vector<std::string> names;
    RetryingFtpFind finder(connection);
    EXPECT_TRUE(finder.FindFile(path)) << connection.LastError();
    FoundFile entry;
    while (finder.FindNextFile(entry))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Logs in to a server on the loopback address as anonymous with an empty password; passive
// defaults to true, so only the active-mode rounds pass false.
RemoteLogin Anonymous(std::uint16_t port, FtpSecurity security, bool passive = true)
{
    RemoteLogin login{"127.0.0.1", port, "anonymous", "", passive};
    login.security = security;
    return login;
}

// Same as Anonymous but with the account and password that FtpServerProcess defines for its
// pyftpdlib server.
RemoteLogin Tester(std::uint16_t port, FtpSecurity security, bool passive = true)
{
    RemoteLogin login{"127.0.0.1", port, FtpServerProcess::kUser, FtpServerProcess::kPassword, passive};
    login.security = security;
    return login;
}

// The skip applies to every test in this suite, including the ones that only start pyftpdlib;
// after a skip, certificates stays null. files is a fresh TempTree for each test.
class Tls : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VsftpdProcess::available())
            GTEST_SKIP() << "vsftpd is not installed";
        certificates = &TestCertificates::Get();
    }

    const TestCertificates* certificates = nullptr;
    TempTree files;
};

} // namespace

TEST_F(Tls, VsftpdRequiringSessionReuseListsAndMovesFilesExplicitAndImplicitPassiveAndActive)
{
    // The size is not a multiple of the 100000-byte write chunk or the 64 KiB read block, so both
    // transfers end on a partial block. The same bytes are reused in all four rounds.
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 17, 7);
    for (const bool implicit : {false, true}) {
        // Implicit and explicit TLS need differently configured servers, so each mode gets its own
        // vsftpd, shared by its passive and active rounds.
        VsftpdProcess server(certificates->Vsftpd("good.pem", implicit));
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(implicit ? "implicit" : "explicit") + (passive ? ", passive" : ", active"));
            std::vector<std::string> log;
            auto connection = FtpConnection::Open(
                Anonymous(server.port(), implicit ? FtpSecurity::ImplicitTls : FtpSecurity::RequireExplicitTls, passive),
                [&log](std::uint32_t, int code, const std::string& info) {
                    // Only StatusSecured messages are kept, so the assertion below checks that the
                    // connection reported being secured exactly once and named the certificate's
                    // SHA-256 fingerprint.
                    if (code == StatusSecured)
                        log.push_back(info);
                },
                0);
            // rfind with position 0 is a prefix test: it passes for any encryption string starting
            // with "TLS 1.".
            EXPECT_EQ(connection->encryption().rfind("TLS 1.", 0), 0u) << connection->encryption();
            EXPECT_TRUE(connection->protectsData());
            EXPECT_TRUE(connection->certificate().problem.empty()) << connection->certificate().problem;
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find(connection->certificate().sha256), std::string::npos) << log[0];

            // Each round uses its own name, for example "ep.bin" for explicit passive or "ia.bin"
            // for implicit active. The file is removed at the end of the round, so the listing
            // only ever shows the current one.
            const std::string name = std::string(implicit ? "i" : "e") + (passive ? "p" : "a") + ".bin";
            Upload(*connection, files.path(name), bytes);
            EXPECT_EQ(Download(*connection, files.path(name)), bytes);
            EXPECT_EQ(Names(*connection, files.path() + "/"), std::vector<std::string>{name}) << "a listing is a data connection too";
            std::filesystem::remove(files.path(name));
        }
    }
}

// TlsIfAvailable against a server that offers TLS must end up encrypted. Downloads are compared
// with a fresh RandomBytes call with the same size and seed, which relies on those arguments
// always giving the same bytes.
TEST_F(Tls, PyftpdlibWithTlsInBothModes)
{
    files.File("in.bin", RandomBytes(200000, 3));
    FtpServerProcess server(files.path(), {"--tls", certificates->path("good.pem")});
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        auto connection = FtpConnection::Open(Tester(server.port(), FtpSecurity::TlsIfAvailable, passive), nullptr, 0);
        EXPECT_FALSE(connection->encryption().empty()) << "a server that offers TLS gets TLS";
        EXPECT_EQ(Download(*connection, "/in.bin"), RandomBytes(200000, 3));
        Upload(*connection, "/up.bin", RandomBytes(123457, 4));
        EXPECT_EQ(Download(*connection, "/up.bin"), RandomBytes(123457, 4));
    }
}

// One plain pyftpdlib server serves all three logins: optional TLS falls back to plain with one
// exact warning, required explicit TLS is refused with a message, and implicit TLS fails outright.
TEST_F(Tls, APlainServerIsUsedWhenTlsIsOptionalAndRefusedWhenRequired)
{
    FtpServerProcess server(files.path());
    std::vector<std::string> warnings;
    auto connection = FtpConnection::Open(Tester(server.port(), FtpSecurity::TlsIfAvailable),
                                          [&warnings](std::uint32_t, int code, const std::string& info) {
                                              if (code == StatusNotSecured)
                                                  warnings.push_back(info);
                                          },
                                          0);
    EXPECT_TRUE(connection->encryption().empty());
    EXPECT_EQ(warnings, std::vector<std::string>{"127.0.0.1 does not offer FTP over TLS: logging in without encryption."});
    EXPECT_TRUE(Names(*connection, "/").empty());

    // try/catch rather than EXPECT_THROW, so the refusal message can be checked as well as the
    // exception type.
    try {
        FtpConnection::Open(Tester(server.port(), FtpSecurity::RequireExplicitTls), nullptr, 0);
        ADD_FAILURE() << "a plain server was taken though TLS is required";
    } catch (const RemoteError& e) {
        EXPECT_NE(std::string(e.what()).find("does not offer FTP over TLS"), std::string::npos) << e.what();
    }
    EXPECT_THROW(FtpConnection::Open(Tester(server.port(), FtpSecurity::ImplicitTls), nullptr, 0), RemoteError)
        << "a plain greeting is no TLS handshake";
}

TEST_F(Tls, CertificatesTheSystemDoesNotTrustAreAskedAboutAndRefusedUnlessAccepted)
{
    // Each certificate file is paired with the problem text the check callback must see; the
    // messages are compared exactly.
    const struct {
        const char* file;
        const char* problem;  // empty: trusted without asking
    } cases[] = {
        {"good.pem", ""},
        {"self.pem", "self-signed certificate"},
        {"wrong-name.pem", "IP address mismatch"},
        {"expired.pem", "certificate has expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // One server per certificate, tried twice: once with the callback refusing and once with
        // it accepting.
        FtpServerProcess server(files.path(), {"--tls", certificates->path(c.file)});
        for (const bool accept : {false, true}) {
            std::vector<FtpCertificate> asked;
            RemoteLogin login = Tester(server.port(), FtpSecurity::TlsIfAvailable);
            // The callback records every certificate it is shown and answers with this round's
            // accept flag, so the test can check how often it was called and what it saw.
            login.checkCertificate = [&asked, accept](const FtpCertificate& certificate) {
                asked.push_back(certificate);
                return accept;
            };
            std::unique_ptr<FtpConnection> connection;
            std::string error;
            try {
                connection = FtpConnection::Open(login, nullptr, 0);
            } catch (const RemoteError& e) {
                error = e.what();
            }
            // A trusted certificate must never reach the callback, and the connection must open
            // whether the callback would have refused or accepted.
            if (*c.problem == '\0') {
                EXPECT_TRUE(asked.empty());
                EXPECT_TRUE(connection);
                continue;
            }
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].problem, c.problem);
            // 95 characters is 32 bytes as 64 hex digits plus 31 colons between them.
            EXPECT_EQ(asked[0].sha256.size(), 95u) << "32 bytes in hex, with colons";
            EXPECT_NE(asked[0].subject.find("O=Tidewell tests"), std::string::npos) << asked[0].subject;
            EXPECT_FALSE(asked[0].validUntil.empty());
            if (accept) {
                EXPECT_TRUE(connection) << error;
            } else {
                EXPECT_FALSE(connection);
                // A refused connection throws RemoteError, so the connection stays null and the
                // caught message must contain the fingerprint shown to the callback.
                EXPECT_NE(error.find(asked[0].sha256), std::string::npos) << "the refusal names the fingerprint: " << error;
            }
        }
    }
}

TEST_F(Tls, ACancelMidFileEndsAtOnceAndTheConnectionGoesOn)
{
    files.File("big.bin", RandomBytes(64 * 1024 * 1024, 5));
    VsftpdProcess vsftpd(certificates->Vsftpd("good.pem", false));
    FtpServerProcess pyftpdlib(files.path(), {"--tls", certificates->path("good.pem")});
    // Each server with the paths it gives: vsftpd this machine's, pyftpdlib its root's.
    const struct {
        const char* name;
        RemoteLogin login;
        std::string directory;
    } servers[] = {
        {"vsftpd", Anonymous(vsftpd.port(), FtpSecurity::RequireExplicitTls), files.path()},
        {"pyftpdlib", Tester(pyftpdlib.port(), FtpSecurity::RequireExplicitTls), ""},
    };
    for (const auto& server : servers) {
        for (const bool download : {true, false}) {
            SCOPED_TRACE(std::string(server.name) + (download ? ", download" : ", upload"));
            auto connection = FtpConnection::Open(server.login, nullptr, 0);
            bool stop = false;
            // The hook returns false once stop is set, which this test expects to surface as
            // RemoteCancelled from Read or Write.
            connection->SetWaitHook([&stop] { return !stop; });
            auto file = FtpFile::Open(*connection, server.directory + (download ? "/big.bin" : "/up.bin"),
                                      download ? FtpFile::Access::Read : FtpFile::Access::Write, true);
            std::vector<char> block(1 << 20);
            std::size_t moved = 0;
            const auto started = std::chrono::steady_clock::now();
            bool cancelled = false;
            try {
                // n starts at 1 only to enter the loop. The loop ends at end of file (Read returns
                // 0) or after the full 64 MiB, and uploads always count a whole block. Both exits
                // leave cancelled false, which fails the test.
                for (std::size_t n = 1; n > 0 && moved < 64 * 1024 * 1024; moved += n) {
                    n = block.size();
                    if (download)
                        n = file->Read(block.data(), block.size());
                    else
                        file->Write(block.data(), block.size());
                    // stop is first set in the sixth pass, when moved is 5 MiB, so a cancel that
                    // works leaves most of the 64 MiB unsent.
                    if (!stop && moved > 4 * 1024 * 1024) {
                        stop = true;
                        // The hook runs at most every 50 ms: on a fast loopback the rest of the
                        // file could pass before its next turn.
                        std::this_thread::sleep_for(std::chrono::milliseconds(60));
                    }
                }
            } catch (const RemoteCancelled&) {
                cancelled = true;
            }
            EXPECT_TRUE(cancelled);
            // Close(false) on the cancelled file, where the transfers that completed use
            // Close(true).
            file->Close(false);
            file.reset();
            // Measured from before the transfer started, so a cancel that waited for the whole 64
            // MiB to finish would exceed the limit.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
            // stop is cleared first, or the wait hook would cancel the listing as well.
            stop = false;
            EXPECT_FALSE(Names(*connection, server.directory + "/").empty()) << "the connection is in step after the cancel";
        }
    }
}

TEST_F(Tls, DataConnectionsResumeTheSessionOnTls12AndTls13AndPastACancelledUpload)
{
    files.File("small.bin", "data");
    VsftpdProcess vsftpd(certificates->Vsftpd("good.pem", false));
    // The "--tls12" option is passed to this pyftpdlib server, and the block below asserts that
    // the session it negotiates is TLS 1.2.
    FtpServerProcess tls12(files.path(), {"--tls", certificates->path("good.pem"), "--tls12"});
    {
        SCOPED_TRACE("TLS 1.2: one session, resumed again and again");
        auto connection = FtpConnection::Open(Tester(tls12.port(), FtpSecurity::RequireExplicitTls), nullptr, 0);
        EXPECT_EQ(connection->encryption().rfind("TLS 1.2", 0), 0u) << connection->encryption();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Download(*connection, "/small.bin"), "data");
        // Each of the three downloads opened a data connection, and every one must have resumed
        // the control connection's session.
        EXPECT_EQ(connection->resumedDataConnections(), 3);
    }
    {
        SCOPED_TRACE("TLS 1.3 tickets, each good once, and an upload cancelled at once");
        auto connection = FtpConnection::Open(Anonymous(vsftpd.port(), FtpSecurity::RequireExplicitTls), nullptr, 0);
        EXPECT_EQ(Download(*connection, files.path("small.bin")), "data");
        // Opens an upload and closes it at once with Close(false). The expected count of 5 below
        // (1 download, this upload, 3 downloads) shows that this data connection must resume too,
        // and so must each download after it.
        FtpFile::Open(*connection, files.path("cut.bin"), FtpFile::Access::Write, true)->Close(false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Download(*connection, files.path("small.bin")), "data");
        EXPECT_EQ(connection->resumedDataConnections(), 5);
    }
}
