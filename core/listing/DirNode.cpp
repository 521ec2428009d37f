#include "core/listing/DirNode.h"

#include "platform/fs/FileFind.h"

#include <cstdio>
#include <iterator>

void DirNode::Clear()
{
    entries.clear();
    entries.shrink_to_fit();
    listed = true;
    pendingCreate = false;
}

std::string FormatModified(std::time_t time, TimePrecision precision)
{
    std::tm tm{};
    if (precision == TimePrecision::None || ::localtime_r(&time, &tm) == nullptr)
        return {};
    // Built by hand rather than with strftime: %p follows the locale and may even be empty,
    // while the date sort key relies on this exact layout.
    const int year = ((tm.tm_year + 1900) % 100 + 100) % 100;
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char text[64];
    if (precision == TimePrecision::Day) {
        std::snprintf(text, sizeof text, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, year);
        return text;
    }
    std::snprintf(text, sizeof text, "%02d/%02d/%02d  %02d:%02d:%02d  %s", tm.tm_mon + 1, tm.tm_mday, year, hour12,
                  tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string FormatSize(std::optional<std::uint64_t> length) { return length ? std::to_string(*length) : std::string("???"); }

std::string FormatModified(const FileEntry& entry)
{
    return entry.time == FileEntry::kNoTime ? std::string() : FormatModified(static_cast<std::time_t>(entry.time), entry.precision);
}

std::string ShortSize(std::uint64_t bytes, std::string_view decimalPoint)
{
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    // Tenths of the unit, rounded; a figure that rounds up to 1000 moves on to the next unit.
    std::size_t unit = 0;
    std::uint64_t scale = 1000;
    while (unit + 1 < std::size(units) && bytes / scale >= 1000)
        ++unit, scale *= 1000;
    std::uint64_t tenths = (bytes / (scale / 10)) + ((bytes % (scale / 10)) * 2 >= scale / 10 ? 1 : 0);
    if (tenths >= 10000 && unit + 1 < std::size(units)) {
        ++unit;
        scale *= 1000;
        tenths = (bytes / (scale / 10)) + ((bytes % (scale / 10)) * 2 >= scale / 10 ? 1 : 0);
    }
    return std::to_string(tenths / 10) + std::string(decimalPoint) + std::to_string(tenths % 10) + " " + units[unit];
}

FileEntry EntryOf(std::string name, std::optional<std::uint64_t> size, std::time_t when, TimePrecision precision)
{
    FileEntry entry{std::move(name), size};
    std::tm tm{};
    if (precision != TimePrecision::None && ::localtime_r(&when, &tm) != nullptr)
        entry.time = static_cast<std::int64_t>(when);
    entry.precision = precision;
    return entry;
}

FileEntry MakeFileEntry(const FoundFile& found)
{
    return EntryOf(found.name, found.sizeKnown ? std::optional(found.length) : std::nullopt, found.lastWriteTime, found.precision);
}
