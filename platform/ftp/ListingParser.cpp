/*
 * Reads directory listings into ListedEntry records. ParseListing walks the data line by line.
 * MLSD lines go to ParseMlsdLine, which reads the facts and the name. LIST lines are split into
 * blank-separated words, rejoined where VMS wrapped a long name, skipped when they are headings,
 * and handed to ParseWords, which tries each server form in a fixed order until one accepts the
 * line. Lines no form accepts are gathered as unreadable, and "." and ".." are dropped; the SYST
 * answer decides only whether the mainframe forms are tried first.
 */
#include "platform/ftp/ListingParser.h"

#include "platform/ftp/ListingDates.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_set>

namespace {

// At most 19 digits, so the value fits in 64 bits, since nineteen nines are below 2^64; empty text
// already fails in AllDigits.
bool ParseUnsigned(std::string_view text, std::uint64_t& value)
{
    if (!AllDigits(text) || text.size() > 19)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return true;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only space and tab separate words; any other byte, control characters included, belongs to a
// word.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words are views into the line they were split from, so they are valid only while that line's
// bytes live; words and ends always have the same length.
struct Words {
    std::vector<std::string_view> words;
    std::vector<std::size_t> ends;  // offset just past each word in the line

    std::size_t size() const { return words.size(); }
    const std::string_view& operator[](std::size_t at) const { return words[at]; }
};

// The blank-separated words of line (at most count), with where each ends.
Words Split(std::string_view line, std::size_t count = 64)
{
    // Leading, repeated and trailing blanks make no empty words: "  a  b " gives "a" and "b" with
    // ends 3 and 6. Text past the count-th word is not split; callers that take a name read it
    // from the line itself.
    Words f;
    std::size_t at = 0;
    while (f.words.size() < count) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at >= line.size())
            break;
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at]))
            ++at;
        f.words.push_back(line.substr(start, at - start));
        f.ends.push_back(at);
    }
    return f;
}

// What follows word index: from the first non-blank on, trailing blanks kept (they are part
// of some names).
std::string_view RestAfter(std::string_view line, const Words& w, std::size_t word)
{
    // word must be below w.size(). The blanks between that word and the rest are skipped, while
    // blanks inside and after the name are kept.
    std::size_t at = w.ends[word];
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    return line.substr(at);
}

// "20,480", "20.480" and "20 480" are not sizes in a Unix listing, but "20,480" is in DOS's.
bool ParseGrouped(std::string_view text, std::uint64_t& value)
{
    // Plain digits are taken first. Otherwise each ',' or '.' must have 3, 7, 11 and so on bytes
    // after it, which puts whole groups of three digits behind it. "20,480" has 3 bytes after its
    // comma and gives 20480, "1,234,567" has 7 and then 3, and "20," and ",480" fail.
    if (ParseUnsigned(text, value))
        return true;
    std::string digits;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ',' || c == '.') {
            if (at == 0 || (text.size() - at - 1) % 4 != 3)
                return false;
            continue;
        }
        digits += c;
    }
    return ParseUnsigned(digits, value);
}

// A Unix listing's size: "20480", "33.5k", "1.2M", "4G" (1024 to the k), or digits run into
// the group name ("staff20480").
bool ParseUnixSize(std::string_view word, std::uint64_t& value)
{
    // Plain digits are taken first. A last letter k, m, g, t or p scales by 1024 raised to its
    // place in "kmgtp" plus one. The whole part must be below 2^20, and at most three fraction
    // digits are read. "33.5k" is 33 × 1024 + 512 = 34304, and "1.2M" is 1048576 + 209715 =
    // 1258291, with the fraction's bytes truncated.
    if (ParseUnsigned(word, value))
        return true;
    if (word.empty())
        return false;
    static constexpr std::string_view kUnits = "kmgtp";
    const std::size_t unit = kUnits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(word.back()))));
    if (unit != std::string_view::npos && word.size() >= 2) {
        const std::string_view number = word.substr(0, word.size() - 1);
        const std::size_t dot = number.find('.');
        const std::string_view whole = number.substr(0, dot);
        const std::string_view part = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
        std::uint64_t units = 0;
        if (ParseUnsigned(whole, units) && (dot == std::string_view::npos || AllDigits(part)) && part.size() <= 3 &&
            units < (1ull << 20)) {
            std::uint64_t scale = 1024;
            for (std::size_t i = 0; i < unit; ++i)
                scale *= 1024;
            double fraction = 0;
            // The fraction is built from its last digit back: "25" gives (0 + 5) / 10 = 0.5, then
            // (0.5 + 2) / 10 = 0.25.
            for (std::size_t i = part.size(); i > 0; --i)
                fraction = (fraction + (part[i - 1] - '0')) / 10;
            value = units * scale + static_cast<std::uint64_t>(fraction * static_cast<double>(scale));
            return true;
        }
    }
    // Failing that, a run of trailing digits counts when a letter stands right before it:
    // "staff20480" gives 20480, while "x-20480" fails.
    std::size_t digits = word.size();
    while (digits > 0 && word[digits - 1] >= '0' && word[digits - 1] <= '9')
        --digits;
    if (digits == 0 || digits == word.size() || !std::isalpha(static_cast<unsigned char>(word[digits - 1])))
        return false;
    return ParseUnsigned(word.substr(digits), value);
}

