/*
 * Turns an entry into a fixed-size, NUL-ended key for one order. It compares keys and names byte
 * by byte, with ASCII letters folded to lower case.
 */
#include "panes/SortKey.h"

#include "panes/DirNode.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr std::size_t kKeyLength = 29;

unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// 20 digits that sort as the numbers do.
std::string NumberKey(std::uint64_t number)
{
    // 21 bytes, because an unsigned 64-bit number has at most 20 digits, plus the NUL;
    // zero-padded, 42 becomes eighteen zeros and then 42, so text order equals number order.
    char digits[21];
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(number));
    return digits;
}

// The time's key: those without a time (the least number) first.
std::string TimeKey(std::int64_t time) { return NumberKey(static_cast<std::uint64_t>(time) ^ (std::uint64_t{1} << 63)); }

// The size's key: an unknown size before every number, 0 included.
std::string SizeKey(const FileEntry& entry)
{
    const std::optional<std::uint64_t> size = SizeOf(entry);
    return size ? "1" + NumberKey(*size) : std::string("0");
}

} // namespace

SortKey MakeSortKey(const FileEntry& entry, SortedBy sortedBy)
{
    std::string_view source;
    // date owns the number key's text so that source does not point into a destroyed temporary.
    std::string date;
    if (sortedBy == SortedBy::Date || sortedBy == SortedBy::Size) {
        date = sortedBy == SortedBy::Date ? TimeKey(entry.time) : SizeKey(entry);
        source = date;
    } else if (sortedBy == SortedBy::Type) {
        // The type is everything after the first dot, so "a.tar.gz" gives "tar.gz"; a name without
        // a dot gets the empty key and comes before any type.
        const std::size_t dot = entry.name.find('.');
        source = dot == std::string::npos ? std::string_view{} : std::string_view(entry.name).substr(dot + 1);
    } else {
        source = entry.name;
    }
    SortKey key{};
    // Keys keep at most 29 bytes, so two names alike in their first 29 compare equal here.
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
    // When one is a prefix of the other, the shorter comes first: "ab" before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
