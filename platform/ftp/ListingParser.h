#pragma once
// Turns the lines of a directory listing into entries: MLSD facts, the Unix "ls -l" forms and
// the MS-DOS/IIS form. Lines that cannot be understood are skipped. Names are untrusted: "."
// and ".." are dropped, and whoever reads a listing refuses, aloud, the names that would lead
// out of the directory (StaysInDirectory).

#include "platform/fs/FileFind.h"
#include "platform/fs/Paths.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ListedEntry : FoundFile {
    /// A link whose kind the listing does not tell (a Unix "l" line, or MLSD's OS.unix=slink);
    /// isDirectory is false until someone finds out.
    bool kindUnknown = false;
};

/// One MLSD line ("type=file;size=10;modify=20240307140509; name"). Times are UTC.
std::optional<ListedEntry> ParseMlsdLine(std::string_view line);

/// One LIST line in the Unix or the MS-DOS form. Times without a year are taken as the most
/// recent such date not later than a day after now; LIST times are the server's local time
/// and are read as this machine's local time.
std::optional<ListedEntry> ParseListLine(std::string_view line, std::time_t now);

/// Splits data into lines (CR LF or LF) and parses each with MLSD rules (mlsd) or LIST rules.
/// every, when given, is called after each 1024 lines: a long listing lets the window work.
std::vector<ListedEntry> ParseListing(std::string_view data, bool mlsd, std::time_t now,
                                      const std::function<void()>& every = {});
