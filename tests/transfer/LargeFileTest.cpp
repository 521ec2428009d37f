// Files past 4 GiB in every direction. Slow (several GiB go through the disk), so it has a
// test program and a CTest label ("large") of its own.

#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "core/settings/AppSettings.h"
#include "core/transfer/TransferJob.h"

#include "../support/FtpServerProcess.h"
#include "../support/TempTree.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t kSize = (4ull << 30) + 12345;  // past 4 GiB, not a multiple of the block

// A sparse file with marks at its start, around the 4 GiB boundary and at its end.
void MakeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
    for (const std::uint64_t at : {std::uint64_t{0}, (std::uint64_t{4} << 30) - 7, kSize - 100}) {
        char mark[100];
        for (int i = 0; i < 100; ++i)
            mark[i] = static_cast<char>(at + static_cast<std::uint64_t>(i) * 31);
        ASSERT_EQ(::pwrite(fd, mark, sizeof mark, static_cast<off_t>(at)), 100);
    }
    ::close(fd);
}

// Size and a position-dependent checksum, read in large blocks.
std::pair<std::uint64_t, std::uint64_t> Fingerprint(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t sum = 0;
    std::uint64_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size() * sizeof(std::uint64_t));
        if (n <= 0)
            break;
        const std::size_t words = (static_cast<std::size_t>(n) + 7) / 8;
        if (static_cast<std::size_t>(n) % 8 != 0)
            std::memset(reinterpret_cast<char*>(block.data()) + n, 0, words * 8 - static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < words; ++i)
            sum += block[i] * ((size / 8 + i) | 1);
        size += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return {size, sum};
}

} // namespace

TEST(LargeFiles, PastFourGibibytesInEveryDirection)
{
    ScriptedPrompt prompt;
    ScopedPrompt installed(prompt);
    AppSettings settings;
    TempTree local;
    TempTree one;
    TempTree two;
    MakeFile(local.path("big.bin"));
    const auto expected = Fingerprint(local.path("big.bin"));
    ASSERT_EQ(expected.first, kSize);
    FtpServerProcess serverOne(one.path());
    FtpServerProcess serverTwo(two.path());
    auto login = [](const FtpServerProcess& server) {
        return FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                                   nullptr, 0);
    };
    auto connectionOne = login(serverOne);
    auto connectionTwo = login(serverTwo);

    struct Step {
        const char* what;
        FtpConnection* from;
        FtpConnection* to;
        std::string source;
        std::string target;
        std::string result;  // where the copy lands on this machine
    };
    const Step steps[] = {
        {"upload", nullptr, connectionOne.get(), local.path("big.bin"), "/big.bin", one.path("big.bin")},
        {"remote to remote", connectionOne.get(), connectionTwo.get(), "/big.bin", "/big.bin", two.path("big.bin")},
        {"download", connectionTwo.get(), nullptr, "/big.bin", local.path("back.bin"), local.path("back.bin")},
        {"local to local", nullptr, nullptr, local.path("back.bin"), local.path("again.bin"), local.path("again.bin")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        TransferJob job(step.from, step.to, settings);
        EXPECT_EQ(job.CopyEntry(step.source, step.target), CopyOutcome::Copied);
        EXPECT_EQ(job.bytesCopied, kSize);
        EXPECT_EQ(Fingerprint(step.result), expected);
        if (step.from != nullptr && step.to != nullptr)
            std::filesystem::remove(one.path("big.bin"));  // keep the disk from filling up
    }
    EXPECT_TRUE(prompt.shown().empty());
}
