#pragma once
// The directories of one machine as one copy sees them: each read at most once, then kept up
// to date with what the copy itself makes and writes there, so that a copy of many files asks
// the server for each directory's listing once rather than once a file.

#include "core/listing/DirectoryListing.h"
#include "core/transfer/FilePrimitives.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

class RemoteConnection;

class DirectoryCache {
public:
    /// connection: the server, or nullptr for the local machine.
    explicit DirectoryCache(RemoteConnection* connection) : m_connection(connection) {}

    /// The listing of the directory at path, read the first time it is asked for; nullptr when
    /// it cannot be read, error() saying why (not asked again in this copy: a directory one
    /// may write in but not list stays so).
    const DirectoryListing* Listing(const std::string& path);
    const std::string& error() const { return m_error; }

    /// What is at path. On a server from its directory's listing; on the local machine by
    /// lstat, which costs nothing (a link counts as a file). None when the directory cannot be
    /// read either.
    TargetKind Find(const std::string& path);
    /// What is at path with its size and time where known (a local link as itself).
    struct Look {
        TargetKind kind = TargetKind::None;
        std::optional<std::uint64_t> size;
        std::optional<std::time_t> modified;
    };
    Look LookAt(const std::string& path);
    /// The listed entry of the file at path, when its directory's listing has one; with
    /// readIfUnknown false only a listing read already is looked at.
    std::optional<FileEntry> File(const std::string& path, bool readIfUnknown = true);

    /// Takes listing as what path holds, unless this cache has read or heard of it already:
    /// another copy of the same run read it a moment ago.
    void Know(const std::string& path, const DirectoryListing& listing);
    /// The copy made the directory at path, empty.
    void MadeDirectory(const std::string& path);
    /// The copy wrote the file entry.name in directory: it replaces an entry of that name.
    void PutFile(const std::string& directory, const FileEntry& entry);
    /// The file name in directory is gone.
    void RemoveFile(const std::string& directory, const std::string& name);

private:
    /// A listing with its entries found by name at once, however wide the directory.
    struct Folder {
        DirectoryListing listing;
        std::unordered_map<std::string, std::size_t> files;        ///< name -> the first such in listing.files
        std::unordered_map<std::string, std::size_t> directories;  ///< name -> the first such in listing.directories
        bool repeats = false;  ///< a name listed twice: changes go the slow, exact way

        explicit Folder(DirectoryListing read = {});
        const FileEntry* FileNamed(const std::string& name) const;
        const FoundFile* DirectoryNamed(const std::string& name) const;
        void Put(const FileEntry& entry);
        void Remove(const std::string& name);
        void Index();
    };

    /// Repeated and trailing slashes say nothing; the root is "".
    static std::string Key(const std::string& path);
    /// The directory at key when it has been read.
    Folder* Known(const std::string& key);

    RemoteConnection* m_connection;
    std::map<std::string, Folder> m_listings;
    std::map<std::string, std::string> m_unreadable;  // and why
    std::string m_error;
};
