// The listing parser on arbitrary listings, as MLSD and as LIST: every entry it gives has a
// name, never the directory itself or its parent (the reader refuses names that lead elsewhere).

#include "platform/ftp/ListingParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool mlsd : {true, false}) {
        for (const ListedEntry& entry : ParseListing(text, mlsd, 1765540800)) {
            if (entry.name.empty() || entry.name == "." || entry.name == "..")
                __builtin_trap();
        }
    }
    return 0;
}
