/*
 * Tests how list entries are ordered and shown. MakeSortKey builds a key for each SortedBy order,
 * and CompareKeys and CompareNoCase compare keys and names. FileListModel presents a DirNode's
 * entries as rows, and Sort reorders them while a Qt selection follows its entry.
 * QAbstractItemModelTester watches the model's signals during resets and moves. The UtcTimeZone
 * cases check size and time text through the locale and through FormatModified and FormatSize.
 */
#include "core/listing/DirNode.h"
#include "panes/DisplayText.h"
#include "panes/FileListModel.h"
#include "core/listing/SortKey.h"
#include "core/settings/AppSettings.h"

#include "../support/UtcTimeZone.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Builds an entry of size 0. A time is given only where an order by date is checked.
FileEntry Entry(const std::string& name, std::time_t when = 946684800)
{
    return EntryOf(name, 0, when);
}

std::vector<std::string> RowNames(const FileListModel& model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.EntryAt(row)->name);
    return names;
}

} // namespace

TEST(SortKey, KeysOfEachOrder)
{
    struct Case {
        const char* name;
        SortedBy sortedBy;
        const char* key;
    };
    // Name keys keep at most 29 bytes: the 26 letters plus "012". Type keys are everything after
    // the first dot, so "x.tar.gz" gives "tar.gz", and no dot or a trailing dot gives an empty
    // key. An out-of-range order falls back to the name.
    const Case cases[] = {
        {"Report.TXT", SortedBy::Name, "Report.TXT"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", SortedBy::Name, "abcdefghijklmnopqrstuvwxyz012"},
        {"x.tar.gz", SortedBy::Type, "tar.gz"},
        {"noext", SortedBy::Type, ""},
        {"trailing.", SortedBy::Type, ""},
        {"a.abcdefghijklmnopqrstuvwxyz0123456789", SortedBy::Type, "abcdefghijklmnopqrstuvwxyz012"},
        {"Zed", static_cast<SortedBy>(7), "Zed"},  // a stored number of no order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(static_cast<int>(c.sortedBy)));
        EXPECT_STREQ(MakeSortKey(FileEntry{c.name, 0}, c.sortedBy).data(), c.key);
    }

    // By date: the time itself; no time before every time.
    const std::int64_t times[] = {FileEntry::kNoTime, -86400, 0, 1, 946684800, 1924992000, INT64_MAX};
    for (std::size_t i = 1; i < std::size(times); ++i) {
        SCOPED_TRACE(times[i]);
        FileEntry earlier{"f", 0, times[i - 1]};
        FileEntry later{"f", 0, times[i]};
        EXPECT_LT(CompareKeys(MakeSortKey(earlier, SortedBy::Date).data(), MakeSortKey(later, SortedBy::Date).data()), 0);
    }
}

TEST(SortKey, ComparesLettersWithoutCaseAndOtherBytesByValue)
{
    EXPECT_LT(CompareKeys("A.txt", "b.TXT"), 0);
    EXPECT_LT(CompareKeys("b.TXT", "c.txt"), 0);
    EXPECT_EQ(CompareKeys("README", "readme"), 0);
    EXPECT_LT(CompareKeys("", "a"), 0);
    // Folding to lower case makes 'Z' compare as 0x7a, which is after '_' at 0x5f. Folding to
    // upper case would put 0x5a before it.
    EXPECT_GT(CompareKeys("Z", "_"), 0) << "letters compare as lower case: z (0x7a) after _ (0x5f)";
    // 'a' is 0x61 and 0xc3 is larger when read unsigned. As a signed char, 0xc3 would be negative
    // and sort first.
    EXPECT_LT(CompareKeys("a", "\xc3\xa9"), 0) << "bytes above 0x7f compare unsigned";
    EXPECT_LT(CompareNoCase("alpha", "Beta"), 0);
    EXPECT_LT(CompareNoCase("beta", "betamax"), 0);
}

TEST(FileListModel, SortsRowsByEachKeyAndKeepsTheSelection)
{
    DirNode node(true);
    node.entries = {
        Entry("c.txt", 915271200), Entry("b.TXT", 1719752400), Entry("x.tar.gz", 1719709200), Entry("A.txt", 915148740),
        Entry("Makefile", 915267600),
    };
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetNode(&node);
    // Before any Sort call, the rows keep the node's own order.
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"c.txt", "b.TXT", "x.tar.gz", "A.txt", "Makefile"}));

    QItemSelectionModel selection(&model);
    // Row 2 is x.tar.gz, and each later check looks it up through the selection.
    selection.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    model.Sort(SortedBy::Name);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"A.txt", "b.TXT", "c.txt", "Makefile", "x.tar.gz"}));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(model.EntryAt(selection.selectedRows().first().row())->name, "x.tar.gz");

    // By the time itself: 1998 before 1999 before 2024.
    model.Sort(SortedBy::Date);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"A.txt", "Makefile", "c.txt", "x.tar.gz", "b.TXT"}));

    // No extension first; equal keys by name.
    model.Sort(SortedBy::Type);
    // Makefile has no extension, so its empty key comes first. "tar.gz" comes before "txt" because
    // 'a' is before 'x'. The three .txt files tie and fall back to name order, ignoring case.
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"Makefile", "x.tar.gz", "A.txt", "b.TXT", "c.txt"}));
    EXPECT_EQ(model.EntryAt(selection.selectedRows().first().row())->name, "x.tar.gz");
    // Descending is the exact reverse, ties included.
    model.Sort(SortedBy::Type, true);
    // Descending reverses every position of the ascending order, including the three tied .txt
    // files.
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"c.txt", "b.TXT", "A.txt", "x.tar.gz", "Makefile"}));
    EXPECT_EQ(model.EntryAt(selection.selectedRows().first().row())->name, "x.tar.gz");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "File Size");
}

