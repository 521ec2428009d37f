// A copy of 100,000 files through the queue and four lanes: every file arrives, and memory and
// descriptors stay bounded while it runs.

#include "core/transfer/CopyQueue.h"

#include "../../support/QuietQueue.h"
#include "../../support/TempTree.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Counts the entries of /proc/self/fd, which lists each descriptor the process holds. The
// iterator's own descriptor adds the same one to every reading, so the differences between
// readings are unaffected.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The kernel reports VmRSS in kB. substr(6) drops the "VmRSS:" label, and stoul skips the padding
// and stops at " kB". The function returns 0 if the line is missing.
std::size_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6));
    }
    return 0;
}

} // namespace

TEST(QueueBounds, AHundredThousandFilesArriveWithMemoryAndDescriptorsBounded)
{
    constexpr int kFiles = 100'000;
    const TempTree tree;
    tree.Dir("src");
    tree.Dir("dst");
    CopyOrder order;
    order.from = tree.path("src");
    order.into = tree.path("dst");
    for (int i = 0; i < kFiles; ++i) {
        order.names.push_back("file-" + std::to_string(i));
        // O_EXCL fails if the name already exists, so each file is created fresh, and each file
        // holds its own name as its content.
        const int fd = ::open(tree.path("src/" + order.names.back()).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, order.names.back().data(), order.names.back().size()), static_cast<ssize_t>(order.names.back().size()));
        ::close(fd);
    }
    AppSettings settings;
    settings.transfersAtOnce = 4;
    order.settings = EngineSettings(settings);

    // The baselines are taken after the source files exist, so the peaks measure only what the
    // copy adds.
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t resident = ResidentKiB();
    std::size_t mostDescriptors = descriptors;
    std::size_t mostResident = resident;
    QuietQueue quiet;
    CopyQueue queue(quiet, 20);
    queue.Add(std::move(order));
    const auto until = std::chrono::steady_clock::now() + 20min;
    // Polls every 50 ms for at most twenty minutes, recording the highest descriptor count and
    // resident size seen while the copy runs.
    while (!queue.WaitIdle(50ms) && std::chrono::steady_clock::now() < until) {
        mostDescriptors = std::max(mostDescriptors, OpenDescriptors());
        mostResident = std::max(mostResident, ResidentKiB());
    }
    // Fails here if the time limit ran out before the queue went idle.
    ASSERT_TRUE(queue.WaitIdle(0ms));
    const QueueItem item = queue.Items().front();
    EXPECT_EQ(item.state, QueueItem::State::Done) << item.outcome.substr(0, 2000);
    EXPECT_EQ(item.filesDone, kFiles);
    std::size_t arrived = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tree.path("dst")))
        ++arrived;
    EXPECT_EQ(arrived, static_cast<std::size_t>(kFiles)) << "nothing more, nothing less: no temporary left";
    EXPECT_LE(mostDescriptors - descriptors, 256U + 32U) << "the files waiting for their names and a few a lane, not one a file";
    EXPECT_LE(mostResident - resident, 256U * 1024) << "KiB: bounded, not growing with what was copied";
}
