#pragma once
// Where things are on this machine.

#include <string>

/// The running executable's directory, ending with "/"; empty when it cannot be found.
std::string ExecutableDirectory();

/// The running executable's file name without directory and extension.
std::string ExecutableName();

/// True when directory exists and the user may create files in it.
bool IsWritableDirectory(const std::string& directory);
