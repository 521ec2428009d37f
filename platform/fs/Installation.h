#pragma once
// Where an installed program's files lie, from the installation directories of the build.

#include <string>

/// True for a directory of programs that many users share ("/usr/bin", "/usr/local/bin", "/bin",
/// the build's installation directory of programs, and the links to them): no place for one
/// user's files, whoever may write there.
bool IsSharedProgramDirectory(const std::string& directory);

/// Where the installation that programDirectory belongs to keeps the program's documentation
/// ("/usr/bin/" gives "/usr/share/doc/tidewell"), from the build's installation directories.
std::string InstalledDocumentationDirectory(const std::string& programDirectory);
