/*
 * These table-driven tests cover the directory-listing parser: single LIST lines in many server
 * formats, MLSD fact lines, and whole listings split into entries and unreadable lines. Check
 * compares each parsed entry with its Case. It also counts a name that would leave the directory
 * as no entry, because that rejection is left to whoever reads the listing. The fixture fixes the
 * time zone to UTC, and kNow is the reference time for dates that have no year.
 */
#include "platform/ftp/ListingParser.h"

#include "../support/UtcTimeZone.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Listing times are read in local time; the tests fix it to UTC.
class ListingParser : public UtcTimeZone {
protected:
    // ParseListLine takes this time to choose the year for dates listed without one.
    static constexpr std::time_t kNow = 1765540800;  // 2025-12-12 12:00:00 UTC
};

enum Kind { File, Dir, Link };
constexpr auto kNone = TimePrecision::None;
constexpr auto kDay = TimePrecision::Day;
constexpr auto kMinute = TimePrecision::Minute;
constexpr auto kSecond = TimePrecision::Second;

// timegm reads the fields as UTC, matching the fixture's time zone. Cases pass plain calendar
// values, so 24:00 is written as the next day at 0:00.
std::time_t At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return ::timegm(&tm);
}

// One line and what it lists; name nullptr for a line that is no entry.
struct Case {
    std::string line;
    const char* name;
    Kind kind = File;
    std::optional<std::uint64_t> size;  // nullopt: unknown
    // time is compared only when precision is not kNone, so lines without a date leave it 0.
    std::time_t time = 0;
    TimePrecision precision = kNone;
    const char* target = "";
};

void Check(const Case& c, const std::optional<ListedEntry>& entry)
{
    SCOPED_TRACE(c.line);
    // Lines with no entry and entries whose name fails StaysInDirectory must both correspond to a
    // null name, so the "up/../escape" line counts as no entry here.
    ASSERT_EQ(entry.has_value() && StaysInDirectory(entry->name), c.name != nullptr);
    if (c.name == nullptr)
        return;
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->isDirectory, c.kind == Dir);
    EXPECT_EQ(entry->isLink, c.kind == Link);
    // Links are expected with their kind flagged unknown, and with neither the directory nor the
    // file kind asserted.
    EXPECT_EQ(entry->kindUnknown, c.kind == Link);
    EXPECT_EQ(entry->sizeKnown, c.size.has_value());
    // For directories only whether the size is known is compared, never its value.
    if (c.size && c.kind != Dir) {
        EXPECT_EQ(entry->length, *c.size);
    }
    EXPECT_EQ(entry->precision, c.precision);
    if (c.precision != kNone) {
        EXPECT_EQ(entry->lastWriteTime, c.time);
    }
    EXPECT_EQ(entry->linkTarget, c.target);
}

} // namespace

