#include "platform/ftp/ListingDates.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

bool DropSuffix(std::string_view& word, std::string_view suffix)
{
    if (word.size() <= suffix.size() || word.substr(word.size() - suffix.size()) != suffix)
        return false;
    word.remove_suffix(suffix.size());
    return true;
}

// "3", "03", "3,", "3." and the East Asian "3日", "3일".
int DayOf(std::string_view word)
{
    if (!DropSuffix(word, ","))
        if (!DropSuffix(word, "."))
            if (!DropSuffix(word, "\xe6\x97\xa5"))  // 日
                DropSuffix(word, "\xec\x9d\xbc");   // 일
    if (word.size() > 2 || !AllDigits(word))
        return 0;
    const int day = DigitsValue(word);
    return day >= 1 && day <= 31 ? day : 0;
}

// A month's name, or a number marked as a month: "11月", "11월".
int MonthOf(std::string_view word)
{
    if (const int named = MonthNamed(word))
        return named;
    if (DropSuffix(word, "\xe6\x9c\x88") || DropSuffix(word, "\xec\x9b\x94")) {  // 月, 월
        const int month = word.size() <= 2 && AllDigits(word) ? DigitsValue(word) : 0;
        return month >= 1 && month <= 12 ? month : 0;
    }
    return 0;
}

// "2026", "2026," and "2026年", "2026년".
int YearOf(std::string_view word)
{
    if (!DropSuffix(word, ","))
        if (!DropSuffix(word, "\xe5\xb9\xb4"))  // 年
            DropSuffix(word, "\xeb\x85\x84");   // 년
    if (word.size() != 4 || !AllDigits(word))
        return 0;
    const int year = DigitsValue(word);
    return year >= 1900 ? year : 0;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The year, of last year, this one and the next, that brings month and day nearest to now:
// servers write the year only for dates half a year or more in the past, and some list
// future dates without one too.
std::optional<std::time_t> Nearest(int month, int day, int hour, int minute, int second, std::time_t now)
{
    std::tm nowTm{};
    ::localtime_r(&now, &nowTm);
    std::optional<std::time_t> best;
    for (int year = nowTm.tm_year + 1900 - 1; year <= nowTm.tm_year + 1900 + 1; ++year) {
        const std::optional<std::time_t> t = CalendarTime(year, month, day, hour, minute, second, false);
        if (t && (!best || std::llabs(static_cast<long long>(*t - now)) < std::llabs(static_cast<long long>(*best - now))))
            best = t;
    }
    return best;
}

// A whole date, and the time at words[clockAt] where there is one and a name still follows it;
// known to the day only without one.
std::optional<ListedTime> DayThenClock(const std::vector<std::string_view>& words, std::size_t clockAt, int year, int month, int day)
{
    ListedTime found;
    int hour = 0, minute = 0, second = 0;
    bool withSeconds = false;
    if (clockAt + 1 < words.size() && ReadClock(words[clockAt], hour, minute, second, withSeconds)) {
        found.precision = withSeconds ? TimePrecision::Second : TimePrecision::Minute;
        found.end = clockAt + 1;
    } else {
        found.precision = TimePrecision::Day;
        found.end = clockAt;
    }
    const auto when = CalendarTime(year, month, day, hour, minute, second, false);
    if (!when)
        return std::nullopt;
    found.when = *when;
    return found;
}

// Month and day found; what follows is a time, a year, or both in either order.
std::optional<ListedTime> Finish(const std::vector<std::string_view>& words, std::size_t next, int month, int day, std::time_t now)
{
    if (next >= words.size())
        return std::nullopt;
    ListedTime found;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool withSeconds = false;
    if (ReadClock(words[next], hour, minute, second, withSeconds)) {
        found.precision = withSeconds ? TimePrecision::Second : TimePrecision::Minute;
        // "Nov 3 14:05:09 2026": the year after the time.
        const int year = next + 2 < words.size() ? YearOf(words[next + 1]) : 0;
        const auto when = year != 0 ? CalendarTime(year, month, day, hour, minute, second, false)
                                    : Nearest(month, day, hour, minute, second, now);
        if (!when)
            return std::nullopt;
        found.when = *when;
        found.end = next + (year != 0 ? 2 : 1);
        return found;
    }
    const int year = YearOf(words[next]);
    if (year == 0)
        return std::nullopt;
    return DayThenClock(words, next + 1, year, month, day);  // "Nov 3 2026 14:05"
}

} // namespace

bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int DigitsValue(std::string_view text)
{
    int value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

std::optional<std::time_t> CalendarTime(int year, int month, int day, int hour, int minute, int second, bool utc)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || minute < 0 || second < 0 || minute > 59 ||
        second > 60 || hour > 24 || (hour == 24 && (minute != 0 || second != 0)))
        return std::nullopt;
    static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[static_cast<std::size_t>(month - 1)])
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
    // Local times go through the offset localtime_r finds rather than through mktime, which
    // reads the zone's rules from disk again on every call. The offset at the guess, then at
    // the result: they differ only across a change of daylight saving time.
    std::tm local{};
    if (::localtime_r(&asUtc, &local) == nullptr)
        return std::nullopt;
    std::time_t t = asUtc - local.tm_gmtoff;
    if (::localtime_r(&t, &local) == nullptr)
        return std::nullopt;
    return asUtc - local.tm_gmtoff;
}

int MonthNamed(std::string_view word)
{
    // Each month's names, lower case, without a trailing dot.
    static const std::array<std::vector<std::string_view>, 12> names{{
        {"jan", "january", "janv", "janvier", "ene", "enero", "gen", "gennaio", "jän", "jänner", "januar", "janeiro", "styczeń", "sty"},
        {"feb", "february", "febr", "fév", "févr", "février", "fev", "febrero", "febbraio", "februar", "fevereiro", "lut"},
        {"mar", "march", "mär", "märz", "mrz", "mars", "marzo", "márc", "maart", "mrt", "março", "mär"},
        {"apr", "april", "avr", "avril", "abr", "abril", "ápr", "aprile", "kwi"},
        {"may", "mai", "mayo", "mag", "maggio", "máj", "mei", "maj", "maio"},
        {"jun", "june", "juin", "junio", "giu", "giugno", "jún", "juni", "cze"},
        {"jul", "july", "juil", "juillet", "julio", "lug", "luglio", "júl", "juli", "lip"},
        {"aug", "august", "août", "aoû", "ago", "agosto", "sie"},
        {"sep", "sept", "september", "septembre", "septiembre", "set", "settembre", "szept", "wrz"},
        {"oct", "october", "okt", "octobre", "octubre", "ott", "ottobre", "oktober", "out", "outubro", "paź"},
        {"nov", "november", "novembre", "noviembre", "lis"},
        {"dec", "december", "dez", "dezember", "déc", "décembre", "dic", "diciembre", "dicembre", "dezembro", "gru"},
    }};
    if (word.size() < 3 || word.size() > 12)
        return 0;
    if (word.back() == '.')
        word.remove_suffix(1);
    std::string lower = LowerAscii(word);
    // The capitals of the accented letters these names use.
    for (const auto& [upper, small] : {std::pair<std::string_view, std::string_view>{"\xc3\x84", "\xc3\xa4"},  // Ä
                                       {"\xc3\x81", "\xc3\xa1"},                                           // Á
                                       {"\xc3\x89", "\xc3\xa9"},                                           // É
                                       {"\xc3\x9a", "\xc3\xba"}}) {                                         // Ú
        for (std::size_t at = lower.find(upper); at != std::string::npos; at = lower.find(upper, at))
            lower.replace(at, upper.size(), small);
    }
    for (std::size_t month = 0; month < names.size(); ++month) {
        for (const std::string_view name : names[month]) {
            if (lower == name)
                return static_cast<int>(month) + 1;
        }
    }
    return 0;
}

