#pragma once
// Look-ups and file-system operations on either machine: a connection for a remote host, none
// (nullptr) for the local machine. The operations try their call up to five times, unless the
// failure is one that another attempt would not change.

#include "platform/fs/Failure.h"
#include "core/listing/DirNode.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

class RemoteConnection;

inline constexpr int kPrimitiveAttempts = 5;

/// What is at path: nothing, a file, or a directory. A local link counts as a file, whatever
/// it points at: replacing it replaces the link.
enum class TargetKind { None, File, Directory };
TargetKind FindTarget(RemoteConnection* connection, const std::string& path);

/// text (one of the program's messages), and below it path and why the operation failed.
std::string WithReason(const char* text, const std::string& path, const Result& failed);

/// The file at path, on connection (nullptr: this machine), with its size and modification
/// time, named by its last component; nothing when it cannot be found.
std::optional<FileEntry> EntryAt(RemoteConnection* connection, const std::string& path);

Result MakeDirectory(RemoteConnection* connection, const std::string& path);
Result EraseDirectory(RemoteConnection* connection, const std::string& path);
/// Removes a file (never a directory).
Result EraseFile(RemoteConnection* connection, const std::string& path);
/// Renames; never replaces an existing entry of the new name.
Result RenameFile(RemoteConnection* connection, const std::string& from, const std::string& to);
Result RenameDirectory(RemoteConnection* connection, const std::string& from, const std::string& to);

