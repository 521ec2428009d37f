// Whole programs against whole programs: each case runs tidewell-cli, start and login
// included, next to the peers a user would run instead, on the same loopback server, the runs
// interleaved; it prints the medians and our time over the peer's (below 1 is faster).
//  - an SFTP tree of 500 files of 4 KiB in 5 folders, upload and download, against OpenSSH's
//    `sftp -r` and lftp's mirror over sftp;
//  - a 256 MiB upload over explicit TLS to vsftpd, against lftp's put and curl -T --ssl-reqd;
//  - 256 MiB from one vsftpd to another, against lftp with ftp:use-fxp;
//  - folders of 2,000 and 20,000 files of 100 bytes (or --wide N) downloaded from vsftpd,
//    against lftp's mirror: the cost per file must not grow with the folder.
// Our copies force the finished files to disk, the peers' are synced after them.
//
//   cli_bench [--runs N] [--wide N] [--fxp-only]

#include "../tests/support/SshdProcess.h"
#include "../tests/support/TempTree.h"
#include "../tests/support/TestCertificates.h"
#include "../tests/support/VsftpdProcess.h"
#include "PeerRuns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

bool SftpTrees(int runs)
{
    if (!SshdProcess::available()) {
        std::printf("sshd is not installed: the SFTP tree cases are left out\n");
        return true;
    }
    SshdProcess sshd;
    TempTree disk;
    MakeTree(disk, "tree", 5, 100, 4096);
    // Our command line finds the key and the known host where a user keeps them.
    disk.Dir("home/.ssh");
    std::filesystem::copy_file(sshd.sshDirectory() + "/id_ed25519", disk.path("home/.ssh/id_ed25519"));
    std::filesystem::copy_file(sshd.sshDirectory() + "/known_hosts", disk.path("home/.ssh/known_hosts"));
    const std::string home = "HOME=" + Quoted(disk.path("home")) + " ";
    const std::string port = std::to_string(sshd.port());
    const std::string ssh = "-o BatchMode=yes -o IdentitiesOnly=yes -o UserKnownHostsFile=" + Quoted(sshd.sshDirectory() + "/known_hosts") +
                            " -i " + Quoted(sshd.sshDirectory() + "/id_ed25519");
    const std::string sftp = "sftp -q " + ssh + " -P " + port + " -b - " + SshdProcess::User() + "@127.0.0.1";
    const std::string lftp = "lftp -e \"set sftp:connect-program 'ssh -a -x " + ssh + "'; set net:max-retries 1; ";
    const std::string lftpAt = "; quit\" sftp://" + SshdProcess::User() + ":@127.0.0.1:" + port;
    const std::string at = "sftp://127.0.0.1:" + port;
    const std::string cli = std::string(TIDEWELL_CLI);

    const auto fresh = [&](const std::string& dir) {
        std::filesystem::remove_all(disk.path(dir));
        disk.Dir(dir);
    };
    bool ok = Compare("SFTP tree upload, 500 x 4 KiB", runs,
                      {{"ours", home + cli + " cp -r " + Quoted(disk.path("tree")) + " " + at + disk.path("up/ours")},
                       {"sftp -r", "echo 'put -r " + disk.path("tree") + " " + disk.path("up/sftp") + "' | " + sftp},
                       {"lftp", lftp + "mirror -R " + disk.path("tree") + " " + disk.path("up/lftp/tree") + lftpAt}},
                      [&](const std::string& who) {
                          fresh("up/" + std::string(who == "ours" ? "ours" : who == "lftp" ? "lftp" : "sftp"));
                          if (who == "sftp -r")
                              std::filesystem::remove(disk.path("up/sftp"));  // sftp's put -r makes the folder itself
                      });
    ok = Compare("SFTP tree download, 500 x 4 KiB", runs,
                 {{"ours", home + cli + " cp -r " + at + disk.path("tree") + " " + Quoted(disk.path("down/ours"))},
                  {"sftp -r", "echo 'get -r " + disk.path("tree") + " " + disk.path("down/sftp") + "' | " + sftp},
                  {"lftp", lftp + "mirror " + disk.path("tree") + " " + disk.path("down/lftp/tree") + lftpAt}},
                 [&](const std::string& who) {
                     fresh("down/" + std::string(who == "ours" ? "ours" : who == "lftp" ? "lftp" : "sftp"));
                     if (who == "sftp -r")
                         std::filesystem::remove(disk.path("down/sftp"));
                 }) &&
         ok;
    return ok;
}