TEST_F(ListingParser, EveryFormOfListLine)
{
    const std::uint64_t k = 20480;
    // Some worked values in this table: "33.5k" is 33.5 × 1024 = 34304 bytes. In "staff20480" the
    // group and size run together and the size is still read. A size too large for 64 bits makes
    // the size unknown but keeps the entry. "24:00" becomes 0:00 on the following day. A year-less
    // date after now falls in the previous year, and one before it in the same year, unless the
    // nearest year is another.
    const Case cases[] = {
        // Unix "ls -l". A date without a year takes the year nearest to now: servers list recent
        // and future dates so.
        {"drwxr-xr-x    2 ftp      ftp          4096 Mar 07 14:05 pub", "pub", Dir, 4096, At(2026, 3, 7, 14, 5), kMinute},
        {"-rw-r--r--    1 ftp      ftp    3000000000 Dec 24 23:59 big.iso", "big.iso", File, 3000000000u, At(2025, 12, 24, 23, 59), kMinute},
        {"-rw-r--r--    1 ftp      ftp             1 Jun 13 10:00 half a year", "half a year", File, 1, At(2025, 6, 13, 10), kMinute},
        {"-rw-r--r--    1 1000     1000          123 Jan  1  2020 old  file.txt", "old  file.txt", File, 123, At(2020, 1, 1), kDay},
        {"lrwxrwxrwx    1 root     root            7 Mar  7 14:05 link to -> target dir", "link to", Link, 7, At(2026, 3, 7, 14, 5), kMinute, "target dir"},
        {"crw-rw-rw-    1 root     root       1,   3 Mar  7 14:05 null", "null", File, 0, At(2026, 3, 7, 14, 5), kMinute},
        {"-rw-r--r-- 1 owner 42 Mar  7 14:05 no group", "no group", File, 42, At(2026, 3, 7, 14, 5), kMinute},
        {"-rw-r--r--+   1 ann staff 5 Dec 12 11:00 acl", "acl", File, 5, At(2025, 12, 12, 11), kMinute},
        {"-rw-r--r-- 1 a b 6 Feb 29 2024 .hidden", ".hidden", File, 6, At(2024, 2, 29), kDay},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05  blanks around ", " blanks around ", File, 5, At(2026, 3, 7, 14, 5), kMinute},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 a -> b", "a -> b", File, 5, At(2026, 3, 7, 14, 5), kMinute},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 tab\there", "tab\there", File, 5, At(2026, 3, 7, 14, 5), kMinute},
        // Other date forms.
        {"-rw-r--r-- 1 web web 20480 2025-11-03 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480 2025-11-03 14:05:09 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5, 9), kSecond},
        {"-rw-r--r-- 1 web web 20480 2025-11-03 report.pdf", "report.pdf", File, k, At(2025, 11, 3), kDay},
        {"-rw-r--r-- 1 web web 20480 Nov  3 14:05:09 2025 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5, 9), kSecond},
        {"-rw-r--r-- 1 web web 20480 Nov  3 2025 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480 11-03 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480 11 3 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480 3 Nov 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480 Nov 3, 2024 report.pdf", "report.pdf", File, k, At(2024, 11, 3), kDay},
        {"-rw-r--r-- 1 web web 20480 Nov 3 24:00 report.pdf", "report.pdf", File, k, At(2025, 11, 4), kMinute},
        {"-rw-r--r-- 1 web web 20480 report.pdf", "report.pdf", File, k, 0, kNone},
        {"-rw-r--r-- 1 web web 20480 Dez  3 14:05 bericht.pdf", "bericht.pdf", File, k, At(2025, 12, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480 Okt.  3 2024 bericht.pdf", "bericht.pdf", File, k, At(2024, 10, 3), kDay},
        {"-rw-r--r-- 1 web web 20480 M\xc3\xa4r  3 2024 bericht.pdf", "bericht.pdf", File, k, At(2024, 3, 3), kDay},
        {"-rw-r--r-- 1 web web 20480 szept  3 2024 jelentes.pdf", "jelentes.pdf", File, k, At(2024, 9, 3), kDay},
        {"-rw-r--r-- 1 web web 20480 11\xe6\x9c\x88  3\xe6\x97\xa5 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480 11\xec\x9b\x94  3\xec\x9d\xbc  2024 report.pdf", "report.pdf", File, k, At(2024, 11, 3), kDay},
        {"-rw-r--r-- 1 web web 20480 2024\xe5\xb9\xb4 11\xe6\x9c\x88 3\xe6\x97\xa5 report.pdf", "report.pdf", File, k, At(2024, 11, 3), kDay},
        // Unix variants.
        {"0100644 1 web web 20480 Nov 3 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"0040755 2 web web 512 Nov 3 14:05 site", "site", Dir, 512, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 33.5k Nov 3 14:05 report.pdf", "report.pdf", File, 34304, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web staff20480 Nov 3 14:05 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"-rw-r--r-- 1 web web 20480333333333333333333 Nov 3 14:05 a", "a", File, std::nullopt, At(2025, 11, 3, 14, 5), kMinute},
        {"d [RWCEAFMS] admin 512 Nov 03 14:05 site", "site", Dir, 512, At(2025, 11, 3, 14, 5), kMinute},
        {"- [RWCEAFMS] admin          20480 Nov 03 14:05   report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        // MS-DOS and IIS.
        {"03-07-98  02:05PM       <DIR>          Program Files", "Program Files", Dir, 0, At(1998, 3, 7, 14, 5), kMinute},
        {"12-31-2020  12:00AM               1024 read me.txt", "read me.txt", File, 1024, At(2020, 12, 31), kMinute},
        {"01-02-03  12:30PM                  7 noon", "noon", File, 7, At(2003, 1, 2, 12, 30), kMinute},
        {"2025-11-03  14:05  <DIR>  site", "site", Dir, 0, At(2025, 11, 3, 14, 5), kMinute},
        {"11-03-2025  02:05PM  20,480 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        // EPLF, VMS, OS/2, AS/400, OS-9, VxWorks.
        {"+i1.2,m1762178700,r,s20480,\treport.pdf", "report.pdf", File, k, 1762178700, kSecond},
        {"+i1.3,m1762178700,/,\tsite", "site", Dir, 0, 1762178700, kSecond},
        {"REPORT.PDF;3  40/40  3-NOV-2025 14:05:09  [WEB,WEB]  (RWED,RWED,RE,)", "REPORT.PDF", File, k, At(2025, 11, 3, 14, 5, 9), kSecond},
        {"SITE.DIR;1  1/3  3-NOV-2025 14:05  [WEB,WEB]  (RWE,RWE,RE,E)", "SITE", Dir, 512, At(2025, 11, 3, 14, 5), kMinute},
        {"     0           DIR   11-03-25   14:05  site", "site", Dir, 0, At(2025, 11, 3, 14, 5), kMinute},
        {" 20480      A          11-03-25   14:05  report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"WEB        20480 11/03/25 14:05:09 *STMF      report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5, 9), kSecond},
        {"WEB            0 11/03/25 14:05:09 *DIR       site/", "site", Dir, 0, At(2025, 11, 3, 14, 5, 9), kSecond},
        {"WEB            *MEM       LIB.FILE(MBR)", "LIB.FILE(MBR)", File, std::nullopt, 0, kNone},
        {"0.0  25/11/03 1405 d-ewrewr 5a 512 site", "site", Dir, 512, At(2025, 11, 3, 14, 5), kMinute},
        {"0.0  25/11/03 1405 ----r-wr 5b 20480 report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5), kMinute},
        {"  20480    Nov 03 2025 14:05:09   report.pdf", "report.pdf", File, k, At(2025, 11, 3, 14, 5, 9), kSecond},
        {"  512    Nov 03 2025 14:05:09   site          <DIR>", "site", Dir, 512, At(2025, 11, 3, 14, 5, 9), kSecond},
        // Lines that are no entry.
        {"hello world, this is not a listing", nullptr, File, std::nullopt},
        {"-rw-r--r-- 1 a b 5 Zzz 07 14:05 nomonth", nullptr, File, std::nullopt},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 ", nullptr, File, std::nullopt},
        {"13-40-98  02:05PM       <DIR>          bad date", nullptr, File, std::nullopt},
        {"03-07-98  14:05PM       <DIR>          bad hour", nullptr, File, std::nullopt},
        {"03-07-98  02:05PM       12x            bad size", nullptr, File, std::nullopt},
        {"-rw-r--r-- 1 a b 5 Mar 07 14:05 up/../escape", nullptr, File, std::nullopt},  // handed on, refused by the reader
    };
    // Every line goes through ParseListLine with kNow and no system word.
    for (const Case& c : cases)
        Check(c, ParseListLine(c.line, kNow));
}

TEST_F(ListingParser, MainframesNeedTheSystemsWord)
{
    const std::string mvs = "MVS is the operating system of this server. FTP Server is running on z/OS.";
    const std::string vm = "z/VM Version 7 Release 3, service level 2301 (64-bit)";
    // Each case holds a reference to one of the two system strings above, which outlive the array.
    // For z/VM the name and extension columns are joined with a dot, and the size is record length
    // times record count: 80 × 10 = 800.
    const struct {
        const std::string& system;
        Case c;
    } cases[] = {
        {mvs, {"WYOSPT 3420   2003/05/21  1  200  FB      80  8053  PS  SOMEDATA", "SOMEDATA", File, std::nullopt, At(2003, 5, 21), kDay}},
        {mvs, {"WYOSPT 3420   2003/05/21  1  200  FB      80  8053  PO  LIBRARY", "LIBRARY", Dir, std::nullopt, At(2003, 5, 21), kDay}},
        {mvs, {"Migrated                                                SOME.DATA", "SOME.DATA", File, std::nullopt, 0, kNone}},
        {mvs, {"MEMBER1  01.03 2002/09/12 2002/09/12 12:53    26    26     0 USERID", "MEMBER1", File, std::nullopt, At(2002, 9, 12, 12, 53), kMinute}},
        {mvs, {"MEMBER2", "MEMBER2", File, std::nullopt, 0, kNone}},
        {mvs, {"-rw-r--r-- 1 web web 20480 Nov 3 14:05 unix.txt", "unix.txt", File, 20480, At(2025, 11, 3, 14, 5), kMinute}},
        {vm, {"README   TXT      F         80         10          1 2025-11-03 14:05:09 TCP291", "README.TXT", File, 800, At(2025, 11, 3, 14, 5, 9), kSecond}},
        {vm, {"SUB      DIR      -          0          0          0 2025-11-03 14:05:09 -", "SUB", Dir, 0, At(2025, 11, 3, 14, 5, 9), kSecond}},
    };
    for (const auto& c : cases)
        Check(c.c, ParseListLine(c.c.line, kNow, c.system));
    // Without the system's word a lone member name is not taken for an entry.
    EXPECT_FALSE(ParseListLine("MEMBER2", kNow).has_value());
}

TEST_F(ListingParser, MlsdLines)
{
    // Fact names are matched in any case, fractional seconds are dropped, and "sizd" gives a
    // directory's size. The name is everything after the first space following the facts, so "
    // leading blank" keeps one blank. Lines with type cdir, with no type, with no name, or with a
    // slash in the name give no entry.
    const Case cases[] = {
        {"type=file;size=10;modify=20240307140509;perm=r; name with spaces.txt", "name with spaces.txt", File, 10, 1709820309, kSecond},
        {"type=dir;sizd=4096;modify=20240307140509; sub", "sub", Dir, 4096, 1709820309, kSecond},
        {"Type=File;Size=5;Modify=20240307140509.123; UPPER", "UPPER", File, 5, 1709820309, kSecond},
        {"type=OS.unix=slink:/etc;modify=20240307140509; etc", "etc", Link, std::nullopt, 1709820309, kSecond, "/etc"},
        {"type=file;size=1;  leading blank", " leading blank", File, 1, 0, kNone},
        {"type=file;size=3; caf\xc3\xa9", "caf\xc3\xa9", File, 3, 0, kNone},
        {"type=file;size=3;UNIX.owner=Domain Users;modify=20240307140509; a\tb c", "a\tb c", File, 3, 1709820309, kSecond},
        {"type=cdir;modify=20240307140509; .", nullptr, File, std::nullopt},
        {"size=5;modify=20240307140509; untyped", nullptr, File, std::nullopt},
        {"type=file;size=5", nullptr, File, std::nullopt},
        {"type=file;size=1; a/b", nullptr, File, std::nullopt},
    };
    for (const Case& c : cases)
        Check(c, ParseMlsdLine(c.line));
}

// ParseListing splits on both CRLF and LF, and skips the "total" heading, blank lines and the "."
// entry without reporting them. Any other line it cannot parse is returned in unreadable.
TEST_F(ListingParser, WholeListingsHandBackWhatTheyCannotRead)
{
    const std::string list = "total 2\r\n"
                             "-rw-r--r-- 1 a b 5 Mar 07 14:05 one\r\n"
                             "garbage line\n"
                             "drwxr-xr-x 2 a b 4096 Mar 07 14:05 two\n"
                             "drwxr-xr-x 2 a b 4096 Mar 07 14:05 .\n"
                             "-rw-r--r-- 1 a b 5 Mar 07 14:05 ../three\r\n"
                             "\r\n"
                             "-rw-r--r-- 1 a b 9 Mar 07 14:05 four";
    // A name that would lead elsewhere is handed on: whoever reads the listing refuses it aloud.
    const ParsedListing parsed = ParseListing(list, false, kNow);
    // Four entries, including "../three": ParseListing does not drop names that leave the
    // directory.
    ASSERT_EQ(parsed.entries.size(), 4u);
    EXPECT_EQ(parsed.entries[0].name, "one");
    EXPECT_EQ(parsed.entries[1].name, "two");
    EXPECT_TRUE(parsed.entries[1].isDirectory);
    EXPECT_EQ(parsed.entries[2].name, "../three");
    EXPECT_EQ(parsed.entries[3].name, "four");
    EXPECT_EQ(parsed.unreadable, std::vector<std::string>{"garbage line"}) << "the heading, the blank line and . are no loss";

    // VMS: headings and totals, a long name on a line of its own, older versions after the newest.
    const ParsedListing vms = ParseListing("Directory USERS:[WEB]\r\n\r\n"
                                           "A_VERY_LONG_FILE_NAME_INDEED.TXT;2\r\n"
                                           "                    1/3  3-NOV-2025 14:05:09  [WEB,WEB]  (RWED,RWED,RE,)\r\n"
                                           "A_VERY_LONG_FILE_NAME_INDEED.TXT;1\r\n"
                                           "                    1/3  2-NOV-2025 14:05:09  [WEB,WEB]  (RWED,RWED,RE,)\r\n"
                                           "Total of 2 files, 2/6 blocks.\r\n",
                                           false, kNow);
    // The long name and its attributes on the next line form one entry. The older version after it
    // is folded into that entry, and the heading and total lines are not reported as unreadable.
    ASSERT_EQ(vms.entries.size(), 1u);
    EXPECT_EQ(vms.entries[0].name, "A_VERY_LONG_FILE_NAME_INDEED.TXT");
    EXPECT_EQ(vms.entries[0].lastWriteTime, At(2025, 11, 3, 14, 5, 9)) << "the newest version";
    EXPECT_TRUE(vms.unreadable.empty());

    // The true argument makes ParseListing read the text as MLSD; "type=dir; y" is an entry even
    // without a size.
    const ParsedListing mlsd = ParseListing("type=file;size=1; x\r\ntype=dir; y\r\nnonsense\r\n", true, kNow);
    EXPECT_EQ(mlsd.entries.size(), 2u);
    EXPECT_EQ(mlsd.unreadable, std::vector<std::string>{"nonsense"});
    // An empty listing gives no entries.
    EXPECT_TRUE(ParseListing("", true, kNow).entries.empty());
}
