#pragma once
// Runs the built tidewell-cli (TIDEWELL_CLI) as a script would, and keeps what it printed.

#include "TempTree.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs tidewell-cli with arguments (already quoted for the shell).
inline CliRun Cli(const TempTree& dir, const std::string& arguments)
{
    const std::string err = dir.path("stderr.txt");
    const std::string command = std::string(TIDEWELL_CLI) + " " + arguments + " 2>" + err;
    CliRun run{};
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.out.append(buffer.data(), n);
    run.status = WEXITSTATUS(::pclose(pipe));
    std::ifstream in(err);
    std::getline(in, run.err, '\0');
    return run;
}