// The kind letter of a Unix-like listing's first word, or 0 when it is none: "drwxr-xr-x",
// "-rw-r--r--+", numeric "0100644" and NetWare's "d [RWCEAFMS]".
char UnixKind(const Words& w)
{
    // Fewer than three words is no Unix-like line. NetWare's form is told by a lone "d" or "-"
    // followed by a bracketed rights word.
    if (w.size() < 3)
        return 0;
    const std::string_view mode = w[0];
    if ((mode == "d" || mode == "-") && w[1].size() >= 2 && w[1].front() == '[' && w[1].back() == ']')
        return mode[0];
    // A six- or seven-digit octal mode is read by its file-type bits. For "0100644", masking with
    // 0170000 leaves 0100000, a file. 0040000 is a directory and 0120000 a link; any other type is
    // no entry.
    if ((mode.size() == 6 || mode.size() == 7) && mode.find_first_not_of("01234567") == std::string_view::npos) {
        unsigned value = 0;
        for (const char c : mode)
            value = value * 8 + static_cast<unsigned>(c - '0');
        switch (value & 0170000) {
        case 0040000: return 'd';
        case 0120000: return 'l';
        case 0100000: return '-';
        default: return 0;
        }
    }
    // Symbolic modes have only their first ten characters checked, so a trailing "+", "." or "@"
    // after the permissions passes. The kind letter returned may also be c, b, p or s.
    if (mode.size() < 10 || std::string_view("-dlcbps").find(mode[0]) == std::string_view::npos)
        return 0;
    for (std::size_t at = 1; at < 10; ++at) {
        if (std::string_view("rwxsStTlL-").find(mode[at]) == std::string_view::npos)
            return 0;
    }
    return mode[0];
}

// Only 'd' makes a directory. A link's name is cut at its first " -> " and the rest kept as the
// target. Its kind is marked unknown, as the line does not say whether the target is a file or a
// directory.
void SetKind(ListedEntry& entry, char kind)
{
    entry.isDirectory = kind == 'd';
    if (kind == 'l') {
        const std::size_t arrow = entry.name.find(" -> ");
        if (arrow != std::string::npos) {
            entry.linkTarget = entry.name.substr(arrow + 4);
            entry.name.resize(arrow);
        }
        entry.isLink = true;
        entry.kindUnknown = true;
    }
}

// "drwxr-xr-x 2 owner group 4096 Mar  7 14:05 name": the date is found by its shape, so a
// missing group, a device's "1, 3" or a NetWare rights field does not matter.
std::optional<ListedEntry> ParseUnix(std::string_view line, const Words& w, std::time_t now)
{
    const char kind = UnixKind(w);
    if (kind == 0)
        return std::nullopt;
    // w[1] exists, because UnixKind accepts only lines of three or more words.
    const bool netware = w[1].front() == '[';
    std::optional<ListedTime> date;
    // The first place from word 2 on where a Unix date reads wins. The loop's ++m runs once more
    // after that, so m ends one past the date's first word.
    std::size_t m = 2;
    for (; m + 1 < w.size() && !date; ++m)
        date = ReadUnixDate(w.words, m, now);
    // A numeric date is tried only where no other date form fits, and only right after a word that
    // reads as a number, the would-be size. m is set one past its start to match the loop above.
    for (std::size_t n = 2; !date && n + 1 < w.size(); ++n) {
        std::uint64_t size = 0;
        if (ParseUnsigned(w[n - 1], size) && (date = ReadNumericDate(w.words, n, now)))
            m = n + 1;
    }
    ListedEntry entry;
    std::size_t sizeWord = 0;
    std::size_t nameAfter = 0;
    if (date) {
        --m;  // the date's first word
        if (date->end >= w.size())
            return std::nullopt;  // no name
        // The size is the word just before the date, and the name starts after the date's last
        // word, date->end - 1.
        sizeWord = m - 1;
        nameAfter = date->end - 1;
        entry.lastWriteTime = date->when;
        entry.precision = date->precision;
    } else {
        // No date at all: "-rw-r--r-- 1 owner group 20480 name", unless a time or a year
        // stands where a name would be, the sign of a date not understood.
        const std::size_t last = w.size() >= 6 ? 4 : 3;
        std::uint64_t ignored = 0;
        // With six or more words the size is word 4, after mode, link count, owner and group; with
        // five it is word 3. Either way it must be plain digits.
        if (w.size() < 5 || !ParseUnsigned(w[last], ignored))
            return std::nullopt;
        int hour, minute, second;
        bool withSeconds;
        // If any of the three words after the size reads as a clock or a four-digit number, the
        // line is refused, so a date not understood never ends up in a name.
        for (std::size_t at = last + 1; at < w.size() && at <= last + 3; ++at) {
            if (ReadClock(w[at], hour, minute, second, withSeconds) || (w[at].size() == 4 && AllDigits(w[at])))
                return std::nullopt;
        }
        sizeWord = last;
        nameAfter = last;
        entry.precision = TimePrecision::None;
    }
    // One blank after the date, as ls writes it; NetWare pads with more.
    std::size_t nameAt = w.ends[nameAfter] + 1;
    if (netware)
        while (nameAt < line.size() && IsBlank(line[nameAt]))
            ++nameAt;
    // Skipping exactly one byte past the word's end keeps the leading blanks of a name such as "
    // notes". A line that ends there has no name and is refused.
    if (nameAt >= line.size())
        return std::nullopt;
    // The name is read from the line, not from the words, so it keeps every blank and stays whole
    // even past Split's word limit.
    entry.name = std::string(line.substr(nameAt));
    SetKind(entry, kind);
    // Devices show major and minor numbers where a size would stand, so they get length 0 with the
    // size counted as known. A size word below index 2, or one ParseUnixSize cannot read, leaves
    // the size unknown.
    if (kind == 'c' || kind == 'b' || sizeWord < 2 || !ParseUnixSize(w[sizeWord], entry.length)) {
        entry.length = 0;
        entry.sizeKnown = kind == 'c' || kind == 'b';  // a device has no size to know
    }
    return entry;
}

