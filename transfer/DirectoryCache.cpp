/*
 * Keeps the listings of directories a copy has read, keyed by a normalised path, so that a
 * directory is read once rather than on every question. Directories that could not be read are
 * remembered with their error. LookAt and File answer questions about one entry from its parent's
 * listing, or from lstat when there is no connection. MadeDirectory, PutFile and RemoveFile keep
 * the cached listings in step with what the copy changes.
 */
#include "transfer/DirectoryCache.h"

#include "platform/remote/RemoteConnection.h"

#include <algorithm>
#include <sys/stat.h>

// Collapses runs of slashes and drops trailing ones, so "/a//b/" and "/a/b" share one key; the
// root "/" becomes the empty key.
std::string DirectoryCache::Key(const std::string& path)
{
    std::string key;
    for (const char c : path) {
        if (c != '/' || key.empty() || key.back() != '/')
            key += c;
    }
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

DirectoryListing* DirectoryCache::Known(const std::string& key)
{
    const auto found = m_listings.find(key);
    return found == m_listings.end() ? nullptr : &found->second;
}

const DirectoryListing* DirectoryCache::Listing(const std::string& path)
{
    const std::string key = Key(path);
    if (DirectoryListing* known = Known(key))
        return known;
    // A directory that failed before gives the same error again, without a new read.
    if (const auto failed = m_unreadable.find(key); failed != m_unreadable.end()) {
        m_error = failed->second;
        return nullptr;
    }
    DirectoryListing listing;
    if (!ReadDirectory(m_connection, key, listing)) {
        // The return is only nullptr, so m_error carries the reason to the caller.
        m_error = listing.error.empty() ? "The directory could not be read." : listing.error;
        // A lost connection says nothing of the directory: asked again once logged in anew.
        if (m_connection == nullptr || m_connection->IsOpen())
            m_unreadable[key] = m_error;
        return nullptr;
    }
    return &m_listings.emplace(key, std::move(listing)).first->second;
}

TargetKind DirectoryCache::Find(const std::string& path) { return LookAt(path).kind; }

DirectoryCache::Look DirectoryCache::LookAt(const std::string& path)
{
    Look look;
    // With no connection the path is local. lstat looks at a symbolic link itself rather than
    // following it, and a missing path returns look unchanged.
    if (m_connection == nullptr) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return look;
        look.kind = S_ISDIR(st.st_mode) ? TargetKind::Directory : TargetKind::File;
        look.size = static_cast<std::uint64_t>(st.st_size);
        look.modified = st.st_mtime;
        return look;
    }
    std::string directory;
    std::string name;
    // A remote entry is found by name in its parent's listing. Directories are searched first, so
    // a directory wins over a file of the same name.
    SplitPath(Key(path), directory, name);
    const DirectoryListing* listing = Listing(directory);
    if (listing == nullptr)
        return look;
    for (const FoundFile& d : listing->directories) {
        if (d.name == name) {
            look.kind = TargetKind::Directory;
            // A zero time for a directory, or kNoTime for a file, means unknown and leaves
            // modified as it was.
            if (d.lastWriteTime != 0)
                look.modified = d.lastWriteTime;
            return look;
        }
    }
    for (const FileEntry& f : listing->files) {
        if (f.name == name) {
            look.kind = TargetKind::File;
            look.size = SizeOf(f);
            if (f.time != FileEntry::kNoTime)
                look.modified = static_cast<std::time_t>(f.time);
            return look;
        }
    }
    return look;
}

std::optional<FileEntry> DirectoryCache::File(const std::string& path, bool readIfUnknown)
{
    std::string directory;
    std::string name;
    SplitPath(Key(path), directory, name);
    // With readIfUnknown false, only listings already cached are searched, so nothing is read.
    if (const DirectoryListing* listing = readIfUnknown ? Listing(directory) : Known(Key(directory))) {
        for (const FileEntry& f : listing->files) {
            if (f.name == name)
                return f;
        }
    }
    return std::nullopt;
}

void DirectoryCache::MadeDirectory(const std::string& path)
{
    const std::string key = Key(path);
    std::string parent;
    std::string name;
    SplitPath(key, parent, name);
    // The new directory joins its parent's listing only when that listing is cached. It also gets
    // an empty listing of its own, so a later look inside it needs no read, and any earlier
    // failure for its path is forgotten.
    if (DirectoryListing* listing = Known(Key(parent))) {
        FoundFile made;
        made.name = name;
        made.isDirectory = true;
        listing->directories.push_back(made);
    }
    m_listings[key] = DirectoryListing{};
    m_unreadable.erase(key);
}

void DirectoryCache::PutFile(const std::string& directory, const FileEntry& entry)
{
    if (DirectoryListing* listing = Known(Key(directory))) {
        // Replacing by name keeps one entry per file name in the cached listing.
        std::erase_if(listing->files, [&](const FileEntry& f) { return f.name == entry.name; });
        listing->files.push_back(entry);
    }
}

void DirectoryCache::RemoveFile(const std::string& directory, const std::string& name)
{
    if (DirectoryListing* listing = Known(Key(directory)))
        std::erase_if(listing->files, [&](const FileEntry& f) { return f.name == name; });
}
