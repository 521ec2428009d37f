// The listing parser on arbitrary listings, as MLSD and as LIST: every entry it gives has a
// name that is safe to put after a directory and a "/".

#include "platform/ftp/ListingParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool mlsd : {true, false}) {
        for (const ListedEntry& entry : ParseListing(text, mlsd, 1765540800)) {
            if (!IsSafeName(entry.name) || entry.name.find('/') != std::string::npos)
                __builtin_trap();
        }
    }
    return 0;
}
