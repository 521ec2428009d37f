#include "platform/ftp/ListingParser.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace {

bool IsDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool ParseUnsigned(std::string_view text, std::uint64_t& value)
{
    if (!IsDigits(text) || text.size() > 19)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return true;
}

int Number(std::string_view text)
{
    int value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Calendar fields to a time: UTC or local. Local times go through the time-zone offset
// localtime_r finds rather than through mktime, which reads the zone's rules from disk again
// on every call; ParseListing has them read afresh once per listing.
std::optional<std::time_t> MakeTime(int year, int month, int day, int hour, int minute, int second, bool utc)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const std::time_t asUtc = ::timegm(&tm);
    if (asUtc == static_cast<std::time_t>(-1))
        return std::nullopt;
    if (utc)
        return asUtc;
    // The offset at the guess, then at the result: they differ only across a change of
    // daylight saving time, where the second one is right.
    std::tm local{};
    if (::localtime_r(&asUtc, &local) == nullptr)
        return std::nullopt;
    std::time_t t = asUtc - local.tm_gmtoff;
    if (::localtime_r(&t, &local) == nullptr)
        return std::nullopt;
    t = asUtc - local.tm_gmtoff;
    return t;
}

struct Fields {
    std::vector<std::string_view> words;
    std::vector<std::size_t> ends;  // offset just past each word in the line
};

// The first count blank-separated words of line, with where each ends.
Fields Split(std::string_view line, std::size_t count)
{
    Fields f;
    std::size_t at = 0;
    while (f.words.size() < count) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at >= line.size())
            break;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        f.words.push_back(line.substr(start, at - start));
        f.ends.push_back(at);
    }
    return f;
}

int MonthOf(std::string_view word)
{
    static const std::array<const char*, 12> months{"jan", "feb", "mar", "apr", "may", "jun",
                                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() != 3)
        return 0;
    const std::string lower = Lower(word);
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (lower == months[i])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// "drwxr-xr-x 2 owner group 4096 Mar  7 14:05 name": the date is found by its shape (a month
// name, a day, then a time or a year), so a missing group or a device's "1, 3" does not matter.
std::optional<ListedEntry> ParseUnix(std::string_view line, std::time_t now)
{
    const char kind = line.empty() ? '\0' : line[0];
    if (std::string_view("-dlcbps").find(kind) == std::string_view::npos || line.size() < 10)
        return std::nullopt;
    const Fields f = Split(line, 12);
    for (std::size_t m = 2; m + 2 < f.words.size(); ++m) {
        const int month = MonthOf(f.words[m]);
        const std::string_view dayWord = f.words[m + 1];
        const std::string_view last = f.words[m + 2];
        if (month == 0 || !IsDigits(dayWord) || dayWord.size() > 2)
            continue;
        const int day = Number(dayWord);
        std::optional<std::time_t> when;
        if (last.size() == 5 && last[2] == ':' && IsDigits(last.substr(0, 2)) && IsDigits(last.substr(3))) {
            std::tm nowTm{};
            ::localtime_r(&now, &nowTm);
            const int hour = Number(last.substr(0, 2));
            const int minute = Number(last.substr(3));
            int year = nowTm.tm_year + 1900;
            when = MakeTime(year, month, day, hour, minute, 0, false);
            if (when && *when > now + 86400)
                when = MakeTime(year - 1, month, day, hour, minute, 0, false);
        } else if (last.size() == 4 && IsDigits(last)) {
            when = MakeTime(Number(last), month, day, 0, 0, 0, false);
        } else {
            continue;
        }
        if (!when)
            return std::nullopt;
        const std::size_t nameAt = f.ends[m + 2] + 1;  // one blank after the time or year
        if (nameAt >= line.size())
            return std::nullopt;
        ListedEntry entry;
        entry.name = std::string(line.substr(nameAt));
        entry.lastWriteTime = *when;
        entry.isDirectory = kind == 'd';
        if (kind == 'l') {
            const std::size_t arrow = entry.name.find(" -> ");
            if (arrow != std::string::npos)
                entry.name.resize(arrow);
            entry.isLink = true;
            entry.kindUnknown = true;
        }
        std::uint64_t size = 0;
        if (kind != 'c' && kind != 'b' && ParseUnsigned(f.words[m - 1], size))
            entry.length = size;
        return entry;
    }
    return std::nullopt;
}

// "03-07-98  02:05PM       <DIR>          name" or "... 123 name"; years of two or four digits.
std::optional<ListedEntry> ParseDos(std::string_view line)
{
    const Fields f = Split(line, 3);
    if (f.words.size() < 3)
        return std::nullopt;
    const std::string_view date = f.words[0];
    const std::string_view time = f.words[1];
    if ((date.size() != 8 && date.size() != 10) || date[2] != '-' || date[5] != '-' || !IsDigits(date.substr(0, 2)) ||
        !IsDigits(date.substr(3, 2)) || !IsDigits(date.substr(6)))
        return std::nullopt;
    if (time.size() != 7 || time[2] != ':' || !IsDigits(time.substr(0, 2)) || !IsDigits(time.substr(3, 2)))
        return std::nullopt;
    const std::string half = Lower(time.substr(5));
    if (half != "am" && half != "pm")
        return std::nullopt;
    int year = Number(date.substr(6));
    if (date.size() == 8)
        year += year < 70 ? 2000 : 1900;
    int hour = Number(time.substr(0, 2));
    if (hour < 1 || hour > 12)
        return std::nullopt;
    hour = hour % 12 + (half == "pm" ? 12 : 0);
    const auto when = MakeTime(year, Number(date.substr(0, 2)), Number(date.substr(3, 2)), hour, Number(time.substr(3, 2)), 0, false);
    if (!when)
        return std::nullopt;

    ListedEntry entry;
    entry.lastWriteTime = *when;
    const std::string_view third = f.words[2];
    if (third == "<DIR>") {
        entry.isDirectory = true;
    } else if (!ParseUnsigned(third, entry.length)) {
        return std::nullopt;
    }
    std::size_t at = f.ends[2];
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size())
        return std::nullopt;
    entry.name = std::string(line.substr(at));
    return entry;
}

