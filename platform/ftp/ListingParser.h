#pragma once
// Turns the lines of a directory listing into entries: MLSD facts and the LIST forms servers
// send (Unix "ls -l" and its variants, NetWare, MS-DOS/IIS, EPLF, VMS, OS/2, AS/400, OS-9,
// VxWorks, and with the SYST answer's help MVS and z/VM). A line that is no entry and no
// known heading is handed back as unreadable, never dropped in silence. Names are untrusted:
// "." and ".." are dropped, and whoever reads a listing refuses, aloud, the names that would
// lead out of the directory (StaysInDirectory).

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
    std::string linkTarget;  ///< where a link leads, where the listing says so
};

/// One MLSD line ("type=file;size=10;modify=20240307140509; name"). Times are UTC.
std::optional<ListedEntry> ParseMlsdLine(std::string_view line);

/// One LIST line. system is the server's answer to SYST ("UNIX Type: L8", "MVS is the
/// operating system..."), which settles the forms a line's shape cannot. Times without a year
/// take the year that brings them nearest to now; LIST times are the server's local time and
/// are read as this machine's.
std::optional<ListedEntry> ParseListLine(std::string_view line, std::time_t now, std::string_view system = {});

struct ParsedListing {
    std::vector<ListedEntry> entries;
    std::vector<std::string> unreadable;  ///< lines that are neither an entry nor a heading
};

/// Splits data into lines (CR LF or LF) and parses each with MLSD rules (mlsd) or LIST rules.
/// every, when given, is called after each 1024 lines: a long listing lets the window work.
ParsedListing ParseListing(std::string_view data, bool mlsd, std::time_t now, std::string_view system = {},
                           const std::function<void()>& every = {});