bool TlsUpload(int runs)
{
    if (!VsftpdProcess::available()) {
        std::printf("vsftpd is not installed: the TLS upload is left out\n");
        return true;
    }
    const TestCertificates& certificates = TestCertificates::Get();
    TempTree disk;
    disk.Dir("server");
    std::filesystem::permissions(disk.path("server"), std::filesystem::perms::all);
    MakeLargeFile(disk.path("big.bin"));
    VsftpdProcess secure(certificates.Vsftpd("good.pem", false));
    const std::string server = "anonymous:x@127.0.0.1:" + std::to_string(secure.port());
    const std::string target = disk.path("server");
    const std::string ca = Quoted(certificates.path("ca.pem"));
    return Compare("TLS upload 256 MiB", runs,
                   {{"ours", std::string(TIDEWELL_CLI) + " cp " + Quoted(disk.path("big.bin")) + " ftpes://" + server + target + "/"},
                    {"lftp put", "lftp -e 'set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file " + ca +
                                     "; put " + disk.path("big.bin") + " -o " + target + "/lftp.bin; quit' ftp://" + server},
                    {"curl -T", "curl -s --ssl-reqd --cacert " + ca + " -T " + Quoted(disk.path("big.bin")) + " ftp://" + server + "/%2F" +
                                    target.substr(1) + "/curl.bin"}},
                   [&](const std::string&) {
                       for (const char* name : {"big.bin", "lftp.bin", "curl.bin"})
                           std::filesystem::remove(disk.path(std::string("server/") + name));
                   });
}

bool WideFolder(int runs, int files)
{
    if (!VsftpdProcess::available()) {
        std::printf("vsftpd is not installed: the wide folder is left out\n");
        return true;
    }
    TempTree disk;
    MakeTree(disk, "server", 1, files, 100);
    std::filesystem::permissions(disk.path("server"), std::filesystem::perms::all);
    VsftpdProcess vsftpd;
    const std::string url = "ftp://anonymous:x@127.0.0.1:" + std::to_string(vsftpd.port());
    const std::string wide = disk.path("server/d0");
    return Compare("folder of " + std::to_string(files) + " x 100 bytes, download", runs,
                   {{"ours", std::string(TIDEWELL_CLI) + " cp -r " + url + wide + " " + Quoted(disk.path("down/ours"))},
                    {"lftp mirror", "lftp -e 'set ftp:passive-mode true; mirror " + wide + " " + disk.path("down/lftp/d0") + "; quit' " + url}},
                   [&](const std::string& who) {
                       const std::string dir = disk.path(who == "ours" ? "down/ours" : "down/lftp");
                       std::filesystem::remove_all(dir);
                       std::filesystem::create_directories(dir);
                   });
}

bool ServerToServer(int runs)
{
    if (!VsftpdProcess::available()) {
        std::printf("vsftpd is not installed: server to server is left out\n");
        return true;
    }
    TempTree one;
    TempTree two;
    for (const TempTree* tree : {&one, &two})
        std::filesystem::permissions(tree->path(), std::filesystem::perms::all);
    {
        std::ofstream out(one.path("big.bin"), std::ios::binary);
        const std::string block(1 << 20, 'b');
        for (int i = 0; i < 256; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    VsftpdProcess serverOne;
    VsftpdProcess serverTwo;
    const std::string from = "ftp://anonymous:x@127.0.0.1:" + std::to_string(serverOne.port()) + one.path("big.bin");
    const std::string to = "ftp://anonymous:x@127.0.0.1:" + std::to_string(serverTwo.port());
    // lftp reads a URL's path from the login directory: "%2F" makes it absolute.
    const std::string lftpFrom = "ftp://anonymous:x@127.0.0.1:" + std::to_string(serverOne.port()) + "/%2F" + one.path("big.bin").substr(1);
    const std::string lftpTo = to + "/%2F" + two.path("lftp.bin").substr(1);
    return Compare("server to server 256 MiB", runs,
                   {{"ours", std::string(TIDEWELL_CLI) + " cp " + from + " " + to + two.path() + "/"},
                    {"lftp fxp", "lftp -e 'set ftp:use-fxp yes; get " + lftpFrom + " -o " + lftpTo + "; quit'"}},
                   [&](const std::string&) {
                       for (const char* name : {"big.bin", "lftp.bin"})
                           std::filesystem::remove(two.path(name));
                   });
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 3;
    int wide = 20000;
    bool fxpOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--fxp-only")
            fxpOnly = true;
        else if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--wide" && i + 1 < argc)
            wide = std::max(2000, std::atoi(argv[++i]));
    }
    if (fxpOnly)
        return ServerToServer(runs) ? 0 : 1;
    bool ok = SftpTrees(runs);
    ok = TlsUpload(runs) && ok;
    ok = WideFolder(runs, 2000) && ok;
    ok = WideFolder(runs, wide) && ok;
    ok = ServerToServer(runs) && ok;
    return ok ? 0 : 1;
}