bool ReadDosDate(std::string_view word, int& year, int& month, int& day)
{
    // "03-07-98", "03-07-1998", "1998-03-07", also with '/' or '.'.
    if (word.size() == 10 && (word[4] == '-' || word[4] == '/' || word[4] == '.') && word[7] == word[4] &&
        AllDigits(word.substr(0, 4)) && AllDigits(word.substr(5, 2)) && AllDigits(word.substr(8))) {
        year = DigitsValue(word.substr(0, 4));
        month = DigitsValue(word.substr(5, 2));
        day = DigitsValue(word.substr(8));
        return true;
    }
    // Otherwise the fields are month, day and year in two, two and two or four digits, with the
    // same separator twice; with '.' the first field is the day. Two-digit years below 70 are 20xx
    // and the rest 19xx, so "98" is 1998 and "26" is 2026.
    if ((word.size() != 8 && word.size() != 10) || (word[2] != '-' && word[2] != '/' && word[2] != '.') || word[5] != word[2] ||
        !AllDigits(word.substr(0, 2)) || !AllDigits(word.substr(3, 2)) || !AllDigits(word.substr(6)))
        return false;
    month = DigitsValue(word.substr(0, 2));
    day = DigitsValue(word.substr(3, 2));
    year = DigitsValue(word.substr(6));
    if (word[2] == '.')
        std::swap(month, day);  // "07.03.98" is day first
    if (word.size() == 8)
        year += year < 70 ? 2000 : 1900;
    return true;
}

// "03-07-98  02:05PM       <DIR>          name", "2026-11-03  14:05  20,480 name".
std::optional<ListedEntry> ParseDos(std::string_view line, const Words& w)
{
    // The time may carry its AM or PM joined, as in "02:05PM", or as the next word, as in "02:05
    // PM"; the separate word moves the size or <DIR> one word on.
    int year = 0, month = 0, day = 0;
    if (w.size() < 3 || !ReadDosDate(w[0], year, month, day))
        return std::nullopt;
    std::string_view time = w[1];
    std::size_t next = 2;
    std::string half;
    if (time.size() > 2) {
        const std::string tail = Lower(time.substr(time.size() - 2));
        if (tail == "am" || tail == "pm") {
            half = tail;
            time.remove_suffix(2);
        }
    }
    if (half.empty() && w.size() > 3 && (Lower(w[2]) == "am" || Lower(w[2]) == "pm")) {
        half = Lower(w[2]);
        next = 3;
    }
    int hour = 0, minute = 0, second = 0;
    bool withSeconds = false;
    if (!ReadClock(time, hour, minute, second, withSeconds))
        return std::nullopt;
    // A 12-hour clock needs an hour from 1 to 12. hour % 12 maps 12 AM to 0 and 12 PM to 12, and 2
    // PM becomes 14.
    if (!half.empty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (half == "pm" ? 12 : 0);
    }
    const auto when = CalendarTime(year, month, day, hour, minute, second, false);
    if (!when || next >= w.size())
        return std::nullopt;
    ListedEntry entry;
    entry.lastWriteTime = *when;
    entry.precision = withSeconds ? TimePrecision::Second : TimePrecision::Minute;
    const std::string_view third = w[next];
    // A junction is listed as a directory that is also a link. Any other word here must be a size,
    // with or without group separators, or the line is no DOS entry.
    if (third == "<DIR>" || third == "<JUNCTION>") {
        entry.isDirectory = true;
        entry.isLink = third == "<JUNCTION>";
    } else if (!ParseGrouped(third, entry.length)) {
        return std::nullopt;
    }
    // The name is everything after that word, with blanks inside and at the end kept.
    const std::string_view name = RestAfter(line, w, next);
    if (name.empty())
        return std::nullopt;
    entry.name = std::string(name);
    return entry;
}