TEST(FileListModel, KeepsItsOrderWhenTheNodeIsShownAgain)
{
    // A copy or a delete changes the node and shows it again: the rows stay in the list's order.
    DirNode node(true);
    node.entries = {Entry("b", 0), Entry("d", 0), Entry("a", 0)};
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetNode(&node);
    model.Sort(SortedBy::Name, true);
    // After the descending sort, c is added and d removed, and the node is shown again. The rows
    // keep the descending order, so c comes before b and a.
    node.entries.push_back(Entry("c", 0));
    node.entries.erase(node.entries.begin() + 1);
    model.SetNode(&node);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(FileListModel, SortsBySizeAsNumbersUnknownSizesFirstTiesByName)
{
    DirNode node(true);
    node.entries = {EntryOf("ten", 10, 0), EntryOf("nine", 9, 0), EntryOf("huge", 5368709120, 0),
                    EntryOf("odd", std::nullopt, 0), EntryOf("Also ten", 10, 0), EntryOf("zero", 0, 0)};
    FileListModel model;
    model.SetNode(&node);
    model.Sort(SortedBy::Size);
    // An unknown size sorts before 0. Sizes compare as numbers, so 9 comes before 10, and the
    // value above 32 bits comes last. The two tens tie and go by name, with "Also ten" first.
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"odd", "zero", "nine", "Also ten", "ten", "huge"}));
    model.Sort(SortedBy::Size, true);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"huge", "ten", "Also ten", "nine", "zero", "odd"}));
}

