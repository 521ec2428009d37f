#pragma once
// The command line's changes to a machine's files: mkdir, rm and mv on a local path or a
// server's, with the rules the window follows (links removed as links, a tree read afresh
// as it is deleted, nothing touched outside the named place).

#include <string>
#include <vector>

/// tidewell-cli mkdir [-p] LOCATION
int MakeDirectoryCommand(const std::vector<std::string>& args);
/// tidewell-cli rm [-r] LOCATION...
int RemoveCommand(const std::vector<std::string>& args);
/// tidewell-cli mv FROM TO (within one machine)
int MoveCommand(const std::vector<std::string>& args);

/// What the three return for arguments they do not take: the caller prints the usage.
inline constexpr int kEditBadUsage = -1;