// "+i8388621.29609,m1762178700,r,s20480,\treport.pdf": facts, a tab, the name.
std::optional<ListedEntry> ParseEplf(std::string_view line)
{
    // A leading '+', a tab and at least one byte after it are required; the name is everything
    // after the first tab.
    const std::size_t tab = line.find('\t');
    if (line.size() < 2 || line[0] != '+' || tab == std::string_view::npos || tab + 1 >= line.size())
        return std::nullopt;
    ListedEntry entry;
    entry.name = std::string(line.substr(tab + 1));
    entry.precision = TimePrecision::None;
    entry.sizeKnown = false;
    bool kind = false;
    std::string_view facts = line.substr(1, tab - 1);
    // Facts are separated by commas. Empty facts and unknown ones, such as the one starting with
    // "i" in the example, are passed over.
    while (!facts.empty()) {
        const std::size_t comma = facts.find(',');
        const std::string_view fact = facts.substr(0, comma);
        facts = comma == std::string_view::npos ? std::string_view{} : facts.substr(comma + 1);
        if (fact.empty())
            continue;
        std::uint64_t value = 0;
        if (fact == "/") {
            entry.isDirectory = true;
            kind = true;
        } else if (fact == "r") {
            kind = true;
        } else if (fact[0] == 's' && ParseUnsigned(fact.substr(1), value)) {
            entry.length = value;
            entry.sizeKnown = true;
        } else if (fact[0] == 'm' && ParseUnsigned(fact.substr(1), value) && value < (1ull << 40)) {
            entry.lastWriteTime = static_cast<std::time_t>(value);
            entry.precision = TimePrecision::Second;
        }
    }
    // A line with neither "/" nor "r" among its facts is refused.
    if (!kind)
        return std::nullopt;
    if (entry.isDirectory)
        entry.sizeKnown = true;
    return entry;
}

// "REPORT.PDF;3  40/40  3-NOV-2026 14:05:09  [WEB,WEB]  (RWED,RWED,RE,)"; directories are
// "NAME.DIR;1". The version is left off the name; the size is in 512-byte blocks.
std::optional<ListedEntry> ParseVms(const Words& w)
{
    // The first word must hold a ';' that is not at its start, with only digits after it.
    // "REPORT.PDF;3" keeps "REPORT.PDF", while "NAME;" and ";3" fail.
    if (w.size() < 4)
        return std::nullopt;
    const std::string_view full = w[0];
    const std::size_t semicolon = full.rfind(';');
    if (semicolon == std::string_view::npos || semicolon == 0 || !AllDigits(full.substr(semicolon + 1)))
        return std::nullopt;
    std::uint64_t blocks = 0;
    // Only the used blocks, before the '/', count; the bound of 2^50 keeps blocks × 512 within 64
    // bits.
    const std::string_view used = w[1].substr(0, w[1].find('/'));
    if (!ParseUnsigned(used, blocks) || blocks > (1ull << 50))
        return std::nullopt;
    // "3-NOV-2026"
    const std::string_view date = w[2];
    // The day has one or two digits and the year exactly four, and the month between the dashes
    // goes through MonthNamed. "3-NOV-2026" has its dashes at 1 and 5 and the month "NOV".
    const std::size_t dash1 = date.find('-');
    const std::size_t dash2 = date.find('-', dash1 + 1);
    if (dash1 == std::string_view::npos || dash2 == std::string_view::npos || !AllDigits(date.substr(0, dash1)) ||
        dash1 > 2 || !AllDigits(date.substr(dash2 + 1)) || date.size() - dash2 - 1 != 4)
        return std::nullopt;
    const int month = MonthNamed(date.substr(dash1 + 1, dash2 - dash1 - 1));
    int hour = 0, minute = 0, second = 0;
    bool withSeconds = false;
    if (month == 0 || !ReadClock(w[3], hour, minute, second, withSeconds))
        return std::nullopt;
    const auto when = CalendarTime(DigitsValue(date.substr(dash2 + 1)), month, DigitsValue(date.substr(0, dash1)), hour, minute, second, false);
    if (!when)
        return std::nullopt;
    ListedEntry entry;
    entry.name = std::string(full.substr(0, semicolon));
    entry.lastWriteTime = *when;
    entry.precision = withSeconds ? TimePrecision::Second : TimePrecision::Minute;
    entry.length = blocks * 512;
    // Directories end in ".DIR", in any case, once the version is cut off: "SITE.DIR;1" lists as
    // the directory "SITE".
    if (entry.name.size() > 4 && Lower(entry.name.substr(entry.name.size() - 4)) == ".dir") {
        entry.name.resize(entry.name.size() - 4);
        entry.isDirectory = true;
    }
    return entry;
}

