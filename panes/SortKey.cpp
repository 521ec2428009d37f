#include "panes/SortKey.h"

#include "panes/DirNode.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr std::size_t kKeyLength = 29;

unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

std::string_view Slice(std::string_view text, std::size_t pos, std::size_t count = std::string_view::npos)
{
    return pos >= text.size() ? std::string_view{} : text.substr(pos, count);
}

// "03/07/98  02:05:09  PM" gives "9803/07PM  02:05:09  PM": year first, so that the text
// sorts by year, date, half of the day and then time.
std::string DateKey(std::string_view m)
{
    std::string_view trimmed = m;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.remove_suffix(1);
    std::string key;
    key += Slice(m, 6, 2);
    key += Slice(m, 0, 5);
    key += trimmed.size() >= 2 ? trimmed.substr(trimmed.size() - 2) : trimmed;
    key += Slice(m, 8);
    return key;
}

} // namespace

SortKey MakeSortKey(const FileEntry& entry, int sortedBy)
{
    std::string_view source;
    std::string date;
    if (sortedBy == 1) {
        date = DateKey(entry.modified);
        source = date;
    } else if (sortedBy == 2) {
        const std::size_t dot = entry.name.find('.');
        source = dot == std::string::npos ? std::string_view{} : std::string_view(entry.name).substr(dot + 1);
    } else {
        source = entry.name;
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
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
