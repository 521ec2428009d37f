// Transfer speed next to the peers a user would pick instead, each pair measured in the same
// run against the same server:
//  - download and upload of a 1 GiB file between the local disk and pyftpdlib over loopback,
//    against curl, goal at least 1.0 x curl's throughput (median of 3), with the CPU each
//    spends per GiB;
//  - remote to remote between two loopback servers, goal at least 0.8 x curl's download;
//  - tidewell-cli downloading 1 GiB over TLS from vsftpd (FTPS, session reuse required),
//    against curl --ssl-reqd from the same server, goal at least 0.9 x curl (median of 3);
//  - download and upload of a 1 GiB file over SFTP from a loopback OpenSSH sshd, against
//    OpenSSH's sftp client on the same server (its defaults: 64 requests of 32 KiB in flight),
//    goal at least 0.9 x sftp (median of 3, both with a sync of the downloaded file);
//  - a tree of 2,000 files of 4 KiB in 20 directories, downloaded and uploaded, against
//    lftp's mirror and mirror -R on one connection: on pyftpdlib with MLST and without it, and
//    on vsftpd (LIST only, and fast) where it is installed. The median of several interleaved
//    runs; goal no slower than lftp.
// Our copies force the finished files to disk; curl and lftp do not, so curl's figure is also
// given with a sync of its output, which is the fair one to compare with.
//
//   transfer_bench [--tree-only | --sftp-only] [--runs N]

#include "platform/remote/RemoteConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "core/settings/AppSettings.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"

#include "../tests/support/FtpServerProcess.h"
#include "../tests/support/SshdProcess.h"
#include "../tests/support/TempTree.h"
#include "../tests/support/TestCertificates.h"
#include "../tests/support/VsftpdProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kSize = 1ull << 30;

