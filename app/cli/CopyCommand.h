#pragma once
// "tidewell-cli cp": copies files or directory trees through the program's own copy code.

#include <string>
#include <vector>

/// Runs cp with its arguments (after "cp"); returns the exit status.
int CopyCommand(const std::vector<std::string>& args);
