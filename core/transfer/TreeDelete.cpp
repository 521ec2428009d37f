/*
 * Deletes a directory tree from the bottom up, on this machine or on a server, reading each
 * directory just before it is emptied. DeleteTree first asks IsLink whether the path is itself a
 * link and, if so, erases only that entry. Otherwise DeleteLevel erases the files of one level,
 * recurses into each real subdirectory, erases links as files, and removes the directory only when
 * nothing was left behind. Each failure is added to the shared CopyReport and the walk goes on
 * with the remaining entries.
 */
#include "core/transfer/TreeDelete.h"
#include "platform/remote/RemotePath.h"

#include "core/listing/DirectoryListing.h"
#include "resources/Strings.h"
#include "core/transfer/FilePrimitives.h"

#include <sys/stat.h>

namespace {

// A server listing a directory inside itself must not lead the delete on for ever.
constexpr int kMaxDepth = 256;

// Returns true only when path itself was removed; depth counts levels below the starting
// directory, which DeleteTree passes as 0.
bool DeleteLevel(RemoteConnection* connection, const std::string& path, CopyReport& report, int depth)
{
    // With kMaxDepth at 256, levels 0 to 256 are read, and a directory at depth 257 is reported
    // and kept, which also keeps every directory above it.
    if (depth > kMaxDepth) {
        report.Add(kFailedToDeleteDirectory, path, "It lies more than " + std::to_string(kMaxDepth) + " levels deep; it may lead back into itself.");
        return false;
    }
    DirectoryListing listing;
    if (const Result read = ReadDirectory(connection, path, listing, {}, true); !read) {
        report.Add(kFailedToDeleteDirectory, path, read.reason());
        return false;
    }
    // An incomplete listing still lets the listed entries be erased, but it marks the level as not
    // whole, so EraseDirectory is never tried for it.
    bool whole = listing.unreadable.empty();  // what those lines name is still there
    if (!whole)
        report.Add(kListedIncompletely, path, UnreadableText(listing, path, true) + ".");
    // Refused names are left alone, and they keep the directory as well.
    for (const std::string& name : listing.refused) {
        report.Add(kFailedToDeleteFile, RemotePath(path).Child(name).str(), "The server lists a name that would lead out of the directory.");
        whole = false;
    }
    for (const FileEntry& file : listing.files) {
        if (const Result erased = EraseFile(connection, RemotePath(path).Child(file.name).str()); !erased) {
            report.Add(kFailedToDeleteFile, RemotePath(path).Child(file.name).str(), erased.reason());
            whole = false;
        }
    }
    for (const FoundFile& directory : listing.directories) {
        const std::string below = RemotePath(path).Child(directory.name).str();
        if (directory.isLink) {
            // The link goes, never what it leads to.
            if (const Result erased = EraseFile(connection, below); !erased) {
                report.Add(kFailedToDeleteFile, below, erased.reason());
                whole = false;
            }
        } else if (!DeleteLevel(connection, below, report, depth + 1)) {
            whole = false;
        }
    }
    // What is left keeps the directory; its own entries already say why.
    if (!whole)
        return false;
    // A failure here leaves the children already gone; the directory's own reason goes into
    // report.
    if (const Result erased = EraseDirectory(connection, path); !erased) {
        report.Add(kFailedToDeleteDirectory, path, erased.reason());
        return false;
    }
    return true;
}

} // namespace

bool IsLink(RemoteConnection* connection, const std::string& path)
{
    if (connection == nullptr) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    const RemotePath at(path);
    if (at.IsRoot())
        return false;
    const std::string name = at.Name();
    DirectoryListing listing;
    // A parent that cannot be read counts as not a link, so DeleteTree goes on to treat path as a
    // directory.
    if (!ReadDirectory(connection, at.Parent().str(), listing, {}, true))
        return false;
    // Only the directories part of the listing is searched, so a name found only among files gives
    // false.
    for (const FoundFile& directory : listing.directories) {
        if (directory.name == name)
            return directory.isLink;
    }
    return false;
}

bool DeleteTree(RemoteConnection* connection, const std::string& path, CopyReport& report)
{
    // What looked like a directory may be a link to one: it goes as itself.
    if (IsLink(connection, path)) {
        const Result erased = EraseFile(connection, path);
        if (!erased)
            report.Add(kFailedToDeleteFile, path, erased.reason());
        // The result is that of the erase, and on failure its reason is already in report.
        return static_cast<bool>(erased);
    }
    return DeleteLevel(connection, path, report, 0);
}
