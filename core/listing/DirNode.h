#pragma once
// The listing of one directory as the tree holds it: its files (never its sub-directories,
// which are tree items) and whether it has been read.

#include <climits>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/FileFind.h"

/// One file of a directory as the machine told it; the texts shown are made from it.
struct FileEntry {
    static constexpr std::int64_t kNoTime = INT64_MIN;
    std::string name;                   ///< as the machine names it
    std::optional<std::uint64_t> size;  ///< byte count; nothing when the listing gave none
    std::int64_t time = kNoTime;        ///< the modification time; kNoTime when there is none
    TimePrecision precision = TimePrecision::Second;  ///< how much of time the machine told
};

/// An entry with its modification time (kNoTime without one, TimePrecision::None, or where
/// the time cannot be shown as a local date).
FileEntry EntryOf(std::string name, std::optional<std::uint64_t> size, std::time_t when,
                  TimePrecision precision = TimePrecision::Second);

class DirNode {
public:
    explicit DirNode(bool listed) : listed(listed) {}

    /// Forgets every entry and marks the node as read and not pending.
    void Clear();

    std::vector<FileEntry> entries;  ///< in the order the enumeration returned them
    bool listed = false;             ///< the directory has been enumerated into this node
    bool pendingCreate = false;      ///< a New Folder item whose directory does not exist yet
};

/// "%m/%d/%y  %I:%M:%S  %p" in local time, with AM/PM whatever the locale; only "%m/%d/%y"
/// for a time known to the day. Empty when the time is not known or cannot be represented.
std::string FormatModified(std::time_t time, TimePrecision precision = TimePrecision::Second);

/// The full size as decimal text: no separators, no leading zeros, never cut to 32 bits;
/// "???" for a size nobody told.
std::string FormatSize(std::optional<std::uint64_t> length);
/// The entry's time as FormatModified writes it; empty without one.
std::string FormatModified(const FileEntry& entry);
/// A size as people read it, the one rule of the list, the dialogs and the command line:
/// "512 bytes", "316.9 kB", "4.4 MB" (1000 to the kilobyte, one decimal), with the given decimal
/// point.
std::string ShortSize(std::uint64_t bytes, std::string_view decimalPoint = ".");
FileEntry MakeFileEntry(const FoundFile& found);
