#pragma once
// Enumeration of one directory on some machine: the local file system now, an FTP host
// through the same interface, so that listing code has one path for both.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

/// How much of a modification time is known: a listing may give none, the day, or the minute.
enum class TimePrecision : std::uint8_t { None, Day, Minute, Second };

struct FoundFile {
    std::string name;          ///< as the machine names it, bytes unchanged
    bool isDirectory = false;  ///< a directory, or a link that leads to one
    bool isLink = false;       ///< a symbolic link (to a directory or not)
    bool holdsNoDirectory = false;  ///< a directory known to hold no directory (only some file systems tell)
    std::uint64_t length = 0;
    std::time_t lastWriteTime = 0;
    TimePrecision precision = TimePrecision::Second;  ///< None: lastWriteTime means nothing
    bool sizeKnown = true;  ///< false where a listing gives no size in bytes: length means nothing
};

class FileFind {
public:
    virtual ~FileFind() = default;

    /// Starts enumerating the directory at path (a trailing "/" is allowed).
    /// Returns false when the directory cannot be opened; nothing is then enumerated.
    virtual bool FindFile(const std::string& path) = 0;

    /// Fills entry with the next entry of the directory; false when there are no more.
    /// Must follow a successful FindFile.
    virtual bool FindNextFile(FoundFile& entry) = 0;

    /// Ends the enumeration; FindFile may be called again afterwards.
    virtual void Close() = 0;

    /// Why the last FindFile failed, in words for the user.
    virtual std::string LastError() const = 0;

    /// The lines of the last listing that named no entry the finder could read: entries the
    /// enumeration may be missing. Only listings sent as text have them.
    virtual std::vector<std::string> UnreadableLines() const { return {}; }
};
