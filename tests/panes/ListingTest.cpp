/*
 * Tests how a tree view and a file list that are linked to each other read directories. The root
 * is read as soon as it is built. Any other folder holds a placeholder child until it is first
 * expanded or selected. Subfolders become tree items, and everything else goes into the node's
 * entries, which the list shows as rows. The fixture builds a temporary tree that holds folders,
 * files, a link to a folder, a dangling link and awkward names. It then links the two views both
 * ways, builds the root and reaches the fixture's directory. Other cases cover a failed read that
 * is retried, cancelling through the breather, refreshing, expanding every level, and a region
 * with no connection.
 */
#include "platform/prompt/UserPrompt.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"
#include "core/settings/AppSettings.h"

#include "../support/TempTree.h"
#include "../support/TreeHelpers.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Collects the names of an item's non-folder entries, sorted by byte value, so that the checks do
// not depend on the node's own order. The item must already be listed, because node() is used
// without a null check.
std::vector<std::string> EntryNames(const DirItem* item)
{
    std::vector<std::string> names;
    for (const FileEntry& e : item->node()->entries)
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// True when the item holds only the unread marker: exactly one child named "dummy" that has no
// node. That marker stands for a folder that has not been read but may hold subfolders.
bool HasOnlyPlaceholder(const DirItem* item)
{
    return item->childCount() == 1 && item->childItem(0)->name() == "dummy" && item->childItem(0)->node() == nullptr;
}

// A local region (tree and list, linked) over a fixture tree.
class LocalListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture.Dir("beta/deep/deeper");
        fixture.File("beta/inner.txt", "inner");
        fixture.File("beta/deep/deeper/leaf", "leaf");
        fixture.Dir("Alpha");
        fixture.Dir("gamma");
        fixture.File("file one.txt", "0123456789");
        fixture.File("new\nline", "");
        // Makes a directory whose name is not valid UTF-8 and puts one file in it. Selecting that
        // directory must still find the file.
        fixture.File("bad\xff/content", "c");
        // One link leads to a real folder and one leads nowhere. The tests expect the first to be
        // a tree item and the second to be a file entry.
        fixture.Link("link to beta", "beta");
        fixture.Link("dangling", "nowhere");

        tree.setTitle("Local Machine");
        // The views are linked both ways, so selecting a tree item fills the list. The tests read
        // list.rows() and list.currentItem() for that reason.
        tree.setListView(&list);
        list.setTreeView(&tree);
        tree.BuildRoot(nullptr);
        // A null result stops the test here, so the later tests can use top without checking it.
        top = Reach(tree, fixture.path());
        ASSERT_NE(top, nullptr);
    }

    TempTree fixture;
    AppSettings settings;
    CBrowserView tree;
    FileView list{settings};
    DirItem* top = nullptr;
};

} // namespace

TEST_F(LocalListing, RootStandsForTheFileSystemRoot)
{
    DirItem* root = tree.rootItem();
    EXPECT_EQ(root->text(0), "Local Machine");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(root->node()->listed) << "the root is read as soon as it is built";
    EXPECT_NE(ChildNamed(root, "tmp"), nullptr);
    EXPECT_EQ(ChildNamed(root, "."), nullptr);
    EXPECT_EQ(ChildNamed(root, ".."), nullptr);
    // The root's path is empty, while the fixture item's path is the full directory path.
    EXPECT_EQ(tree.ItemPath(root), "");
    EXPECT_EQ(tree.ItemPath(top), fixture.path());
}