// "     0           DIR   11-03-26   14:05  site", " 20480      A          11-03-26   14:05  report.pdf"
std::optional<ListedEntry> ParseOs2(std::string_view line, const Words& w)
{
    // The size comes first. Up to three words of "DIR" or the attribute letters A, R, H and S
    // follow, and the loop stops at the first other word, which must be the date.
    if (w.size() < 4 || !AllDigits(w[0]))
        return std::nullopt;
    ListedEntry entry;
    std::size_t at = 1;
    for (; at < w.size() && at < 4; ++at) {
        if (w[at] == "DIR")
            entry.isDirectory = true;
        else if (w[at].find_first_not_of("ARHS") != std::string_view::npos)
            break;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool withSeconds = false;
    // The date must be eight bytes with '-' at index 2 and is read month first by ReadDosDate, so
    // "11-03-26" is 3 November 2026. The name is everything after the time.
    if (at + 2 >= w.size() || w[at].size() != 8 || w[at][2] != '-' || !ReadDosDate(w[at], year, month, day) ||
        !ReadClock(w[at + 1], hour, minute, second, withSeconds))
        return std::nullopt;
    const auto when = CalendarTime(year, month, day, hour, minute, second, false);
    if (!when || !ParseUnsigned(w[0], entry.length))
        return std::nullopt;
    entry.lastWriteTime = *when;
    entry.precision = TimePrecision::Minute;
    entry.name = std::string(RestAfter(line, w, at + 1));
    return entry;
}

// "WEB  20480 11/03/26 14:05:09 *STMF  report.pdf", "WEB  *MEM  LIB.FILE(MBR)"
std::optional<ListedEntry> ParseAs400(std::string_view line, const Words& w)
{
    // Members marked "*MEM" carry neither a size nor a date; their name is everything after the
    // second word.
    if (w.size() >= 3 && w[1] == "*MEM") {
        ListedEntry member;
        member.name = std::string(RestAfter(line, w, 1));
        member.precision = TimePrecision::None;
        member.sizeKnown = false;
        return member;
    }
    // Other lines hold owner, size, date, time and an object type starting with '*', then the
    // name.
    if (w.size() < 6 || w[4].size() < 2 || w[4][0] != '*')
        return std::nullopt;
    std::uint64_t size = 0;
    const std::string_view date = w[2];
    int hour = 0, minute = 0, second = 0;
    bool withSeconds = false;
    if (!ParseUnsigned(w[1], size) || date.size() != 8 || (date[2] != '/' && date[2] != '.') || date[5] != date[2] ||
        !AllDigits(date.substr(0, 2)) || !AllDigits(date.substr(3, 2)) || !AllDigits(date.substr(6)) ||
        !ReadClock(w[3], hour, minute, second, withSeconds))
        return std::nullopt;
    // The system's own date order: year first where the first field cannot be a day, day
    // first where it cannot be a month, else month first.
    int a = DigitsValue(date.substr(0, 2)), b = DigitsValue(date.substr(3, 2)), c = DigitsValue(date.substr(6));
    // For "11/03/26", a = 11 gives month 11, day 3 and year 26, which becomes 2026. For
    // "26/11/03", a = 26 gives day 26 of month 11 of 2003. For "98/11/03", a = 98 gives
    // 1998-11-03.
    int year = c, month = a, day = b;
    if (a > 31) {
        year = a, month = b, day = c;
    } else if (a > 12) {
        day = a, month = b;
    }
    year += year < 70 ? 2000 : 1900;
    const auto when = CalendarTime(year, month, day, hour, minute, second, false);
    if (!when)
        return std::nullopt;
    ListedEntry entry;
    entry.length = size;
    entry.lastWriteTime = *when;
    entry.precision = withSeconds ? TimePrecision::Second : TimePrecision::Minute;
    std::string_view name = RestAfter(line, w, 4);
    const std::string type(w[4]);
    // Directories are the *DIR and *LIB types, or any name ending in '/'. All trailing slashes are
    // then cut, and a name made only of slashes is refused.
    entry.isDirectory = type == "*DIR" || type == "*LIB" || (!name.empty() && name.back() == '/');
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    if (name.empty())
        return std::nullopt;
    entry.name = std::string(name);
    return entry;
}

// "0.0  26/11/03 1405 d-ewrewr 5a 512 site": owner, date, time, attributes, sector, size.
std::optional<ListedEntry> ParseOs9(std::string_view line, const Words& w)
{
    // At least seven words: an owner of digits, a dot and digits; a yy/mm/dd date; an hhmm time;
    // attributes starting with 'd' or '-'; a hex sector; and a decimal size. The name is
    // everything after the size.
    if (w.size() < 7)
        return std::nullopt;
    const std::size_t dot = w[0].find('.');
    const std::string_view date = w[1];
    std::uint64_t size = 0;
    if (dot == std::string_view::npos || !AllDigits(w[0].substr(0, dot)) || !AllDigits(w[0].substr(dot + 1)) ||
        date.size() != 8 || date[2] != '/' || date[5] != '/' || !AllDigits(date.substr(0, 2)) || !AllDigits(date.substr(3, 2)) ||
        !AllDigits(date.substr(6)) || w[2].size() != 4 || !AllDigits(w[2]) || (w[3][0] != 'd' && w[3][0] != '-') ||
        w[4].find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos || !ParseUnsigned(w[5], size))
        return std::nullopt;
    const int year = DigitsValue(date.substr(0, 2));
    // In the example, "26/11/03" and "1405" give 2026-11-03 14:05, with two-digit years read as
    // below 70 meaning 20xx.
    const auto when = CalendarTime(year + (year < 70 ? 2000 : 1900), DigitsValue(date.substr(3, 2)), DigitsValue(date.substr(6)),
                                   DigitsValue(w[2].substr(0, 2)), DigitsValue(w[2].substr(2)), 0, false);
    if (!when)
        return std::nullopt;
    ListedEntry entry;
    entry.name = std::string(RestAfter(line, w, 5));
    entry.isDirectory = w[3][0] == 'd';
    entry.length = size;
    entry.lastWriteTime = *when;
    entry.precision = TimePrecision::Minute;
    return entry;
}

// VxWorks and Nortel switches: "  20480    Nov 03 2026 14:05:09   report.pdf",
// "  512    Nov 03 2026 14:05:09   site          <DIR>".
std::optional<ListedEntry> ParseSizeFirst(std::string_view line, const Words& w, std::time_t now)
{
    // The line holds a size, then a Unix-form date from word 1 on, then the name; a date with
    // nothing after it is no entry.
    std::uint64_t size = 0;
    if (w.size() < 4 || !ParseUnsigned(w[0], size))
        return std::nullopt;
    const std::optional<ListedTime> date = ReadUnixDate(w.words, 1, now);
    if (!date || date->end >= w.size())
        return std::nullopt;
    ListedEntry entry;
    std::string_view name = RestAfter(line, w, date->end - 1);
    // A last word of "<DIR>" marks a directory when at least one word stands between the date and
    // it. The name then ends before it: w.ends.back() - 5 is where "<DIR>" begins, and the blanks
    // before that are cut.
    if (w.words.back() == "<DIR>" && w.size() > date->end + 1) {
        entry.isDirectory = true;
        // name is a view into line, so the pointer difference is its offset within line.
        const auto nameStart = static_cast<std::size_t>(name.data() - line.data());
        name = line.substr(nameStart, w.ends.back() - 5 - nameStart);
        while (!name.empty() && IsBlank(name.back()))
            name.remove_suffix(1);
    }
    entry.name = std::string(name);
    entry.length = size;
    entry.lastWriteTime = date->when;
    entry.precision = date->precision;
    return entry;
}

// The mainframes whose listings only the SYST answer tells apart.
enum class Family { Other, Mvs, Vm };

// The SYST answer is compared in lower case. MVS is a start of "mvs" or "os/390", or any "z/os".
// VM is any "z/vm" or "vm/esa", or a start of "vm ". Anything else, an empty answer included, is
// Other.
Family FamilyOf(std::string_view system)
{
    const std::string lower = Lower(system);
    if (lower.rfind("mvs", 0) == 0 || lower.find("z/os") != std::string::npos || lower.rfind("os/390", 0) == 0)
        return Family::Mvs;
    if (lower.find("z/vm") != std::string::npos || lower.rfind("vm ", 0) == 0 || lower.find("vm/esa") != std::string::npos)
        return Family::Vm;
    return Family::Other;
}

// Only the yyyy/mm/dd form, ten bytes with slashes at 4 and 7, is read; range checks are left to
// CalendarTime.
bool ReadSlashDate(std::string_view word, int& year, int& month, int& day)
{
    if (word.size() != 10 || word[4] != '/' || word[7] != '/' || !AllDigits(word.substr(0, 4)) || !AllDigits(word.substr(5, 2)) ||
        !AllDigits(word.substr(8)))
        return false;
    year = DigitsValue(word.substr(0, 4));
    month = DigitsValue(word.substr(5, 2));
    day = DigitsValue(word.substr(8));
    return true;
}

// MVS data sets ("WYOSPT 3420 2003/05/21 1 200 FB 80 8053 PS SOMEDATA"), members with or
// without statistics, migrated data sets. Their sizes are tracks and records, not bytes.
std::optional<ListedEntry> ParseMvs(std::string_view line, const Words& w)
{
    // Sizes are never known here. A date CalendarTime refuses leaves the precision None, but the
    // entry is still returned.
    ListedEntry entry;
    entry.sizeKnown = false;
    entry.precision = TimePrecision::None;
    int year = 0, month = 0, day = 0;
    if (w.size() >= 2 && w[0] == "Migrated") {
        entry.name = std::string(RestAfter(line, w, 0));
    } else if (w.size() >= 3 && w[0] == "Pseudo" && w[1] == "Directory") {
        entry.name = std::string(RestAfter(line, w, 1));
        entry.isDirectory = true;
    } else if (w.size() == 10 && ReadSlashDate(w[2], year, month, day)) {
        entry.name = std::string(w[9]);
        entry.isDirectory = w[8].rfind("PO", 0) == 0;
        if (const auto when = CalendarTime(year, month, day, 0, 0, 0, false)) {
            entry.lastWriteTime = *when;
            entry.precision = TimePrecision::Day;
        }
    } else if (w.size() >= 6 && w[1].find('.') != std::string_view::npos && ReadSlashDate(w[3], year, month, day)) {
        int hour = 0, minute = 0, second = 0;
        bool withSeconds = false;
        if (!ReadClock(w[4], hour, minute, second, withSeconds))
            return std::nullopt;
        entry.name = std::string(w[0]);
        if (const auto when = CalendarTime(year, month, day, hour, minute, second, false)) {
            entry.lastWriteTime = *when;
            entry.precision = withSeconds ? TimePrecision::Second : TimePrecision::Minute;
        }
    } else if (w.size() >= 2 && w.words.back().find('.') != std::string_view::npos && w[0].size() <= 8 &&
               (w[0] == "ARCIVE" || w[1] == "Not" || w[1] == "Error")) {
        // The name is the last word, which must hold a '.', and the first word is at most eight
        // bytes.
        entry.name = std::string(w.words.back());  // a data set on tape or not at hand
    } else if (w.size() == 1) {
        entry.name = std::string(w[0]);  // a member without statistics
    } else {
        return std::nullopt;
    }
    return entry;
}

// z/VM: "README   TXT      V         80         10          1 2026-11-03 14:05:09 TCP291"
std::optional<ListedEntry> ParseVm(const Words& w)
{
    // At least eight words, with F, V or '-' at word 2. Words 3 and 4 are read as record length
    // and count, and words 6 and 7 as date and time.
    if (w.size() < 8 || (w[2] != "F" && w[2] != "V" && w[2] != "-") )
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool withSeconds = false;
    const std::string_view date = w[6];
    if (date.size() == 10 && date[4] == '-' && AllDigits(date.substr(0, 4)) && AllDigits(date.substr(5, 2)) &&
        AllDigits(date.substr(8))) {
        year = DigitsValue(date.substr(0, 4)), month = DigitsValue(date.substr(5, 2)), day = DigitsValue(date.substr(8));
    } else if (!ReadDosDate(date, year, month, day)) {
        return std::nullopt;
    }
    if (!ReadClock(w[7], hour, minute, second, withSeconds))
        return std::nullopt;
    ListedEntry entry;
    entry.isDirectory = w[1] == "DIR";
    // A "DIR" type lists by its first word alone; other entries join the first two words with a
    // dot, as in "README.TXT".
    entry.name = entry.isDirectory ? std::string(w[0]) : std::string(w[0]) + "." + std::string(w[1]);
    std::uint64_t lrecl = 0, records = 0;
    // A size is known only for format "F", as record length times count; the bounds keep that
    // product below 2^60. The example's "V" leaves the size unknown.
    entry.sizeKnown = entry.isDirectory || (w[2] == "F" && ParseUnsigned(w[3], lrecl) && ParseUnsigned(w[4], records) &&
                                            lrecl < (1u << 20) && records < (1ull << 40));
    entry.length = entry.sizeKnown ? lrecl * records : 0;
    if (const auto when = CalendarTime(year, month, day, hour, minute, second, false)) {
        entry.lastWriteTime = *when;
        entry.precision = withSeconds ? TimePrecision::Second : TimePrecision::Minute;
    } else {
        entry.precision = TimePrecision::None;
    }
    return entry;
}

// Lines that are no entry and say nothing lost: "total 12", VMS's heading and totals, the
// column headings of MVS.
bool IsHeading(std::string_view line, const Words& w)
{
    // A line with no words counts as a heading, so blank lines are skipped rather than kept as
    // unreadable.
    if (w.size() == 0)
        return true;
    const std::string first = Lower(w[0]);
    // "total 12" and "total of ..." are skipped, and "Directory" only with exactly one word after
    // it.
    if (first == "total" && w.size() >= 2 && (AllDigits(w[1]) || Lower(w[1]) == "of"))
        return true;
    if (first == "directory" && w.size() == 2)
        return true;  // VMS: "Directory DISK$USERS:[WEB]"
    if (first == "grand" && w.size() >= 2 && Lower(w[1]) == "total")
        return true;
    if (w.size() >= 4 && w[0] == "Volume" && w[1] == "Unit" && line.find("Dsname") != std::string_view::npos)
        return true;
    if (w.size() >= 3 && w[0] == "Name" && w[1] == "VV.MM")
        return true;
    return false;
}

} // namespace

