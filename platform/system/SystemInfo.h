#pragma once
// What the About box tells about the machine.

#include <cstdint>
#include <optional>
#include <string>

/// Available physical memory in KiB (MemAvailable of /proc/meminfo).
std::optional<std::uint64_t> AvailableMemoryKiB(const std::string& meminfo = "/proc/meminfo");

struct DiskSpace {
    std::uint64_t freeKiB = 0;
    std::string mountPoint;  ///< where the file system holding the path is mounted
};

/// Free space for the user on the file system that holds path.
std::optional<DiskSpace> FreeDiskSpace(const std::string& path, const std::string& mounts = "/proc/self/mounts");
