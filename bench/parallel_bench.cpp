// Many small files over a link with distance: every program reaches vsftpd through a proxy of
// our own (delay_proxy.py) that holds each byte 25 ms each way, data connections included, as
// a server 50 ms away would. Trees of 100 and 1,000 files of 4 KiB, downloaded and uploaded:
//  - tidewell-cli at 4 logins against lftp's mirror -P4 and rclone copy --transfers 4;
//  - tidewell-cli at 1 login against lftp's mirror on one connection.
// Then 256 MiB on loopback without the proxy, down and up, against curl and lftp: more lanes
// must cost a large file nothing.
//
//   parallel_bench [--runs N] [--files 100|1000|both] [--no-large] [--cli PATH]

#include "../tests/support/ListeningServer.h"
#include "../tests/support/VsftpdProcess.h"
#include "PeerRuns.h"

#include <filesystem>
#include <fstream>

namespace {

std::string g_cli = TIDEWELL_CLI;  // the program timed: --cli names another build of it

// The proxy in front of port, for the life of the object.
class DelayProxy {
public:
    explicit DelayProxy(std::uint16_t port)
        : m_port(FreeLoopbackPort()),
          m_pid(StartListening({"/usr/bin/python3", TIDEWELL_SOURCE_DIR "/bench/delay_proxy.py", std::to_string(port), "--ftp",
                                "--delay", "25", "--listen", std::to_string(m_port)},
                               m_port, "the delaying proxy"))
    {
    }
    ~DelayProxy() { StopProcess(m_pid, true); }
    std::uint16_t port() const { return m_port; }

private:
    std::uint16_t m_port;
    pid_t m_pid;
};

bool SmallFiles(int runs, int folders, int files)
{
    TempTree disk;
    std::filesystem::permissions(disk.path(), std::filesystem::perms::all);
    MakeTree(disk, "tree", folders, files, 4096);
    disk.Dir("up");
    std::filesystem::permissions(disk.path("up"), std::filesystem::perms::all);
    VsftpdProcess vsftpd("max_clients=50\nmax_per_ip=50\n");
    DelayProxy far(vsftpd.port());
    const std::string at = "127.0.0.1:" + std::to_string(far.port());
    const std::string url = "ftp://anonymous:x@" + at;
    const std::string cli = g_cli;
    const std::string rclone = "RCLONE_CONFIG=/dev/null rclone copy --transfers 4 --checkers 4 ";
    const std::string rcloneAt = ":ftp,host=127.0.0.1,port=" + std::to_string(far.port()) + ",user=anonymous,pass=$(rclone obscure x):";
    const std::string lftp = "lftp -e 'set ftp:passive-mode true; set net:max-retries 1; ";
    const std::string count = std::to_string(folders * files) + " x 4 KiB";
    const auto fresh = [&](const std::string& place) {
        std::filesystem::remove_all(disk.path(place));
        disk.Dir(place);
        std::filesystem::permissions(disk.path(place), std::filesystem::perms::all);
    };
    const auto where = [](const std::string& who) {
        std::string name;
        for (const char c : who)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    };
    const std::string tree = disk.path("tree");

    bool ok = Compare("download " + count + ", 4 at once", runs,
                      {{"ours", cli + " cp --parallel 4 -r " + url + tree + " " + Quoted(disk.path("down/ours"))},
                       {"lftp -P4", lftp + "mirror -P4 " + tree + " " + disk.path("down/lftp_P4/tree") + "; quit' " + url},
                       {"rclone", rclone + rcloneAt + tree + " " + disk.path("down/rclone/tree")}},
                      [&](const std::string& who) { fresh("down/" + where(who)); });
    ok = Compare("upload " + count + ", 4 at once", runs,
                 {{"ours", cli + " cp --parallel 4 -r " + Quoted(tree) + " " + url + disk.path("up/ours")},
                  {"lftp -P4", lftp + "mirror -R -P4 " + tree + " " + disk.path("up/lftp_P4/tree") + "; quit' " + url},
                  {"rclone", rclone + Quoted(tree) + " " + rcloneAt + disk.path("up/rclone/tree")}},
                 [&](const std::string& who) { fresh("up/" + where(who)); }) &&
         ok;
    ok = Compare("download " + count + ", one at a time", runs,
                 {{"ours", cli + " cp --parallel 1 -r " + url + tree + " " + Quoted(disk.path("down/ours"))},
                  {"lftp", lftp + "mirror " + tree + " " + disk.path("down/lftp/tree") + "; quit' " + url}},
                 [&](const std::string& who) { fresh("down/" + where(who)); }) &&
         ok;
    ok = Compare("upload " + count + ", one at a time", runs,
                 {{"ours", cli + " cp --parallel 1 -r " + Quoted(tree) + " " + url + disk.path("up/ours")},
                  {"lftp", lftp + "mirror -R " + tree + " " + disk.path("up/lftp/tree") + "; quit' " + url}},
                 [&](const std::string& who) { fresh("up/" + where(who)); }) &&
         ok;
    return ok;
}

bool LargeFile(int runs)
{
    TempTree disk;
    std::filesystem::permissions(disk.path(), std::filesystem::perms::all);
    MakeLargeFile(disk.path("big.bin"));
    disk.Dir("up");
    disk.Dir("down");
    std::filesystem::permissions(disk.path("up"), std::filesystem::perms::all);
    VsftpdProcess vsftpd;
    const std::string url = "ftp://anonymous:x@127.0.0.1:" + std::to_string(vsftpd.port());
    const std::string big = disk.path("big.bin");
    const auto clear = [&](const std::string&) {
        for (const char* name : {"up/big.bin", "up/lftp.bin", "up/curl.bin", "down/big.bin", "down/lftp.bin", "down/curl.bin"})
            std::filesystem::remove(disk.path(name));
    };
    bool ok = Compare("256 MiB download on loopback", runs,
                      {{"ours", g_cli + " cp " + url + big + " " + Quoted(disk.path("down"))},
                       {"curl", "curl -s -o " + Quoted(disk.path("down/curl.bin")) + " " + url + "/%2F" + big.substr(1)},
                       {"lftp", "lftp -e 'get " + big + " -o " + disk.path("down/lftp.bin") + "; quit' " + url}},
                      clear);
    ok = Compare("256 MiB upload on loopback", runs,
                 {{"ours", g_cli + " cp " + Quoted(big) + " " + url + disk.path("up") + "/"},
                  {"curl", "curl -s -T " + Quoted(big) + " " + url + "/%2F" + disk.path("up/curl.bin").substr(1)},
                  {"lftp", "lftp -e 'put " + big + " -o " + disk.path("up/lftp.bin") + "; quit' " + url}},
                 clear) &&
         ok;
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 3;
    std::string files = "both";
    bool large = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--files" && i + 1 < argc)
            files = argv[++i];
        else if (argument == "--no-large")
            large = false;
        else if (argument == "--cli" && i + 1 < argc)
            g_cli = argv[++i];
    }
    if (!VsftpdProcess::available()) {
        std::printf("vsftpd is not installed\n");
        return 1;
    }
    bool ok = true;
    if (files == "100" || files == "both")
        ok = SmallFiles(runs, 4, 25) && ok;
    if (files == "1000" || files == "both")
        ok = SmallFiles(runs, 10, 100) && ok;
    if (large)
        ok = LargeFile(runs) && ok;
    return ok ? 0 : 1;
}
