/*
 * Builds one fixed-size, zero-terminated key per row and sort order. Numbers become 20 zero-padded
 * digits, so byte order equals numeric order; texts become the name or the text after its first
 * dot, cut short. CompareKeys and CompareNoCase compare byte by byte and fold only ASCII A to Z.
 */
#include "core/listing/SortKey.h"

#include "core/listing/DirNode.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// 29 characters leave room for the terminating zero in the 30-character key.
constexpr std::size_t kKeyLength = 29;

unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// A key of 20 digits that sort as the numbers do, after prefix (none when 0), written
// straight into the key: no allocation per row.
SortKey NumberKey(std::uint64_t number, char prefix = 0)
{
    SortKey key{};
    char* at = key.data();
    if (prefix != 0)
        *at++ = prefix;
    // Size 21 allows 20 digits and a zero. With a prefix the zero lands at index 21, still inside
    // the key; 42 becomes "00000000000000000042".
    std::snprintf(at, 21, "%020llu", static_cast<unsigned long long>(number));
    return key;
}

} // namespace

SortKey MakeSortKey(const FileEntry& entry, SortedBy sortedBy)
{
    if (sortedBy == SortedBy::Date)  // those without a time (the least number) first
        return NumberKey(static_cast<std::uint64_t>(entry.time) ^ (std::uint64_t{1} << 63));
    if (sortedBy == SortedBy::Size) {  // an unknown size before every number, 0 included
        const std::optional<std::uint64_t>& size = entry.size;
        // An unknown size is "0" then zero, which is below any key starting with '1'.
        return size ? NumberKey(*size, '1') : SortKey{'0'};
    }
    std::string_view source = entry.name;
    if (sortedBy == SortedBy::Type) {
        const std::size_t dot = entry.name.find('.');
        // "a.tar.gz" gives "tar.gz"; a name without a dot gives an empty key.
        source = dot == std::string::npos ? std::string_view{} : source.substr(dot + 1);
    }
    SortKey key{};
    const std::size_t n = std::min(source.size(), kKeyLength);
    std::copy_n(source.data(), n, key.data());
    key[n] = '\0';
    return key;
}

int CompareKeys(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const unsigned char x = Fold(*a);
        const unsigned char y = Fold(*b);
        // Stops at the first difference or the shared end, so a key ending early sorts first: "ab"
        // before "abc".
        if (x != y || x == 0)
            return int(x) - int(y);
    }
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        if (x != y)
            return int(x) - int(y);
    }
    // With an equal common part, the shorter text sorts first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
