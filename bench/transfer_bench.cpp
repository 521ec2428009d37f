// Transfer speed against curl (and lftp for a tree), each pair measured in the same run:
//  - download and upload of a 1 GiB file between the local disk and pyftpdlib over loopback,
//    goal at least 0.9 x curl's throughput;
//  - remote to remote between two loopback servers, goal at least 0.8 x curl's download;
//  - a tree of 2,000 files of 4 KiB in 20 directories, downloaded, next to lftp's mirror.
// Our copies force the finished file to disk once; curl does not, so its figure is also given
// with a sync of its output, which is the fair one to compare with.

#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "transfer/RecursiveCopy.h"
#include "transfer/TransferJob.h"

#include "../tests/support/FtpServerProcess.h"
#include "../tests/support/Regions.h"
#include "../tests/support/TempTree.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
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

double MBps(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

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

std::unique_ptr<FtpConnection> Login(const FtpServerProcess& server)
{
    return FtpConnection::Open(FtpLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                               nullptr, 0);
}

bool report(const char* what, double ours, double reference, double goal)
{
    const double ratio = ours / reference;
    std::printf("%-34s ours %7.1f MB/s  reference %7.1f MB/s  ratio %.2f  %s\n", what, ours, reference, ratio,
                goal == 0 ? "(no goal yet)" : ratio >= goal ? "ok" : "BELOW GOAL");
    std::fflush(stdout);
    return goal == 0 || ratio >= goal;
}

} // namespace

int main(int argc, char* argv[])
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ScriptedPrompt prompt;
    ScopedPrompt installed(prompt);
    AppSettings settings;

    TempTree local;
    TempTree one;
    TempTree two;
    MakeBigFile(one.path("big.bin"));
    MakeBigFile(local.path("big.bin"));
    FtpServerProcess serverOne(one.path());
    FtpServerProcess serverTwo(two.path());
    const std::string urlOne = "ftp://tester:secret@127.0.0.1:" + std::to_string(serverOne.port());
    const std::string urlTwo = "ftp://tester:secret@127.0.0.1:" + std::to_string(serverTwo.port());
    auto connectionOne = Login(serverOne);
    auto connectionTwo = Login(serverTwo);
    bool ok = true;

    // Download.
    const double curlDown = Run("curl -s -o '" + local.path("curl.bin") + "' " + urlOne + "/big.bin");
    const double curlDownSynced = curlDown + Run("sync -f '" + local.path("curl.bin") + "'");
    std::filesystem::remove(local.path("curl.bin"));
    double oursDown = 0;
    {
        TransferJob job(connectionOne.get(), nullptr, settings);
        oursDown = Time([&] { job.DownloadFile("/big.bin", local.path("down.bin")); });
    }
    std::printf("curl download without a sync: %.1f MB/s\n", MBps(kSize, curlDown));
    ok = report("download 1 GiB (vs curl + sync)", MBps(kSize, oursDown), MBps(kSize, curlDownSynced), 0.9) && ok;
    std::filesystem::remove(local.path("down.bin"));

    // Upload.
    const double curlUp = Run("curl -s -T '" + local.path("big.bin") + "' " + urlTwo + "/curl-up.bin");
    std::filesystem::remove(two.path("curl-up.bin"));
    double oursUp = 0;
    {
        TransferJob job(nullptr, connectionTwo.get(), settings);
        oursUp = Time([&] { job.UploadFile(local.path("big.bin"), "/up.bin"); });
    }
    ok = report("upload 1 GiB (vs curl)", MBps(kSize, oursUp), MBps(kSize, curlUp), 0.9) && ok;
    std::filesystem::remove(two.path("up.bin"));

    // Remote to remote, against curl's download from the source server into a file (the
    // same download as above); its download into nothing is shown too.
    const double curlToNull = Run("curl -s -o /dev/null " + urlOne + "/big.bin");
    std::printf("curl download into /dev/null: %.1f MB/s\n", MBps(kSize, curlToNull));
    double oursRemote = 0;
    {
        TransferJob job(connectionOne.get(), connectionTwo.get(), settings);
        oursRemote = Time([&] { job.CopyRemoteFile("/big.bin", "/copy.bin"); });
    }
    ok = report("remote to remote 1 GiB (vs curl down)", MBps(kSize, oursRemote), MBps(kSize, curlDown), 0.8) && ok;
    std::filesystem::remove(two.path("copy.bin"));

    // A tree of small files.
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 100; ++f)
            one.File("tree/dir" + std::to_string(d) + "/file" + std::to_string(f) + ".dat", std::string(4096, 'x'));
    }
    local.Dir("lftp");
    local.Dir("ours");
    const double lftp = Run("lftp -e 'set ftp:passive-mode true; mirror /tree " + local.path("lftp/tree") + "; quit' " + urlOne +
                            " > /dev/null 2>&1");
    double oursTree = 0;
    {
        Region source(settings, connectionOne.get(), 0);
        Region target(settings, nullptr, 1);
        DirItem* tree = source.At("/tree");
        DirItem* into = target.At(local.path("ours"));
        oursTree = Time([&] { CopyDirectoryTree(target.tree, DirectoryDrag(source, tree, into), settings, nullptr); });
    }
    std::printf("%-34s ours %7.2f s       lftp mirror %7.2f s  ratio %.2f\n", "tree of 2,000 x 4 KiB, download", oursTree, lftp,
                oursTree / lftp);
    std::printf("messages shown: %zu\n", prompt.shown().size());
    return ok ? 0 : 1;
}
