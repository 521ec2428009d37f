#pragma once
// Whole program runs timed side by side: each command run in turn, the runs interleaved, the
// medians printed with ours over each peer's.

#include "../tests/support/TempTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

inline double Run(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(("(" + command + ") > /dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Interleaved runs of each command (before each: prepare()); prints each median and the ratio
// of ours (the first) to each peer's. True when ours is no slower than any beyond 5 %.
inline bool Compare(const std::string& what, int runs, const std::vector<std::pair<std::string, std::string>>& commands,
             const std::function<void(const std::string&)>& prepare)
{
    std::map<std::string, std::vector<double>> times;
    for (int run = 0; run < runs; ++run) {
        for (const auto& [who, command] : commands) {
            prepare(who);
            ::sync();
            times[who].push_back(Run(command + " && sync"));
        }
    }
    const double ours = Median(times[commands.front().first]);
    bool ok = true;
    std::printf("%-44s tidewell-cli %6.2f s", what.c_str(), ours);
    for (std::size_t i = 1; i < commands.size(); ++i) {
        const double theirs = Median(times[commands[i].first]);
        const double ratio = ours / theirs;
        std::printf("  %s %6.2f s ratio %.2f", commands[i].first.c_str(), theirs, ratio);
        ok = ok && ratio <= 1.05;
    }
    std::printf("  %s\n", ok ? "ok" : "SLOWER");
    std::fflush(stdout);
    return ok;
}

inline void MakeTree(const TempTree& disk, const std::string& under, int folders, int files, std::size_t size)
{
    const std::string content(size, 'x');
    for (int f = 0; f < folders; ++f)
        for (int i = 0; i < files; ++i)
            disk.File(under + "/d" + std::to_string(f) + "/f" + std::to_string(i) + ".bin", content);
}

/// 256 MiB of bytes no compression or pattern helps with, at path.
inline void MakeLargeFile(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (int i = 0; i < 256; ++i)
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}