template <typename Step>
double Time(Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Run(const std::string& command)
{
    return Time([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
}

// CPU seconds (user and system) of this process, or of the programs it has waited for.
double CpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double MBps(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void MakeBigFile(const std::string& path)
{
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::uint64_t done = 0; done < kSize; done += block.size())
        (void)!::write(fd, block.data(), block.size());
    ::fsync(fd);
    ::close(fd);
}

std::unique_ptr<RemoteConnection> Login(std::uint16_t port, const std::string& user, const std::string& password)
{
    return RemoteConnection::Open(RemoteLogin{"127.0.0.1", port, user, password, true}, nullptr, 0);
}

bool Report(const char* what, double ours, double reference, double goal)
{
    const double ratio = ours / reference;
    std::printf("%-40s ours %7.1f MB/s  reference %7.1f MB/s  ratio %.2f  %s\n", what, ours, reference, ratio,
                ratio >= goal ? "ok" : "BELOW GOAL");
    std::fflush(stdout);
    return ratio >= goal;
}

// A server the tree case runs against: its address for the peers, how we log in, and the
// path its tree directory has there.
struct TreeServer {
    std::string name;
    std::string url;
    std::function<std::unique_ptr<RemoteConnection>()> login;
    std::string remote;  // the directory holding "tree" and "up", as the server names it
    std::string local;   // the same directory on this disk
};

// Interleaved runs of the tree both ways, ours next to lftp's; true when ours is no slower.
// Each step starts on a disk with nothing left to write, so that no one pays for the other's
// unwritten files: ours are forced to disk as part of the copy.
bool TreeCase(const TreeServer& server, const TempTree& disk, int runs, const AppSettings& settings)
{
    std::vector<double> lftpDown, oursDown, lftpUp, oursUp;
    const std::string lftp = "lftp -e 'set ftp:passive-mode true; set net:max-retries 1; ";
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove_all(disk.path("down"));
        std::filesystem::remove_all(server.local + "/up");
        disk.Dir("down/lftp");
        disk.Dir("down/ours");
        std::filesystem::create_directories(server.local + "/up/lftp");
        std::filesystem::create_directories(server.local + "/up/ours");
        ::sync();
        lftpDown.push_back(Run(lftp + "mirror " + server.remote + "/tree " + disk.path("down/lftp/tree") + "; quit' " + server.url +
                               " > /dev/null 2>&1"));
        {
            auto connection = server.login();
            TransferJob job(connection.get(), nullptr, settings);
            ::sync();
            oursDown.push_back(Time([&] { CopyWalk(job).CopyTree(server.remote + "/tree", disk.path("down/ours")); }));
            if (!job.report.empty())
                std::fprintf(stderr, "%s\n", job.report.Text().c_str());
        }
        ::sync();
        lftpUp.push_back(Run(lftp + "mirror -R " + disk.path("down/ours/tree") + " " + server.remote + "/up/lftp/tree; quit' " +
                             server.url + " > /dev/null 2>&1"));
        {
            auto connection = server.login();
            TransferJob job(nullptr, connection.get(), settings);
            ::sync();
            oursUp.push_back(Time([&] { CopyWalk(job).CopyTree(disk.path("down/ours/tree"), server.remote + "/up/ours"); }));
            if (!job.report.empty())
                std::fprintf(stderr, "%s\n", job.report.Text().c_str());
        }
    }
    bool ok = true;
    for (const auto& [what, ours, theirs] : {std::tuple{"download", Median(oursDown), Median(lftpDown)},
                                             std::tuple{"upload", Median(oursUp), Median(lftpUp)}}) {
        const double ratio = ours / theirs;
        std::printf("tree of 2,000 x 4 KiB, %-8s %-22s ours %6.2f s  lftp mirror %6.2f s  ratio %.2f  %s\n", what,
                    server.name.c_str(), ours, theirs, ratio, ratio <= 1.0 ? "ok" : "SLOWER");
        ok = ok && ratio <= 1.0;
    }
    std::fflush(stdout);
    return ok;
}

// 1 GiB down and up over SFTP, ours next to OpenSSH's sftp; true when ours reaches 0.9 x.
bool SftpCase(const AppSettings& settings)
{
    if (!SshdProcess::available() || ::access("/usr/bin/sftp", X_OK) != 0) {
        std::printf("sshd or sftp is not installed: the SFTP case is left out\n");
        return true;
    }
    SshdProcess sshd;
    TempTree remote;
    TempTree local;
    MakeBigFile(remote.path("big.bin"));
    MakeBigFile(local.path("big.bin"));
    const std::string sftp = "sftp -q -o BatchMode=yes -o IdentitiesOnly=yes -o UserKnownHostsFile='" + sshd.sshDirectory() +
                             "/known_hosts' -i '" + sshd.sshDirectory() + "/id_ed25519' -P " + std::to_string(sshd.port()) + " -b - " +
                             SshdProcess::User() + "@127.0.0.1";
    auto connection = RemoteConnection::Open(sshd.login(), nullptr, 0);
    std::printf("SFTP: %s\n", connection->encryption().c_str());
    std::vector<double> theirsDown, oursDown, theirsUp, oursUp;
    for (int run = 0; run < 3; ++run) {
        ::sync();
        theirsDown.push_back(Run("echo 'get " + remote.path("big.bin") + " " + local.path("theirs.bin") + "' | " + sftp + " > /dev/null") +
                             Run("sync -f '" + local.path("theirs.bin") + "'"));
        std::filesystem::remove(local.path("theirs.bin"));
        ::sync();
        {
            TransferJob job(connection.get(), nullptr, settings);
            oursDown.push_back(Time([&] { job.DownloadFile(remote.path("big.bin"), local.path("down.bin")); }));
        }
        if (std::filesystem::file_size(local.path("down.bin")) != kSize)
            std::fprintf(stderr, "the SFTP download is incomplete\n");
        std::filesystem::remove(local.path("down.bin"));

        ::sync();
        theirsUp.push_back(Run("echo 'put " + local.path("big.bin") + " " + remote.path("theirs.bin") + "' | " + sftp + " > /dev/null"));
        std::filesystem::remove(remote.path("theirs.bin"));
        ::sync();
        {
            TransferJob job(nullptr, connection.get(), settings);
            oursUp.push_back(Time([&] { job.UploadFile(local.path("big.bin"), remote.path("up.bin")); }));
        }
        if (std::filesystem::file_size(remote.path("up.bin")) != kSize)
            std::fprintf(stderr, "the SFTP upload is incomplete\n");
        std::filesystem::remove(remote.path("up.bin"));
    }
    bool ok = Report("SFTP download 1 GiB (vs sftp + sync)", MBps(kSize, Median(oursDown)), MBps(kSize, Median(theirsDown)), 0.9);
    ok = Report("SFTP upload 1 GiB (vs sftp)", MBps(kSize, Median(oursUp)), MBps(kSize, Median(theirsUp)), 0.9) && ok;
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    bool treeOnly = false;
    bool sftpOnly = false;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--tree-only")
            treeOnly = true;
        else if (std::string(argv[i]) == "--sftp-only")
            sftpOnly = true;
        else if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    ScriptedPrompt prompt;
    ScopedPrompt installed(prompt);
    AppSettings settings;
    bool ok = true;
    if (sftpOnly)
        return SftpCase(settings) ? 0 : 1;

    TempTree local;
    TempTree one;
    TempTree two;
    FtpServerProcess serverOne(one.path());
    FtpServerProcess serverTwo(two.path());
    const std::string urlOne = "ftp://tester:secret@127.0.0.1:" + std::to_string(serverOne.port());
    const std::string urlTwo = "ftp://tester:secret@127.0.0.1:" + std::to_string(serverTwo.port());

    if (!treeOnly) {
        ok = SftpCase(settings) && ok;
        MakeBigFile(one.path("big.bin"));
        MakeBigFile(local.path("big.bin"));
        auto connectionOne = Login(serverOne.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword);
        auto connectionTwo = Login(serverTwo.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword);
        const double gib = static_cast<double>(kSize) / (1 << 30);

        // Download and upload, three interleaved runs each: one run of each varies by half on
        // a busy disk.
        constexpr int kLargeRuns = 3;
        std::vector<double> curlDown, curlDownSynced, oursDown, curlUp, oursUp;
        double curlDownCpu = 0, oursDownCpu = 0, curlUpCpu = 0, oursUpCpu = 0;
        for (int run = 0; run < kLargeRuns; ++run) {
            ::sync();
            double cpu = CpuSeconds(RUSAGE_CHILDREN);
            curlDown.push_back(Run("curl -s -o '" + local.path("curl.bin") + "' " + urlOne + "/big.bin"));
            curlDownCpu += CpuSeconds(RUSAGE_CHILDREN) - cpu;
            curlDownSynced.push_back(curlDown.back() + Run("sync -f '" + local.path("curl.bin") + "'"));
            std::filesystem::remove(local.path("curl.bin"));
            ::sync();
            cpu = CpuSeconds(RUSAGE_SELF);
            {
                TransferJob job(connectionOne.get(), nullptr, settings);
                oursDown.push_back(Time([&] { job.DownloadFile("/big.bin", local.path("down.bin")); }));
            }
            oursDownCpu += CpuSeconds(RUSAGE_SELF) - cpu;
            std::filesystem::remove(local.path("down.bin"));

            cpu = CpuSeconds(RUSAGE_CHILDREN);
            curlUp.push_back(Run("curl -s -T '" + local.path("big.bin") + "' " + urlTwo + "/curl-up.bin"));
            curlUpCpu += CpuSeconds(RUSAGE_CHILDREN) - cpu;
            std::filesystem::remove(two.path("curl-up.bin"));
            cpu = CpuSeconds(RUSAGE_SELF);
            {
                TransferJob job(nullptr, connectionTwo.get(), settings);
                oursUp.push_back(Time([&] { job.UploadFile(local.path("big.bin"), "/up.bin"); }));
            }
            oursUpCpu += CpuSeconds(RUSAGE_SELF) - cpu;
            std::filesystem::remove(two.path("up.bin"));
        }
        std::printf("curl download without a sync: %.1f MB/s\n", MBps(kSize, Median(curlDown)));
        ok = Report("download 1 GiB (vs curl + sync)", MBps(kSize, Median(oursDown)), MBps(kSize, Median(curlDownSynced)), 1.0) &&
             ok;
        std::printf("  CPU per GiB: ours %.2f s, curl %.2f s\n", oursDownCpu / kLargeRuns / gib, curlDownCpu / kLargeRuns / gib);
        ok = Report("upload 1 GiB (vs curl)", MBps(kSize, Median(oursUp)), MBps(kSize, Median(curlUp)), 1.0) && ok;
        std::printf("  CPU per GiB: ours %.2f s, curl %.2f s\n", oursUpCpu / kLargeRuns / gib, curlUpCpu / kLargeRuns / gib);

        // Remote to remote, against curl's download from the source server into a file (the
        // same download as above); its download into nothing is shown too.
        const double curlToNull = Run("curl -s -o /dev/null " + urlOne + "/big.bin");
        std::printf("curl download into /dev/null: %.1f MB/s\n", MBps(kSize, curlToNull));
        double oursRemote = 0;
        {
            TransferJob job(connectionOne.get(), connectionTwo.get(), settings);
            oursRemote = Time([&] { job.CopyRemoteFile("/big.bin", "/copy.bin"); });
        }
        ok = Report("remote to remote 1 GiB (vs curl down)", MBps(kSize, oursRemote), MBps(kSize, Median(curlDown)), 0.8) && ok;
        std::filesystem::remove(two.path("copy.bin"));
        std::filesystem::remove(local.path("big.bin"));

        // Over TLS, through the command line, from a server that wants its sessions resumed.
        if (VsftpdProcess::available()) {
            const TestCertificates& certificates = TestCertificates::Get();
            std::filesystem::permissions(one.path(), std::filesystem::perms::all);
            VsftpdProcess secure(certificates.Vsftpd("good.pem", false));
            const std::string server = "anonymous:x@127.0.0.1:" + std::to_string(secure.port());
            const std::string source = server + one.path("big.bin");  // an absolute path for us
            const std::string curlSource = server + "/%2F" + one.path("big.bin").substr(1);  // and for curl
            local.Dir("tls");
            std::vector<double> curlTls, oursTls;
            for (int run = 0; run < 3; ++run) {
                ::sync();
                curlTls.push_back(Run("curl -s --ssl-reqd --cacert '" + certificates.path("ca.pem") + "' -o '" +
                                      local.path("tls/curl.bin") + "' ftp://" + curlSource) +
                                  Run("sync -f '" + local.path("tls/curl.bin") + "'"));
                std::filesystem::remove(local.path("tls/curl.bin"));
                ::sync();
                oursTls.push_back(Run(std::string(TIDEWELL_CLI) + " cp ftpes://" + source + " '" + local.path("tls") +
                                      "' > /dev/null"));
                if (std::filesystem::file_size(local.path("tls/big.bin")) != kSize)
                    std::fprintf(stderr, "the TLS download is incomplete\n");
                std::filesystem::remove(local.path("tls/big.bin"));
            }
            ok = Report("TLS download 1 GiB, tidewell-cli (vs curl --ssl-reqd + sync)", MBps(kSize, Median(oursTls)),
                        MBps(kSize, Median(curlTls)), 0.9) &&
                 ok;
        } else {
            std::printf("vsftpd is not installed: the TLS download is left out\n");
        }
        std::filesystem::remove(one.path("big.bin"));
    }

    // A tree of small files, on each server.
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 100; ++f)
            one.File("tree/dir" + std::to_string(d) + "/file" + std::to_string(f) + ".dat", std::string(4096, 'x'));
    }
    FtpServerProcess listOnly(one.path(), {"--no-mlsd"});
    const auto pyftpdlib = [&](std::uint16_t port) {
        return [port] { return Login(port, FtpServerProcess::kUser, FtpServerProcess::kPassword); };
    };
    ok = TreeCase({"pyftpdlib (MLST)", urlOne, pyftpdlib(serverOne.port()), "", one.path()}, local, runs, settings) && ok;
    ok = TreeCase({"pyftpdlib (LIST only)", "ftp://tester:secret@127.0.0.1:" + std::to_string(listOnly.port()),
                   pyftpdlib(listOnly.port()), "", one.path()},
                  local, runs, settings) &&
         ok;
    if (VsftpdProcess::available()) {
        std::filesystem::permissions(one.path(), std::filesystem::perms::all);
        VsftpdProcess vsftpd;
        const std::uint16_t port = vsftpd.port();
        ok = TreeCase({"vsftpd (LIST only)", "ftp://anonymous:x@127.0.0.1:" + std::to_string(port),
                       [port] { return Login(port, "anonymous", "bench@example.com"); }, one.path(), one.path()},
                      local, runs, settings) &&
             ok;
    } else {
        std::printf("vsftpd is not installed: its tree case is left out\n");
    }
    std::printf("messages shown: %zu\n", prompt.shown().size());
    return ok ? 0 : 1;
}
