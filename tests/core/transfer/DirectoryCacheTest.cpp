/*
 * Checks that the directory cache, built here with nullptr over a real temporary directory, finds
 * files by full path and stays right after each change a copy makes: an entry replaced, names
 * removed whether present or not, and a directory known only to the cache.
 */
#include "core/transfer/DirectoryCache.h"

#include "../../support/TempTree.h"

#include <gtest/gtest.h>

TEST(DirectoryCache, EntriesAreFoundByNameAfterEachChangeTheCopyMakes)
{
    TempTree tree;
    for (const char* name : {"a", "b", "c", "d"})
        tree.File(std::string("dir/") + name, name);
    tree.Dir("dir/sub");
    const std::string dir = tree.path("dir");
    DirectoryCache cache(nullptr);
    ASSERT_NE(cache.File(dir + "/b"), std::nullopt);
    EXPECT_EQ(cache.File(dir + "/sub"), std::nullopt) << "a directory is no file";

    cache.PutFile(dir, EntryOf("b", 12345, 0));
    cache.RemoveFile(dir, "a");  // the last entry takes its place
    cache.PutFile(dir, EntryOf("e", 7, 0));
    cache.RemoveFile(dir, "e");
    cache.RemoveFile(dir, "nothing");
    EXPECT_EQ(cache.File(dir + "/a"), std::nullopt);
    EXPECT_EQ(cache.File(dir + "/e"), std::nullopt);
    ASSERT_NE(cache.File(dir + "/b"), std::nullopt);
    EXPECT_EQ(cache.File(dir + "/b")->size, 12345u) << "replaced, not listed twice";
    for (const char* name : {"c", "d"})
        EXPECT_NE(cache.File(dir + "/" + name), std::nullopt) << name;
    // With a and e removed and b replaced, b, c and d remain; the directory sub is not counted
    // among the files.
    EXPECT_EQ(cache.Listing(dir)->files.size(), 3u);

    // dir/new is never made on disk, so the cache lists it empty and finds x only through the
    // entry put there.
    cache.MadeDirectory(dir + "/new");
    EXPECT_TRUE(cache.Listing(dir + "/new")->files.empty());
    cache.PutFile(dir + "/new", EntryOf("x", 1, 0));
    EXPECT_NE(cache.File(dir + "/new/x"), std::nullopt);
}
