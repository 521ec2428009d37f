#pragma once
// Replaces a file as a whole or not at all: the new content goes to a temporary file beside
// it, is flushed to disk, and is renamed over the old file only when complete.

#include <string>
#include <sys/types.h>

/// Writes bytes to path with the given permission bits, creating missing parent directories
/// (owner-only). Returns 0, or the errno of the step that failed; the old file is then untouched.
int WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

/// Reads a whole regular file. Returns 0, ENOENT when it does not exist, or another errno.
int ReadWholeFile(const std::string& path, std::string& bytes);

/// Forces directory's entries onto the disk, so that a rename into it survives a crash.
/// Returns 0 or errno.
int SyncDirectory(const std::string& directory);

/// Forces everything written to the file system that holds path onto the disk, in one call
/// however many files that is. Returns 0 or errno.
int SyncFileSystem(const std::string& path);

/// The directory part of path, up to and including its last "/" (empty without one).
std::string DirectoryOf(const std::string& path);
