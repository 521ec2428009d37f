#include "platform/ftp/ListingParser.h"

#include "../support/UtcTimeZone.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Listing times are read in local time; the tests fix it to UTC.
class ListingParser : public UtcTimeZone {
protected:
    static constexpr std::time_t kNow = 1765540800;  // 2025-12-12 12:00:00 UTC
};

struct Line {
    const char* text;
    bool parsed;
    const char* name = "";
    bool isDirectory = false;
    bool kindUnknown = false;
    std::uint64_t length = 0;
    std::time_t time = 0;
};

void Check(const Line& line, const std::optional<ListedEntry>& entry)
{
    SCOPED_TRACE(line.text);
    ASSERT_EQ(entry.has_value() && StaysInDirectory(entry->name), line.parsed);
    if (!line.parsed)
        return;
    EXPECT_EQ(entry->name, line.name);
    EXPECT_EQ(entry->isDirectory, line.isDirectory);
    EXPECT_EQ(entry->kindUnknown, line.kindUnknown);
    EXPECT_EQ(entry->length, line.length);
    EXPECT_EQ(entry->lastWriteTime, line.time);
}

} // namespace

TEST_F(ListingParser, UnixAndDosLines)
{
    const Line lines[] = {
        {"drwxr-xr-x    2 ftp      ftp          4096 Mar 07 14:05 pub", true, "pub", true, false, 4096, 1741356300},
        // A date later than tomorrow is last year's.
        {"-rw-r--r--    1 ftp      ftp    3000000000 Dec 24 23:59 big.iso", true, "big.iso", false, false, 3000000000u, 1735084740},
        {"-rw-r--r--    1 1000     1000          123 Jan  1  2020 old  file.txt", true, "old  file.txt", false, false, 123, 1577836800},
        {"lrwxrwxrwx    1 root     root            7 Mar  7 14:05 link to -> target dir", true, "link to", false, true, 7, 1741356300},
        {"crw-rw-rw-    1 root     root       1,   3 Mar  7 14:05 null", true, "null", false, false, 0, 1741356300},
        {"-rw-r--r-- 1 owner 42 Mar  7 14:05 no group", true, "no group", false, false, 42, 1741356300},
        {"-rw-r--r--+   1 ann staff 5 Dec 12 11:00 acl", true, "acl", false, false, 5, 1765537200},
        {"-rw-r--r-- 1 a b 6 Feb 29 2024 .hidden", true, ".hidden", false, false, 6, 1709164800},
        {"03-07-98  02:05PM       <DIR>          Program Files", true, "Program Files", true, false, 0, 889279500},
        {"12-31-2020  12:00AM               1024 read me.txt", true, "read me.txt", false, false, 1024, 1609372800},
        {"01-02-03  12:30PM                  7 noon", true, "noon", false, false, 7, 1041510600},
        {"total 123", false},
        {"", false},
        {"hello world, this is not a listing", false},
        {"drwxr-xr-x 2 ftp ftp 4096 Mar 07 14:05 .", false},
        {"drwxr-xr-x 2 ftp ftp 4096 Mar 07 14:05 ..", false},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 up/../escape", false},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 bell\x07", true, "bell\x07", false, false, 5, 1741356300},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 tab\there", true, "tab\there", false, false, 5, 1741356300},
        {"-rw-r--r-- 1 a b 5 Zzz 07 14:05 nomonth", false},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 ", false},
        {"13-40-98  02:05PM       <DIR>          bad date", false},
        {"03-07-98  14:05PM       <DIR>          bad hour", false},
        {"03-07-98  02:05PM       12x            bad size", false},
    };
    for (const Line& line : lines)
        Check(line, ParseListLine(line.text, kNow));
}

TEST_F(ListingParser, MlsdLines)
{
    const Line lines[] = {
        {"type=file;size=10;modify=20240307140509;perm=r; name with spaces.txt", true, "name with spaces.txt", false, false, 10, 1709820309},
        {"type=dir;sizd=4096;modify=20240307140509; sub", true, "sub", true, false, 4096, 1709820309},
        {"Type=File;Size=5;Modify=20240307140509.123; UPPER", true, "UPPER", false, false, 5, 1709820309},
        {"type=OS.unix=slink:/etc;modify=20240307140509; etc", true, "etc", false, true, 0, 1709820309},
        {"type=file;size=1;  leading blank", true, " leading blank", false, false, 1, 0},
        {"type=file;size=3; caf\xc3\xa9", true, "caf\xc3\xa9", false, false, 3, 0},
        {"type=cdir;modify=20240307140509; .", false},
        {"type=pdir;modify=20240307140509; ..", false},
        {"size=5;modify=20240307140509; untyped", false},
        {"type=file;size=5", false},
        {"type=file;size=1; a/b", false},
        {"type=file;size=1; ..", false},
    };
    for (const Line& line : lines)
        Check(line, ParseMlsdLine(line.text));
}

TEST_F(ListingParser, WholeListingsSkipWhatTheyCannotRead)
{
    const std::string list = "total 2\r\n"
                             "-rw-r--r-- 1 a b 5 Mar 07 14:05 one\r\n"
                             "garbage line\n"
                             "drwxr-xr-x 2 a b 4096 Mar 07 14:05 two\n"
                             "-rw-r--r-- 1 a b 5 Mar 07 14:05 ../three\r\n"
                             "-rw-r--r-- 1 a b 9 Mar 07 14:05 four";
    // A name that would lead elsewhere is handed on: whoever reads the listing refuses it aloud.
    const std::vector<ListedEntry> entries = ParseListing(list, false, kNow);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "one");
    EXPECT_EQ(entries[1].name, "two");
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(entries[2].name, "../three");
    EXPECT_EQ(entries[3].name, "four");
    EXPECT_EQ(entries[3].length, 9u);

    EXPECT_EQ(ParseListing("type=file;size=1; x\r\ntype=dir; y\r\n", true, kNow).size(), 2u);
    EXPECT_TRUE(ParseListing("", true, kNow).empty());
}