std::optional<ListedEntry> ParseMlsdLine(std::string_view line)
{
    // The facts end with "; " (a value may hold a blank: "UNIX.owner=Domain Users;"), or, with
    // no facts at all, the line begins with the blank. The name is all that follows, exactly.
    std::size_t end = line.find("; ");
    std::size_t nameAt = end == std::string_view::npos ? std::string_view::npos : end + 2;
    // With no "; ", or with a blank before the first ';', the facts end at the first blank
    // instead. "type=file;size=20480;modify=20261103140509; report.pdf" splits at "; " into the
    // facts and "report.pdf". " report.pdf" splits at index 0 and has no facts.
    if (end == std::string_view::npos || line.find(' ') < line.find(';')) {
        end = line.find(' ');
        nameAt = end == std::string_view::npos ? end : end + 1;
    }
    if (nameAt == std::string_view::npos)
        return std::nullopt;
    ListedEntry entry;
    entry.name = std::string(line.substr(nameAt));
    entry.precision = TimePrecision::None;
    entry.sizeKnown = false;
    std::string_view facts = line.substr(0, end);
    bool typed = false;
    // Facts are ';'-separated key=value pairs with keys in any case; a fact without '=' or with an
    // unknown key is passed over.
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
            // The type is lower-cased for the tests, but the link target after the first ':' is
            // taken from the value as sent.
            if (type.rfind("os.unix=slink", 0) == 0 || type.rfind("os.unix=symlink", 0) == 0) {
                entry.isLink = true;
                entry.kindUnknown = true;
                const std::size_t colon = value.find(':');
                if (colon != std::string_view::npos)
                    entry.linkTarget = std::string(value.substr(colon + 1));
            }
        } else if (key == "size" || key == "sizd") {
            // A value that is not plain digits leaves the size unknown.
            entry.sizeKnown = ParseUnsigned(value, entry.length);
        } else if (key == "modify") {
            // Only the first 14 digits, YYYYMMDDHHMMSS in UTC, are read, and any fraction after
            // them is let go. "20261103140509.123" is 2026-11-03 14:05:09 UTC. An impossible date
            // leaves the precision None.
            if (value.size() >= 14 && AllDigits(value.substr(0, 14))) {
                const auto when = CalendarTime(DigitsValue(value.substr(0, 4)), DigitsValue(value.substr(4, 2)), DigitsValue(value.substr(6, 2)),
                                               DigitsValue(value.substr(8, 2)), DigitsValue(value.substr(10, 2)),
                                               DigitsValue(value.substr(12, 2)), true);
                if (when) {
                    entry.lastWriteTime = *when;
                    entry.precision = TimePrecision::Second;
                }
            }
        }
    }
    // A line without a type fact is not taken as an entry.
    if (!typed)
        return std::nullopt;
    if (entry.isDirectory)
        entry.sizeKnown = true;  // nobody asks a directory's size
    return entry;
}

