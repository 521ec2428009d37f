#pragma once
// Reading one directory of either machine into what the tree and the file list keep: its
// files as FileEntry texts and its sub-directories. Shared by the region tree and the CLI.

#include "core/listing/DirNode.h"
#include "platform/fs/Failure.h"
#include "platform/fs/FileFind.h"

#include <functional>
#include <string>
#include <vector>

class RemoteConnection;

struct DirectoryListing {
    std::vector<FileEntry> files;         ///< in the order the machine gave them
    std::vector<FoundFile> directories;   ///< without "." and ".."
    std::vector<std::string> refused;     ///< names that would lead out of the directory ("a/b", "")
    std::vector<std::string> unreadable;  ///< lines of the server's listing that named no entry it could read
};

/// Reads the directory at path of the machine behind connection (the local disk without
/// one; a remote search is tried three times). Fails, saying why, when it cannot be read. A remote connection is left in that directory. A long listing lets the window
/// work: a remote one through its connection's wait hook, a local one through breathe, run
/// every 1024 entries, whose false gives the listing up.
/// "3 lines of the listing of /pub could not be read", for a listing with unreadable lines;
/// with first, the first of them too: "...; the first: \"LINE\"".
std::string UnreadableText(const DirectoryListing& listing, const std::string& path, bool first = false);

/// linksAsLinks: a server's listing that shows links as links even where its usual one follows
/// them (for deleting).
Result ReadDirectory(RemoteConnection* connection, const std::string& path, DirectoryListing& listing,
                     const std::function<bool()>& breathe = {}, bool linksAsLinks = false);
