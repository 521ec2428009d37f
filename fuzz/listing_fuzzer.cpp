// The listing parser on arbitrary listings, as MLSD and as LIST: every entry it gives has a
// name, never the directory itself or its parent (the reader refuses names that lead elsewhere).

#include "platform/ftp/ListingParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Each line is an entry, a heading or unreadable, under each system's rules.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const char* system : {"", "MVS is the operating system of this server.", "z/VM Version 7", "mlsd"}) {
        const bool mlsd = std::string_view(system) == "mlsd";
        const ParsedListing parsed = ParseListing(text, mlsd, 1765540800, mlsd ? "" : system);
        for (const ListedEntry& entry : parsed.entries) {
            if (entry.name.empty() || entry.name == "." || entry.name == "..")
                __builtin_trap();
        }
        if (parsed.entries.size() + parsed.unreadable.size() > lines)
            __builtin_trap();
    }
    return 0;
}