namespace {

// One LIST line already split into its words.
std::optional<ListedEntry> ParseWords(std::string_view line, const Words& w, std::time_t now, Family family)
{
    // EPLF lines are told by their leading '+' alone, before any other form is tried.
    if (!line.empty() && line[0] == '+')
        return ParseEplf(line);
    if (w.size() == 0)
        return std::nullopt;
    // The MVS and VM forms are tried first only when SYST named those systems; a line they refuse
    // still goes on to the general forms.
    if (family == Family::Mvs)
        if (auto entry = ParseMvs(line, w))
            return entry;
    if (family == Family::Vm)
        if (auto entry = ParseVm(w))
            return entry;
    // The unary '+' turns each capture-free lambda into a plain function pointer, so all seven
    // share one type and fit in one initializer list. The first form to accept a line wins, so the
    // order decides how a line several forms could read is taken.
    for (auto parse : {+[](std::string_view l, const Words& words, std::time_t t) { return ParseUnix(l, words, t); },
                       +[](std::string_view l, const Words& words, std::time_t) { return ParseDos(l, words); },
                       +[](std::string_view, const Words& words, std::time_t) { return ParseVms(words); },
                       +[](std::string_view l, const Words& words, std::time_t) { return ParseAs400(l, words); },
                       +[](std::string_view l, const Words& words, std::time_t) { return ParseOs9(l, words); },
                       +[](std::string_view l, const Words& words, std::time_t) { return ParseOs2(l, words); },
                       +[](std::string_view l, const Words& words, std::time_t t) { return ParseSizeFirst(l, words, t); }}) {
        if (auto entry = parse(line, w, now))
            return entry;
    }
    return std::nullopt;
}

} // namespace

