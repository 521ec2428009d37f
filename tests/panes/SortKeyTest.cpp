#include "panes/DirNode.h"
#include "panes/FileListModel.h"
#include "panes/SortKey.h"
#include "settings/AppSettings.h"

#include "../support/UtcTimeZone.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace {

FileEntry Entry(const std::string& name, const std::string& modified = "01/01/00  12:00:00  AM")
{
    return FileEntry{name, "0", modified};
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
        const char* modified;
        int sortedBy;
        const char* key;
    };
    const Case cases[] = {
        {"Report.TXT", "", SortByName, "Report.TXT"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "", SortByName, "abcdefghijklmnopqrstuvwxyz012"},
        {"f", "03/07/98  02:05:09  PM", SortByDate, "9803/07PM  02:05:09  PM"},
        {"f", "12/31/25  11:59:59  AM  ", SortByDate, "2512/31AM  11:59:59  AM  "},
        {"f", "???", SortByDate, "?????"},  // taken apart like any text: no crash
        {"f", "", SortByDate, ""},
        {"x.tar.gz", "", SortByType, "tar.gz"},
        {"noext", "", SortByType, ""},
        {"trailing.", "", SortByType, ""},
        {"a.abcdefghijklmnopqrstuvwxyz0123456789", "", SortByType, "abcdefghijklmnopqrstuvwxyz012"},
        {"Zed", "", 7, "Zed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.modified + " / " + std::to_string(c.sortedBy));
        EXPECT_STREQ(MakeSortKey(FileEntry{c.name, "0", c.modified}, c.sortedBy).data(), c.key);
    }
}

TEST(SortKey, ComparesLettersWithoutCaseAndOtherBytesByValue)
{
    EXPECT_LT(CompareKeys("A.txt", "b.TXT"), 0);
    EXPECT_LT(CompareKeys("b.TXT", "c.txt"), 0);
    EXPECT_EQ(CompareKeys("README", "readme"), 0);
    EXPECT_LT(CompareKeys("", "a"), 0);
    EXPECT_GT(CompareKeys("Z", "_"), 0) << "letters compare as lower case: z (0x7a) after _ (0x5f)";
    EXPECT_LT(CompareKeys("a", "\xc3\xa9"), 0) << "bytes above 0x7f compare unsigned";
    EXPECT_LT(CompareNoCase("alpha", "Beta"), 0);
    EXPECT_LT(CompareNoCase("beta", "betamax"), 0);
}

TEST(FileListModel, SortsRowsByEachKeyAndKeepsTheSelection)
{
    DirNode node(true);
    node.entries = {
        Entry("c.txt", "01/02/99  10:00:00  AM"), Entry("b.TXT", "06/30/24  01:00:00  PM"),
        Entry("x.tar.gz", "06/30/24  01:00:00  AM"), Entry("A.txt", "12/31/98  11:59:59  PM"), Entry("Makefile", "01/02/99  09:00:00  AM"),
    };
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetNode(&node);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"c.txt", "b.TXT", "x.tar.gz", "A.txt", "Makefile"}));

    QItemSelectionModel selection(&model);
    selection.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    model.Sort(SortByName);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"A.txt", "b.TXT", "c.txt", "Makefile", "x.tar.gz"}));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(model.EntryAt(selection.selectedRows().first().row())->name, "x.tar.gz");

    // The two-digit year first (24 before 98 before 99), then date, AM before PM, then time.
    model.Sort(SortByDate);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"x.tar.gz", "b.TXT", "A.txt", "Makefile", "c.txt"}));

    // No extension first; equal keys keep the order they had.
    model.Sort(SortByType);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"Makefile", "x.tar.gz", "b.TXT", "A.txt", "c.txt"}));
    EXPECT_EQ(model.EntryAt(selection.selectedRows().first().row())->name, "x.tar.gz");

    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), "01/02/99  09:00:00  AM");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "File Size");
}

TEST(FileListModel, RowsWithoutEntriesShowNothing)
{
    DirNode node(true);
    node.entries = {Entry("a"), Entry("b")};
    FileListModel model;
    model.SetNode(&node);
    node.entries.pop_back();  // the node shrank without a refill
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.EntryAt(1), nullptr);
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DisplayRole).isValid());
    model.Sort(SortByName);
    model.SetNode(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(UtcTimeZone, FileEntryTexts)
{
    struct Case {
        std::time_t time;
        const char* text;
    };
    for (const Case& c : {Case{889279509, "03/07/98  02:05:09  PM"}, Case{1735689600, "01/01/25  12:00:00  AM"},
                          Case{1751286600, "06/30/25  12:30:00  PM"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatModified(c.time), c.text);
    }
    EXPECT_EQ(FormatSize(3000000000u), "3000000000");
    EXPECT_EQ(FormatSize(5ull << 30), "5368709120") << "the whole size, not its low 32 bits";
    EXPECT_EQ(FormatSize(0), "0");
}