TEST_F(LocalListing, ReadsADirectoryOnceWhenFirstExpanded)
{
    ASSERT_TRUE(HasOnlyPlaceholder(top));
    EXPECT_FALSE(top->node()->listed);

    tree.expandItem(top);
    EXPECT_TRUE(top->node()->listed);
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"Alpha", "bad\xff", "beta", "gamma", "link to beta"}))
        << "sorted without regard to case, placeholder gone, . and .. left out";
    // Each is still to be read; it offers an arrow unless known to hold no folders (a link
    // always does: what it leads to is not known).
    for (int i = 0; i < top->childCount(); ++i) {
        // The placeholder rule is checked child by child, and every child must still be unlisted.
        DirItem* child = top->childItem(i);
        SCOPED_TRACE(child->name());
        EXPECT_FALSE(child->node()->listed);
        struct stat st {};
        ASSERT_EQ(::lstat((tree.ItemPath(child)).c_str(), &st), 0);
        // lstat reads the link itself rather than its target. A directory with a link count of 2
        // has no subdirectories, because only its own entry and "." point to it. For example,
        // gamma has a count of 2 and gets no children. beta holds deep, so its count is 3 and it
        // keeps the placeholder.
        if (child->isLink() || st.st_nlink != 2)
            EXPECT_TRUE(HasOnlyPlaceholder(child));
        else
            EXPECT_EQ(child->childCount(), 0);
    }
    EXPECT_EQ(EntryNames(top), (std::vector<std::string>{"dangling", "file one.txt", "new\nline"}))
        << "a dangling link shows as a file";

    // The new folder is made after the first read. A collapse followed by an expand must not show
    // it, because the node stays listed.
    fixture.Dir("zeta");
    tree.collapseItem(top);
    tree.expandItem(top);
    EXPECT_EQ(ChildNamed(top, "zeta"), nullptr) << "a second expansion does not read again";
}

TEST_F(LocalListing, SelectingShowsTheFilesSorted)
{
    // The sort order is set before selecting, so the three rows arrive in name order.
    settings.sortedBy = SortedBy::Name;
    tree.setCurrentItem(top);
    ASSERT_EQ(list.currentItem(), top);
    ASSERT_EQ(list.rows().rowCount(), 3);
    EXPECT_EQ(list.rows().EntryAt(0)->name, "dangling");
    EXPECT_EQ(list.rows().EntryAt(1)->name, "file one.txt");
    // The size is 10 because "0123456789" was written.
    EXPECT_EQ(list.rows().EntryAt(1)->size, 10u);
    EXPECT_EQ(list.rows().EntryAt(2)->name, "new\nline");

    tree.expandItem(top);
    DirItem* gamma = ChildNamed(top, "gamma");
    tree.setCurrentItem(gamma);
    EXPECT_TRUE(gamma->node()->listed) << "an empty directory is listed";
    EXPECT_EQ(gamma->childCount(), 0) << "and loses its expand button";
    // gamma is empty, so selecting it leaves no rows from top behind.
    EXPECT_EQ(list.rows().rowCount(), 0) << "filling from it removes the previous rows";

    DirItem* odd = ChildNamed(top, "bad\xff");
    tree.setCurrentItem(odd);
    ASSERT_EQ(list.rows().rowCount(), 1) << "a name that is not UTF-8 still reaches its directory";
    EXPECT_EQ(list.rows().EntryAt(0)->name, "content");

    DirItem* viaLink = ChildNamed(top, "link to beta");
    tree.setCurrentItem(viaLink);
    // Selecting the link reads beta's contents under the link item. Its only subfolder is deep,
    // and inner.txt becomes the first row.
    EXPECT_EQ(ChildNames(viaLink), (std::vector<std::string>{"deep"})) << "a link to a directory is browsable";
    EXPECT_EQ(list.rows().EntryAt(0)->name, "inner.txt");
}

TEST_F(LocalListing, UnreadableDirectoryStaysUnlistedAndIsTriedAgain)
{
    tree.expandItem(top);
    DirItem* beta = ChildNamed(top, "beta");
    // Renaming the folder on disk makes the next read fail, while the item pointer beta stays
    // valid.
    std::filesystem::rename(fixture.path("beta"), fixture.path("beta-moved"));

    ScriptedPrompt prompt;
    // For this scope the prompt collects message texts instead of showing them, so the failure
    // text can be compared.
    ScopedPrompt installed(prompt);
    tree.setCurrentItem(beta);
    EXPECT_FALSE(beta->node()->listed);
    EXPECT_EQ(beta->childCount(), 1) << "what it had (its placeholder) stays";
    EXPECT_EQ(list.rows().rowCount(), 0);
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_EQ(prompt.texts()[0], "The directory " + fixture.path("beta") + " could not be read:\nCannot read the directory " +
                                     fixture.path("beta") + "/: No such file or directory.");

    std::filesystem::rename(fixture.path("beta-moved"), fixture.path("beta"));
    // top is selected first so that selecting beta again counts as a new selection. Because beta
    // is still unlisted, it is read again.
    tree.setCurrentItem(top);
    tree.setCurrentItem(beta);
    EXPECT_TRUE(beta->node()->listed);
    EXPECT_EQ(ChildNames(beta), (std::vector<std::string>{"deep"}));
    EXPECT_EQ(list.rows().rowCount(), 1);
}

