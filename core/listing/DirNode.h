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

/// One file of a directory, as texts ready to show, and the time the texts show for sorting.
struct FileEntry {
    static constexpr std::int64_t kNoTime = INT64_MIN;
    std::string name;               ///< as the machine names it
    std::string size;               ///< byte count as unsigned decimal text
    std::string modified;           ///< local time as "%m/%d/%y  %I:%M:%S  %p"
    std::int64_t time = kNoTime;    ///< the modification time itself; kNoTime when there is none
    TimePrecision precision = TimePrecision::Second;  ///< how much of time the machine told
};

/// An entry with its modification time both shown and kept (kNoTime where it cannot be shown).
/// A time known only to the day shows as a date; without one (TimePrecision::None) nothing.
FileEntry EntryOf(std::string name, std::string size, std::time_t when, TimePrecision precision = TimePrecision::Second);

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

/// The full size as decimal text: no separators, no leading zeros, never cut to 32 bits.
std::string FormatSize(std::uint64_t length);
/// A size as people read it, the one rule of the list, the dialogs and the command line:
/// "512 bytes", "316.9 kB", "4.4 MB" (1000 to the kilobyte, one decimal), with the given decimal
/// point.
std::string ShortSize(std::uint64_t bytes, std::string_view decimalPoint = ".");
/// An entry's size as a number; nothing when its text is not one ("???").
std::optional<std::uint64_t> SizeOf(const FileEntry& entry);

FileEntry MakeFileEntry(const FoundFile& found);
