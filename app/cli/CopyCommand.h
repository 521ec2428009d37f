#pragma once
// "tidewell-cli cp": copies files or directory trees through the program's own copy code.

#include <string>
#include <vector>

/// The exit status of bad usage; the caller prints the usage.
inline constexpr int kBadUsage = 2;

/// Runs cp with its arguments (after "cp"); returns the exit status.
int CopyCommand(const std::vector<std::string>& args);