std::optional<ListedEntry> ParseListLine(std::string_view line, std::time_t now, std::string_view system)
{
    // A single line, split with Split's default limit of 64 words.
    return ParseWords(line, Split(line), now, FamilyOf(system));
}

ParsedListing ParseListing(std::string_view data, bool mlsd, std::time_t now, std::string_view system,
                           const std::function<void()>& every)
{
    ::tzset();  // the zone's rules as they are now, once for all the lines
    ParsedListing parsed;
    const Family family = FamilyOf(system);
    std::unordered_set<std::string> versions;  // VMS names already listed at their newest version
    std::string joined;
    std::size_t start = 0;
    // count numbers the loop's turns from 1, so every runs at the 1024th, 2048th and later lines;
    // a VMS pair joined into one line counts once.
    for (std::size_t count = 1; start < data.size(); ++count) {
        if (every && count % 1024 == 0)
            every();
        // A last line without '\n' is still read, and a '\r' before a '\n' is dropped.
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (mlsd) {
            // In MLSD an empty line is skipped silently. Any line ParseMlsdLine refuses is kept as
            // unreadable, and an empty, "." or ".." name is dropped.
            if (line.empty())
                continue;
            std::optional<ListedEntry> entry = ParseMlsdLine(line);
            if (!entry)
                parsed.unreadable.emplace_back(line);
            else if (!entry->name.empty() && entry->name != "." && entry->name != "..")
                parsed.entries.push_back(std::move(*entry));
            continue;
        }
        // A one-word line holding ';' is joined with the next line only when the pair reads as a
        // VMS entry, and then the next line is consumed too. MVS is left out, since its one-word
        // lines are members.
        Words w = Split(line);
        // VMS puts a long name on a line of its own, its details on the next.
        if (w.size() == 1 && family != Family::Mvs && w[0].find(';') != std::string_view::npos && start < data.size()) {
            std::size_t nextEnd = data.find('\n', start);
            if (nextEnd == std::string_view::npos)
                nextEnd = data.size();
            std::string_view next = data.substr(start, nextEnd - start);
            if (!next.empty() && next.back() == '\r')
                next.remove_suffix(1);
            // joined lives outside the loop, so line and the words split from it stay valid to the
            // end of this turn.
            joined = std::string(line) + " " + std::string(next);
            if (ParseVms(Split(joined))) {
                line = joined;
                start = nextEnd + 1;
                w = Split(line);
            }
        }
        // Headings are skipped before parsing, so they are never counted as unreadable.
        if (IsHeading(line, w))
            continue;
        std::optional<ListedEntry> entry = ParseWords(line, w, now, family);
        if (!entry) {
            parsed.unreadable.emplace_back(line);
            continue;
        }
        // "." and ".." are the directory and its parent; any other name, even one that would
        // lead elsewhere, is handed on for the reader to refuse aloud.
        if (entry->name.empty() || entry->name == "." || entry->name == "..")
            continue;
        // When a name was already seen and the line's first word holds ';' and the line reads as
        // VMS, the line is skipped, so the first line for each such name is the one kept. A
        // repeated name in any other form is listed again.
        if (w[0].find(';') != std::string_view::npos && !versions.insert(entry->name).second && ParseVms(w))
            continue;  // an older version of a VMS file listed just before
        parsed.entries.push_back(std::move(*entry));
    }
    return parsed;
}
