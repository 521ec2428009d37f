// The profile file reader on arbitrary bytes: it may refuse them, never crash, hang or take
// memory the input does not justify.

#include "platform/archive/Archive.h"
#include "core/settings/ProfileStore.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ArchiveReader archive(in, size);
    ProfileStore store;
    try {
        store.Read(archive);
    } catch (const ArchiveError&) {
    }
    // Whatever was read writes back and reads again to the same profiles.
    ArchiveWriter writer;
    store.Write(writer);
    std::istringstream again(writer.bytes());
    ArchiveReader second(again, writer.bytes().size());
    ProfileStore back;
    back.Read(second);
    if (back.size() != store.size())
        __builtin_trap();
    return 0;
}
