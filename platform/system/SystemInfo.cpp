/*
 * Gathers machine facts for display: available memory from a meminfo-format file, and, for a path,
 * the space free to the user and the mount point that holds it, from statvfs and a mounts list.
 */
#include "platform/system/SystemInfo.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

std::optional<std::uint64_t> AvailableMemoryKiB(const std::string& meminfo)
{
    std::ifstream in(meminfo);
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    // Each line is read as a name, a number and the rest of the line (the unit), which is dropped.
    // A line whose second field is not a number ends the loop, giving nullopt.
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemAvailable:")
            return value;
    }
    return std::nullopt;
}

std::optional<DiskSpace> FreeDiskSpace(const std::string& path, const std::string& mounts)
{
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0)
        return std::nullopt;
    DiskSpace space;
    // Computed in 64 bits: a large disk's byte count does not fit in 32.
    space.freeKiB = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize) / 1024;

    char resolved[PATH_MAX];
    const std::string real = ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
    std::ifstream in(mounts);
    std::string line;
    space.mountPoint = "/";
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        fields >> device >> mountPoint;
        // Mount points escape blanks as \040.
        for (std::size_t at; (at = mountPoint.find("\\040")) != std::string::npos;)
            mountPoint.replace(at, 4, " ");
        // A mount covers the path when it equals the path, is "/", or is a prefix ending at a "/"
        // in it. So "/home" covers "/home/u/x" but not "/homes/x". The longest covering mount
        // wins, and because of ">=" a later line for the same point replaces an earlier one.
        const bool covers = real == mountPoint || mountPoint == "/" ||
                            (real.compare(0, mountPoint.size(), mountPoint) == 0 && real[mountPoint.size()] == '/');
        if (covers && mountPoint.size() >= space.mountPoint.size())
            space.mountPoint = mountPoint;
    }
    return space;
}
