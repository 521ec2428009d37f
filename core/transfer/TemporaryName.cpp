#include "core/transfer/TemporaryName.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr const char* kSuffix = ".tidewell-part";
constexpr std::size_t kLongestName = 255;  // bytes, as most file systems and servers allow

std::string Digest(const std::string& text)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a: enough to keep two long names apart
    for (const unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

} // namespace

std::string TemporaryName(const std::string& name, int attempt)
{
    const std::string tail = (attempt > 0 ? "~" + std::to_string(attempt) : std::string()) + kSuffix;
    if (name.size() + tail.size() <= kLongestName)
        return name + tail;
    const std::string digest = "~" + Digest(name);
    std::size_t head = kLongestName - tail.size() - digest.size();
    // Never cut a character in two: step back over UTF-8 continuation bytes.
    while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80)
        --head;
    return name.substr(0, head) + digest + tail;
}
