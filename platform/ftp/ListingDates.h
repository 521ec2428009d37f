#pragma once
// The dates of directory listings as servers write them: month names in several languages,
// day before or after the month, ISO and numeric forms, East Asian marks, with or without a
// year, and the precision each form carries.

#include "platform/fs/FileFind.h"

#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

struct ListedTime {
    std::time_t when = 0;
    TimePrecision precision = TimePrecision::None;
    std::size_t end = 0;  ///< the index of the first word after the date
};

/// Whether text is one or more ASCII digits, and their value (text short enough for an int).
bool AllDigits(std::string_view text);
int DigitsValue(std::string_view text);

/// Calendar fields to a time, read as UTC or as this machine's local time; 24:00 is the next
/// day's midnight. nullopt for fields no calendar has.
std::optional<std::time_t> CalendarTime(int year, int month, int day, int hour, int minute, int second, bool utc);

/// 1 to 12 for a month's name or its abbreviation in English, German, French, Spanish,
/// Italian, Dutch, Hungarian and a few more, any case, a trailing dot allowed; else 0.
int MonthNamed(std::string_view word);

/// A time of day: "14:05", "14:05:09", "14:05:09.25"; hour, minute and second, or false.
bool ReadClock(std::string_view word, int& hour, int& minute, int& second, bool& withSeconds);

/// The date that begins at words[at] in the Unix listing forms: "Nov 3 14:05", "Nov 3 2026",
/// "Nov 3 14:05:09 2026", "Nov 3 2026 14:05", "3 Nov 14:05", "Nov 3, 2026", "2026-11-03 14:05",
/// "11-03 14:05", "11月 3日 14:05". A date without a year is put in the year that brings it
/// nearest to now. Local time.
std::optional<ListedTime> ReadUnixDate(const std::vector<std::string_view>& words, std::size_t at, std::time_t now);

/// The numeric form "11 3 14:05" (month, day, time or year), tried only where nothing else
/// fits: a size and a link count look alike.
std::optional<ListedTime> ReadNumericDate(const std::vector<std::string_view>& words, std::size_t at, std::time_t now);
