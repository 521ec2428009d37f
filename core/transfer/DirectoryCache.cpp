/*
 * Keeps one machine's directory listings for a copy, keyed by normalised path. Listing reads each
 * directory once and remembers a failed read. LookAt and File answer from those listings, LookAt
 * using lstat locally instead. Know, MadeDirectory, PutFile and RemoveFile change the listings as
 * the copy writes. Each Folder pairs a listing with name-to-index maps, so look-ups and
 * single-name updates need no scan of the listing.
 */
#include "core/transfer/DirectoryCache.h"

#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemotePath.h"

#include <algorithm>
#include <sys/stat.h>

std::string DirectoryCache::Key(const std::string& path) { return RemotePath(path).str(); }

DirectoryCache::Folder::Folder(DirectoryListing read) : listing(std::move(read)) { Index(); }

void DirectoryCache::Folder::Index()
{
    // The index is rebuilt from nothing, so it matches the listing as it is now.
    files.clear();
    directories.clear();
    repeats = false;
    for (std::size_t at = 0; at < listing.files.size(); ++at)
        repeats = !files.emplace(listing.files[at].name, at).second || repeats;
    for (std::size_t at = 0; at < listing.directories.size(); ++at)
        directories.emplace(listing.directories[at].name, at);
}

const FileEntry* DirectoryCache::Folder::FileNamed(const std::string& name) const
{
    const auto found = files.find(name);
    return found == files.end() ? nullptr : &listing.files[found->second];
}

const FoundFile* DirectoryCache::Folder::DirectoryNamed(const std::string& name) const
{
    const auto found = directories.find(name);
    return found == directories.end() ? nullptr : &listing.directories[found->second];
}

void DirectoryCache::Folder::Put(const FileEntry& entry)
{
    // With a repeated name the index reaches only the first copy. Every entry of the name is
    // erased, one is appended and the index rebuilt, so afterwards the name is listed once.
    if (repeats) {
        std::erase_if(listing.files, [&](const FileEntry& f) { return f.name == entry.name; });
        listing.files.push_back(entry);
        Index();
        return;
    }
    // A new name is appended at the index equal to the old size; a known name is replaced where it
    // stands.
    const auto [found, added] = files.emplace(entry.name, listing.files.size());
    if (added)
        listing.files.push_back(entry);
    else
        listing.files[found->second] = entry;
}

void DirectoryCache::Folder::Remove(const std::string& name)
{
    if (repeats) {
        std::erase_if(listing.files, [&](const FileEntry& f) { return f.name == name; });
        Index();
        return;
    }
    const auto found = files.find(name);
    if (found == files.end())
        return;
    // The last entry takes the place of the one removed: the order of a listing means nothing here.
    const std::size_t at = found->second;
    files.erase(found);
    // Example: removing a from a, b, c moves c to index 0, maps c to 0 and pops the back, leaving
    // c, b. When the removed entry is already last, only the pop is needed.
    if (at + 1 != listing.files.size()) {
        listing.files[at] = std::move(listing.files.back());
        files[listing.files[at].name] = at;
    }
    listing.files.pop_back();
}

DirectoryCache::Folder* DirectoryCache::Known(const std::string& key)
{
    const auto found = m_listings.find(key);
    return found == m_listings.end() ? nullptr : &found->second;
}

const DirectoryListing* DirectoryCache::Listing(const std::string& path)
{
    // Key lets differently written forms of one path share a single entry.
    const std::string key = Key(path);
    if (Folder* known = Known(key))
        return &known->listing;
    // A remembered failure gives the same error again without asking the server.
    if (const auto failed = m_unreadable.find(key); failed != m_unreadable.end()) {
        m_error = failed->second;
        return nullptr;
    }
    DirectoryListing listing;
    if (const Result read = ReadDirectory(m_connection, key, listing); !read) {
        m_error = read.reason();
        // A lost connection says nothing of the directory: asked again once logged in anew.
        if (m_connection == nullptr || m_connection->IsOpen())
            m_unreadable[key] = m_error;
        return nullptr;
    }
    // std::map keeps a node's address as other directories are added, so the returned pointer
    // stays usable.
    return &m_listings.emplace(key, Folder(std::move(listing))).first->second.listing;
}

TargetKind DirectoryCache::Find(const std::string& path) { return LookAt(path).kind; }

DirectoryCache::Look DirectoryCache::LookAt(const std::string& path)
{
    Look look;
    // The local side uses lstat, so a link is reported as a file and is not followed.
    if (m_connection == nullptr) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return look;
        look.kind = S_ISDIR(st.st_mode) ? TargetKind::Directory : TargetKind::File;
        look.size = static_cast<std::uint64_t>(st.st_size);
        look.modified = st.st_mtime;
        return look;
    }
    const RemotePath at(path);
    const std::string directory = at.Parent().str();
    const std::string name = at.Name();
    // An unreadable parent directory gives None.
    if (Listing(directory) == nullptr)
        return look;
    const Folder& folder = *Known(directory);
    // Directories are checked first, so a name listed both as a directory and as a file counts as
    // a directory.
    if (const FoundFile* d = folder.DirectoryNamed(name)) {
        look.kind = TargetKind::Directory;
        if (d->precision != TimePrecision::None)
            look.modified = d->lastWriteTime;
    } else if (const FileEntry* f = folder.FileNamed(name)) {
        look.kind = TargetKind::File;
        look.size = f->size;
        if (f->time != FileEntry::kNoTime)
            look.modified = static_cast<std::time_t>(f->time);
    }
    return look;
}

std::optional<FileEntry> DirectoryCache::File(const std::string& path, bool readIfUnknown)
{
    const RemotePath at(path);
    const std::string directory = at.Parent().str();
    // Only the read matters here; Known below finds what it stored.
    if (readIfUnknown)
        Listing(directory);
    if (const Folder* folder = Known(directory))
        if (const FileEntry* f = folder->FileNamed(at.Name()))
            return *f;
    return std::nullopt;
}

void DirectoryCache::Know(const std::string& path, const DirectoryListing& listing)
{
    const std::string key = Key(path);
    // A listing from another copy never replaces one read here, nor one remembered as unreadable.
    if (Known(key) == nullptr && m_unreadable.count(key) == 0)
        m_listings.emplace(key, Folder(listing));
}

void DirectoryCache::MadeDirectory(const std::string& path)
{
    const RemotePath at(path);
    const std::string key = at.str();
    const std::string name = at.Name();
    if (Folder* folder = Known(at.Parent().str())) {
        FoundFile made;
        made.name = name;
        made.isDirectory = true;
        // The index is given the old size before the push, which is exactly the new entry's
        // position.
        folder->directories.emplace(name, folder->listing.directories.size());
        folder->listing.directories.push_back(made);
    }
    // insert_or_assign replaces any older listing with an empty one, and erase clears an earlier
    // failed read, so no read of the new directory is needed.
    m_listings.insert_or_assign(key, Folder{});
    m_unreadable.erase(key);
}

void DirectoryCache::PutFile(const std::string& directory, const FileEntry& entry)
{
    // A directory not read yet is left alone: a later read shows the server's state.
    if (Folder* folder = Known(Key(directory)))
        folder->Put(entry);
}

void DirectoryCache::RemoveFile(const std::string& directory, const std::string& name)
{
    if (Folder* folder = Known(Key(directory)))
        folder->Remove(name);
}
