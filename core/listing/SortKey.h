#pragma once
// Sort keys of the file list: computed once per row and sort, then compared without regard
// to the case of letters.

#include <array>
#include <string_view>

struct FileEntry;

/// The orders of the file list; a stored number that is none of these sorts by name.
enum class SortedBy : int { Name = 0, Date = 1, Type = 2, Size = 3 };

/// At most 29 characters and a terminating zero.
using SortKey = std::array<char, 30>;

/// The key of entry for the order sortedBy:
///  - name: the name cut to 29 characters;
///  - date: the entry's modification time (not its text), entries without one first;
///  - type: what follows the first "." of the name (empty without one), cut to 29;
///  - size: the byte count, entries whose size is not a number first.
SortKey MakeSortKey(const FileEntry& entry, SortedBy sortedBy);

/// Negative, zero or positive as a sorts before, with or after b. ASCII letters compare
/// without regard to case; every other byte compares by its unsigned value.
int CompareKeys(const char* a, const char* b);

/// Compares two whole texts the same way; used for tree labels.
int CompareNoCase(std::string_view a, std::string_view b);