std::optional<std::time_t> ParseMlsdTime(std::string_view value)
{
    if (value.size() < 14 || !IsDigits(value.substr(0, 14)))
        return std::nullopt;
    return MakeTime(Number(value.substr(0, 4)), Number(value.substr(4, 2)), Number(value.substr(6, 2)),
                    Number(value.substr(8, 2)), Number(value.substr(10, 2)), Number(value.substr(12, 2)), true);
}

} // namespace

std::optional<ListedEntry> ParseMlsdLine(std::string_view line)
{
    // The facts end at the first blank; the name is everything after it, blanks included.
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    ListedEntry entry;
    entry.name = std::string(line.substr(blank + 1));
    std::string_view facts = line.substr(0, blank);
    bool typed = false;
    while (!facts.empty()) {
        const std::size_t semicolon = facts.find(';');
        const std::string_view fact = facts.substr(0, semicolon);
        facts = semicolon == std::string_view::npos ? std::string_view{} : facts.substr(semicolon + 1);
        const std::size_t equals = fact.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string key = Lower(fact.substr(0, equals));
        const std::string_view value = fact.substr(equals + 1);
        if (key == "type") {
            const std::string type = Lower(value);
            if (type == "cdir" || type == "pdir")
                return std::nullopt;  // the directory itself and its parent
            typed = true;
            entry.isDirectory = type == "dir";
            if (type.rfind("os.unix=slink", 0) == 0 || type.rfind("os.unix=symlink", 0) == 0) {
                entry.isLink = true;
                entry.kindUnknown = true;
            }
        } else if (key == "size" || key == "sizd") {
            ParseUnsigned(value, entry.length);
        } else if (key == "modify") {
            if (const auto when = ParseMlsdTime(value))
                entry.lastWriteTime = *when;
        }
    }
    if (!typed)
        return std::nullopt;
    return entry;
}

std::optional<ListedEntry> ParseListLine(std::string_view line, std::time_t now)
{
    if (auto entry = ParseUnix(line, now))
        return entry;
    return ParseDos(line);
}

std::vector<ListedEntry> ParseListing(std::string_view data, bool mlsd, std::time_t now, const std::function<void()>& every)
{
    ::tzset();  // the zone's rules as they are now, once for all the lines
    std::vector<ListedEntry> entries;
    std::size_t start = 0;
    for (std::size_t count = 1; start < data.size(); ++count) {
        if (every && count % 1024 == 0)
            every();
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::optional<ListedEntry> entry = mlsd ? ParseMlsdLine(line) : ParseListLine(line, now);
        // "." and ".." are the directory and its parent; any other name, even one that would
        // lead elsewhere, is handed on for the reader to refuse aloud.
        if (entry && !entry->name.empty() && entry->name != "." && entry->name != "..")
            entries.push_back(std::move(*entry));
    }
    return entries;
}