bool ReadClock(std::string_view word, int& hour, int& minute, int& second, bool& withSeconds)
{
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || word.size() < colon + 3)
        return false;
    const std::string_view h = word.substr(0, colon);
    const std::string_view m = word.substr(colon + 1, 2);
    std::string_view rest = word.substr(colon + 3);
    if (!AllDigits(h) || !AllDigits(m))
        return false;
    hour = DigitsValue(h);
    minute = DigitsValue(m);
    second = 0;
    withSeconds = false;
    if (!rest.empty()) {
        if (rest.size() < 3 || rest[0] != ':' || !AllDigits(rest.substr(1, 2)))
            return false;
        second = DigitsValue(rest.substr(1, 2));
        withSeconds = true;
        rest.remove_prefix(3);
        // Hundredths of a second, as VMS writes them, are let go.
        if (!rest.empty() && (rest[0] != '.' || !AllDigits(rest.substr(1))))
            return false;
    }
    return hour <= 24 && minute <= 59 && second <= 60;
}

std::optional<ListedTime> ReadUnixDate(const std::vector<std::string_view>& words, std::size_t at, std::time_t now)
{
    if (at + 1 >= words.size())
        return std::nullopt;
    // Month, then day: "Nov 3", "Nov 03,", "11月 3日".
    if (const int month = MonthOf(words[at]); month != 0) {
        if (const int day = DayOf(words[at + 1]); day != 0)
            return Finish(words, at + 2, month, day, now);
        return std::nullopt;
    }
    // Day, then month: "3 Nov", "3. Nov".
    if (const int day = DayOf(words[at]); day != 0) {
        if (const int month = MonthNamed(words[at + 1]); month != 0)
            return Finish(words, at + 2, month, day, now);
        return std::nullopt;
    }
    // "2026-11-03" with or without a time, and "2026年11月3日".
    std::string_view word = words[at];
    if (word.size() == 10 && (word[4] == '-' || word[4] == '/') && word[7] == word[4] && AllDigits(word.substr(0, 4)) &&
        AllDigits(word.substr(5, 2)) && AllDigits(word.substr(8, 2))) {
        const int year = DigitsValue(word.substr(0, 4));
        const int month = DigitsValue(word.substr(5, 2));
        const int day = DigitsValue(word.substr(8, 2));
        return DayThenClock(words, at + 1, year, month, day);
    }
    if (const int year = YearOf(word); year != 0 && word.size() > 4 && at + 2 < words.size()) {
        const int month = MonthOf(words[at + 1]);
        const int day = DayOf(words[at + 2]);
        if (month == 0 || day == 0)
            return std::nullopt;
        // As if written "11月 3日 2026 ...": rest[k] stands for words[at + k].
        std::vector<std::string_view> rest{words[at + 1], words[at + 2], word.substr(0, 4)};
        rest.insert(rest.end(), words.begin() + static_cast<std::ptrdiff_t>(at + 3), words.end());
        auto found = Finish(rest, 2, month, day, now);
        if (found)
            found->end += at;
        return found;
    }
    // "11-03 14:05": month and day in numbers.
    if (word.size() == 5 && word[2] == '-' && AllDigits(word.substr(0, 2)) && AllDigits(word.substr(3))) {
        const int month = DigitsValue(word.substr(0, 2));
        const int day = DigitsValue(word.substr(3));
        if (month < 1 || month > 12 || day < 1)
            return std::nullopt;
        return Finish(words, at + 1, month, day, now);
    }
    return std::nullopt;
}

std::optional<ListedTime> ReadNumericDate(const std::vector<std::string_view>& words, std::size_t at, std::time_t now)
{
    if (at + 2 >= words.size() || words[at].size() > 2 || !AllDigits(words[at]))
        return std::nullopt;
    const int month = DigitsValue(words[at]);
    const int day = DayOf(words[at + 1]);
    if (month < 1 || month > 12 || day == 0)
        return std::nullopt;
    return Finish(words, at + 2, month, day, now);
}
