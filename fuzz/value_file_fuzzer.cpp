// The value store's file parser on arbitrary text; what it accepts must survive a round trip.

#include "platform/store/ValueStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<StoredKey> keys;
    // Input the parser rejects ends the run; only accepted text has to survive the round trip.
    if (!ParseValueFile(std::string(reinterpret_cast<const char*>(data), size), keys))
        return 0;
    std::vector<StoredKey> again;
    // Formatting the parsed keys and parsing them again must succeed and give the same number of
    // keys.
    if (!ParseValueFile(FormatValueFile(keys), again) || again.size() != keys.size())
        __builtin_trap();
    // Keys and values are compared by position, so their order must survive the round trip too.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (again[k].path != keys[k].path || again[k].values.size() != keys[k].values.size())
            __builtin_trap();
        for (std::size_t v = 0; v < keys[k].values.size(); ++v) {
            const StoredValue& a = keys[k].values[v];
            const StoredValue& b = again[k].values[v];
            if (a.name != b.name || a.type != b.type || a.data != b.data)
                __builtin_trap();
        }
    }
    return 0;
}