TEST_F(UtcTimeZone, FileListShowsSizesAndTimesAsTheLocaleWritesThem)
{
    DirNode node(true);
    node.entries = {EntryOf("small", 512, 889279509), EntryOf("big", 4404019, 1735689600), EntryOf("odd", std::nullopt, 0),
                    FileEntry{"no time", 1, FileEntry::kNoTime}};
    FileListModel model;
    model.SetNode(&node);
    const auto shown = [&model](int row, int column, int role = Qt::DisplayRole) { return model.data(model.index(row, column), role); };
    struct Case {
        const char* locale;
        const char* small;
        const char* big;
        const char* exact;
        const char* time;
    };
    // Units, decimal marks and digit grouping follow the locale. 4404019 bytes show as 4.4 MB,
    // which is 4.404019 million rounded to one decimal. The tooltip gives the exact count.
    for (const Case& c : {Case{"en_US", "512 bytes", "4.4 MB", "4,404,019 bytes", "3/7/1998 2:05 PM"},
                          Case{"de_DE", "512 Bytes", "4,4 MB", "4.404.019 bytes", "07.03.1998 14:05"}}) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(shown(0, 1).toString(), QString::fromUtf8(c.small));
        EXPECT_EQ(shown(1, 1).toString(), QString::fromUtf8(c.big));
        EXPECT_EQ(shown(1, 1, Qt::ToolTipRole).toString(), QString::fromUtf8(c.exact));
        EXPECT_EQ(shown(0, 2).toString(), QString::fromUtf8(c.time)) << "the whole year";
    }
    // The default locale is reset so that later tests are not affected.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(shown(0, 1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(shown(2, 1).toString(), "???") << "a size nobody told";
    EXPECT_FALSE(shown(2, 1, Qt::ToolTipRole).isValid());
    EXPECT_EQ(shown(3, 2).toString(), "") << "without a time, nothing";
    EXPECT_EQ(FormatModified(node.entries[0]), FormatModified(889279509)) << "the command line's text of the same time";
    // Only the bare two-letter year field is widened. Quoted text, an existing yyyy and a single y
    // stay as they are.
    EXPECT_EQ(WithWholeYear(QStringLiteral("M/d/yy 'yy' yyyy y")), "M/d/yyyy 'yy' yyyy y");
}

TEST(FileListModel, SortsByDateAcrossNoonMidnightAndCenturies)
{
    DirNode node(true);
    node.entries = {Entry("2031", 1924992000),       Entry("1:00 PM", 1719752400), Entry("12:30 PM", 1719750600),
                    Entry("11:00 AM", 1719745200),   Entry("12:30 AM", 1719707400), Entry("1999", 915271200),
                    FileEntry{"no time", 0, FileEntry::kNoTime}};
    FileListModel model;
    model.SetNode(&node);
    model.Sort(SortedBy::Date);
    EXPECT_EQ(RowNames(model),
              (std::vector<std::string>{"no time", "1999", "12:30 AM", "11:00 AM", "12:30 PM", "1:00 PM", "2031"}));
}

TEST(FileListModel, RowsWithoutEntriesShowNothing)
{
    DirNode node(true);
    node.entries = {Entry("a"), Entry("b")};
    FileListModel model;
    model.SetNode(&node);
    // The model still reports two rows until SetNode is called again. The missing row gives a null
    // entry and invalid data, and Sort and SetNode(nullptr) run with that stale count.
    node.entries.pop_back();  // the node shrank without a refill
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.EntryAt(1), nullptr);
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DisplayRole).isValid());
    model.Sort(SortedBy::Name);
    model.SetNode(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(UtcTimeZone, FileEntryTexts)
{
    struct Case {
        std::time_t time;
        const char* text;
    };
    // Two-digit year, seconds and AM/PM, with two spaces between the parts. Noon shows as 12 PM
    // and midnight as 12 AM.
    for (const Case& c : {Case{889279509, "03/07/98  02:05:09  PM"}, Case{1735689600, "01/01/25  12:00:00  AM"},
                          Case{1751286600, "06/30/25  12:30:00  PM"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatModified(c.time), c.text);
    }
    // 3000000000 is above the signed 32-bit maximum and is still printed whole.
    EXPECT_EQ(FormatSize(3000000000u), "3000000000");
    // 5 << 30 is 5368709120. Its low 32 bits alone would print as 1073741824.
    EXPECT_EQ(FormatSize(5ull << 30), "5368709120") << "the whole size, not its low 32 bits";
    EXPECT_EQ(FormatSize(0), "0");
    EXPECT_EQ(FormatSize(std::nullopt), "???");
}