TEST_F(LocalListing, ALongListingLetsTheWindowWorkAndCanBeGivenUp)
{
    tree.expandItem(top);
    DirItem* gamma = ChildNamed(top, "gamma");
    // 3000 files make the listing long enough for the breather to be called more than once.
    for (int i = 0; i < 3000; ++i)
        std::ofstream(fixture.path("gamma/f" + std::to_string(i)));
    ScriptedPrompt prompt;
    ScopedPrompt installed(prompt);

    int turns = 0;
    tree.setBreather([&] { return ++turns < 2; });  // the user cancels at the second turn
    // The breather is called during the read. Its second call returns false, which cancels the
    // read and produces the "Cancelled by the user." message.
    tree.setCurrentItem(gamma);
    EXPECT_EQ(turns, 2);
    EXPECT_FALSE(gamma->node()->listed) << "given up: read again next time";
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"The directory " + fixture.path("gamma") +
                                                        " could not be read:\nCancelled by the user."}));

    turns = 0;
    tree.setBreather([&] { return ++turns > 0; });
    tree.setCurrentItem(top);
    tree.setCurrentItem(gamma);
    // With the breather called every 1024 entries, 3000 entries reach 1024 and 2048. That makes 2
    // calls, and all 3000 rows arrive.
    EXPECT_EQ(turns, 2) << "once every 1024 entries";
    EXPECT_EQ(list.rows().rowCount(), 3000);
}

TEST_F(LocalListing, RefreshFolderReadsAgain)
{
    tree.setCurrentItem(top);
    tree.expandItem(top);
    fixture.Dir("gamma/new child");
    fixture.File("added.txt", "a");
    // The refresh reads top again. The new file joins the entries, and gamma now holds a
    // subfolder, so it keeps its placeholder.
    tree.RefreshFolder();
    EXPECT_NE(ChildNamed(top, "gamma"), nullptr);
    EXPECT_TRUE(HasOnlyPlaceholder(ChildNamed(top, "gamma"))) << "still expandable";
    EXPECT_EQ(EntryNames(top), (std::vector<std::string>{"added.txt", "dangling", "file one.txt", "new\nline"}));
    EXPECT_EQ(list.rows().rowCount(), 4);

    tree.setCurrentItem(ChildNamed(top, "gamma"));
    // Selecting gamma reads it, which shows the folder added before the refresh.
    EXPECT_EQ(ChildNames(ChildNamed(top, "gamma")), (std::vector<std::string>{"new child"}));
}

TEST_F(LocalListing, ExpandAllReadsEveryLevelButDoesNotFollowLinks)
{
    tree.setCurrentItem(top);
    // Every level below the current item is read and expanded. The list keeps showing top.
    tree.ExpandAllSubDirs();
    DirItem* deeper = ChildNamed(ChildNamed(ChildNamed(top, "beta"), "deep"), "deeper");
    ASSERT_NE(deeper, nullptr);
    EXPECT_TRUE(deeper->node()->listed);
    EXPECT_EQ(EntryNames(deeper), (std::vector<std::string>{"leaf"}));
    EXPECT_TRUE(ChildNamed(top, "beta")->isExpanded());
    // The link's placeholder remains, which shows the link was not followed.
    EXPECT_TRUE(HasOnlyPlaceholder(ChildNamed(top, "link to beta"))) << "read when the user opens it";
    EXPECT_EQ(list.currentItem(), top);
}

TEST(RemoteRegion, WithoutConnectionShowsOnlyItsRoot)
{
    AppSettings settings;
    CBrowserView tree;
    FileView list{settings};
    tree.setListView(&list);
    list.setTreeView(&tree);
    EXPECT_FALSE(tree.populated());
    tree.BuildRoot(nullptr);
    EXPECT_TRUE(tree.populated());
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.rootItem()->text(0), "Remote Host");
    EXPECT_EQ(tree.rootItem()->childCount(), 0);
    tree.setCurrentItem(tree.rootItem());
    // Neither selecting the root nor calling ListNode directly fills the tree or the list.
    tree.ListNode(tree.rootItem(), true);
    EXPECT_EQ(tree.rootItem()->childCount(), 0) << "never reads the local disk in its place";
    EXPECT_EQ(list.rows().rowCount(), 0);
    EXPECT_EQ(list.currentItem(), nullptr);
}
