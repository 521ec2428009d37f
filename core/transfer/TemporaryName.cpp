#include "core/transfer/TemporaryName.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kSuffix = ".tidewell-part";
constexpr std::size_t kLongestName = 255;  // bytes, as most file systems and servers allow
// A long name's temporary keeps more of its head than this: names alike this far share a stem.
constexpr std::size_t kStemLength = 200;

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

std::string TemporaryStem(const std::string& name)
{
    // "NAME~N.tidewell-part" and "HEAD~DIGEST.tidewell-part" lead back to NAME and HEAD; so
    // does "NAME~N", whose temporary is NAME's second one.
    std::string stem = name;
    for (bool shorter = true; shorter;) {
        shorter = false;
        const std::string_view suffix = kSuffix;
        if (stem.size() > suffix.size() && stem.ends_with(suffix)) {
            stem.resize(stem.size() - suffix.size());
            shorter = true;
        }
        const std::size_t tilde = stem.rfind('~');
        if (tilde != std::string::npos && tilde > 0 && tilde + 1 < stem.size() &&
            stem.find_first_not_of("0123456789abcdef", tilde + 1) == std::string::npos) {
            stem.resize(tilde);
            shorter = true;
        }
    }
    return stem.substr(0, kStemLength);
}
