/*
 * Checks that AvailableMemoryKiB reads the MemAvailable figure from a meminfo-style file and has
 * no value without it, and that FreeDiskSpace picks the mount holding a path from a mounts-style
 * file.
 */
#include "platform/system/SystemInfo.h"

#include "../support/TempTree.h"

#include <gtest/gtest.h>

TEST(SystemInfo, MemoryAndTheMountThatHoldsAPath)
{
    TempTree dir;
    dir.File("meminfo", "MemTotal:       16000000 kB\nMemFree:         1000 kB\nMemAvailable:    8123456 kB\n");
    EXPECT_EQ(AvailableMemoryKiB(dir.path("meminfo")), 8123456u);
    dir.File("nomem", "MemTotal: 1 kB\n");
    EXPECT_FALSE(AvailableMemoryKiB(dir.path("nomem")).has_value());

    // The entry at the tree's path plus -other shares a prefix but does not hold inside, and \040
    // is the mounts escape for a space.
    dir.File("mounts", "/dev/a / ext4 rw 0 0\n/dev/b " + dir.path() + " ext4 rw 0 0\n/dev/c " + dir.path() +
                           "-other ext4 rw 0 0\n/dev/d /with\\040blank ext4 rw 0 0\n");
    dir.Dir("inside");
    const auto space = FreeDiskSpace(dir.path("inside"), dir.path("mounts"));
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->mountPoint, dir.path()) << "the longest mount point that holds the path";
    EXPECT_GT(space->freeKiB, 0u);
    EXPECT_FALSE(FreeDiskSpace(dir.path("missing")).has_value());
}
