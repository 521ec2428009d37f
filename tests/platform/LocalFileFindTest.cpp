/*
 * Tests a local directory lister. FindFile opens a directory, FindNextFile yields one FoundFile
 * per entry until it returns false, and Close ends the listing. The tests check entry kinds, link
 * flags, sizes past 32 bits and the failure path, including that a finder whose FindFile failed
 * can be started again on another directory.
 */
#include "platform/fs/LocalFileFind.h"

#include "../support/TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

// Lists every entry under path into a map keyed by name, so a test can look entries up by name; a
// repeated name would keep only the last entry.
std::map<std::string, FoundFile> FindAll(const std::string& path)
{
    std::map<std::string, FoundFile> found;
    LocalFileFind finder;
    EXPECT_TRUE(finder.FindFile(path));
    FoundFile entry;
    while (finder.FindNextFile(entry))
        found[entry.name] = entry;
    finder.Close();
    return found;
}

} // namespace

TEST(LocalFileFind, ReportsKindsSizesAndLinks)
{
    TempTree tree;
    tree.Dir("sub");
    tree.File("ten bytes.txt", "0123456789");
    tree.File("bad\xff name", "x");
    tree.File("new\nline", "");
    tree.Link("to-sub", "sub");
    tree.Link("to-file", "ten bytes.txt");
    tree.Link("dangling", "nowhere");
    std::filesystem::resize_file(tree.path("ten bytes.txt"), 0);
    tree.File("huge");
    std::filesystem::resize_file(tree.path("huge"), 5ull << 30);  // sparse: sizes past 32 bits

    const auto found = FindAll(tree.path() + "/");
    ASSERT_EQ(found.size(), 10u) << "the eight entries plus . and ..";
    EXPECT_TRUE(found.at(".").isDirectory);
    EXPECT_TRUE(found.at("..").isDirectory);

    struct Case {
        const char* name;
        bool isDirectory;
        bool isLink;
    };
    for (const Case& c : {Case{"sub", true, false}, Case{"to-sub", true, true}, Case{"to-file", false, true},
                          Case{"dangling", false, true}, Case{"bad\xff name", false, false},
                          Case{"new\nline", false, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found.at(c.name).isDirectory, c.isDirectory);
        EXPECT_EQ(found.at(c.name).isLink, c.isLink);
    }
    // 5 << 30 is 5368709120 bytes, above the 4294967296 that a 32-bit count can hold.
    EXPECT_EQ(found.at("huge").length, 5ull << 30);
    EXPECT_EQ(found.at("bad\xff name").length, 1u);
    EXPECT_EQ(found.at("dangling").length, std::string("nowhere").size()) << "a dangling link is the link itself";
    EXPECT_GT(found.at("huge").lastWriteTime, 0);
}

TEST(LocalFileFind, FailsOnMissingDirectoryAndCanStartAgain)
{
    TempTree tree;
    tree.File("a");
    LocalFileFind finder;
    EXPECT_FALSE(finder.FindFile(tree.path("missing") + "/"));
    FoundFile entry;
    EXPECT_FALSE(finder.FindNextFile(entry));
    EXPECT_FALSE(finder.FindFile(tree.path("a") + "/")) << "a file is not a directory";

    // The same finder that failed twice is reused, here without a trailing slash; its three
    // entries are a, . and .. .
    ASSERT_TRUE(finder.FindFile(tree.path()));
    int count = 0;
    while (finder.FindNextFile(entry))
        ++count;
    EXPECT_EQ(count, 3);
}
