/*
 * Checks, case by case, what a drag of a directory or of files does when it is dropped on a tree
 * item, on empty tree space or on a file list, across two regions built over one temporary tree.
 * At returns a region's tree item for a disk path, and the current item of each tree decides what
 * its list shows. DirectoryDrag and FileDrag capture the source, and TreeDropAction or
 * ListDropAction turn a drag and a target into a DropAction. A second test shows that a remote
 * region without a connection refuses every drop and starts no drag.
 */
#include "panes/DropRules.h"

#include "../support/Regions.h"
#include "../support/TempTree.h"

#include <gtest/gtest.h>

TEST(DropRules, WhatEachDropDoes)
{
    TempTree disk;
    disk.File("top/a/inner/x.txt", "x");
    disk.File("top/b/y.txt", "y");
    AppSettings settings;
    Region upper(settings, nullptr, 0);
    Region lower(settings, nullptr, 1);
    DirItem* top = upper.At(disk.path("top"));
    DirItem* a = upper.At(disk.path("top/a"));
    DirItem* inner = upper.At(disk.path("top/a/inner"));
    DirItem* b = upper.At(disk.path("top/b"));
    DirItem* otherTop = lower.At(disk.path("top"));
    DirItem* otherA = lower.At(disk.path("top/a"));
    upper.tree.setCurrentItem(a);      // the upper list shows a
    lower.tree.setCurrentItem(otherTop);  // the lower list shows top

    DragState directory = DirectoryDrag(upper, a, nullptr);
    DragState files = FileDrag(upper, a, nullptr, {"x.txt"});
    // unbuilt is a copy of the file drag from upper's a, kept for the drop on a list whose region
    // was never built.
    DragState unbuilt = files;

    struct Case {
        const char* what;
        const DragState& drag;
        CBrowserView* tree;  // a tree drop at item, or
        const QTreeWidgetItem* item;
        FileView* list;      // a list drop
        DropAction expected;
    };
    // A directory is refused on itself, on anything below it and on its own parent, where the copy
    // would land on its own path. Another tree may take it even at the same path, and no list
    // takes a directory. Files are refused on their own directory and their own list.
    const Case cases[] = {
        {"directory on itself", directory, &upper.tree, a, nullptr, DropAction::Refuse},
        {"directory below itself", directory, &upper.tree, inner, nullptr, DropAction::Refuse},
        {"directory on its parent", directory, &upper.tree, top, nullptr, DropAction::Refuse},
        {"directory on a sibling", directory, &upper.tree, b, nullptr, DropAction::CopyDirectory},
        {"directory on the other tree's same path", directory, &lower.tree, otherA, nullptr, DropAction::CopyDirectory},
        {"directory on the other tree's parent", directory, &lower.tree, otherTop, nullptr, DropAction::CopyDirectory},
        {"directory on empty space", directory, &upper.tree, nullptr, nullptr, DropAction::Refuse},
        {"directory on a list", directory, nullptr, nullptr, &lower.list, DropAction::Refuse},
        {"files on their own directory", files, &upper.tree, a, nullptr, DropAction::Refuse},
        {"files on another directory of their tree", files, &upper.tree, b, nullptr, DropAction::CopyFiles},
        {"files on the other tree", files, &lower.tree, otherA, nullptr, DropAction::CopyFiles},
        {"files on their own list", files, nullptr, nullptr, &upper.list, DropAction::Refuse},
        {"files on the other list", files, nullptr, nullptr, &lower.list, DropAction::CopyFiles},
        {"files on empty tree space", files, &lower.tree, nullptr, nullptr, DropAction::Refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case names either a list or a tree target, and the list is used whenever it is set.
        const DropAction action = c.list != nullptr ? ListDropAction(c.drag, *c.list) : TreeDropAction(c.drag, *c.tree, c.item);
        EXPECT_EQ(action, c.expected);
    }

    // The other list shows the files' own directory, or its region was never built.
    lower.tree.setCurrentItem(otherA);
    // The drag names lower's own top/a item, the one that lower's list now shows.
    DragState sameDirectory = FileDrag(upper, otherA, nullptr, {"x.txt"});
    EXPECT_EQ(ListDropAction(sameDirectory, lower.list), DropAction::Refuse);
    Region never(settings, nullptr, 1);
    never.tree.setTitle("Remote Host");
    // The view and the list are linked both ways like a region's pair but are never built.
    CBrowserView fresh;
    FileView freshList(settings);
    fresh.setListView(&freshList);
    freshList.setTreeView(&fresh);
    EXPECT_EQ(ListDropAction(unbuilt, freshList), DropAction::Refuse) << "a region never built";

    // A drag never starts from a remote region without a connection, nor from nothing.
    EXPECT_TRUE(CanStartTreeDrag(upper.tree, upper.tree.rootItem()));
    EXPECT_FALSE(CanStartTreeDrag(upper.tree, nullptr));
    EXPECT_FALSE(CanStartTreeDrag(fresh, fresh.rootItem()));
}

// A remote region whose Connect was cancelled or whose login failed has no machine behind it:
// its paths would name places on the local disk.
TEST(DropRules, ARemoteRegionWithoutAConnectionTakesPartInNoCopy)
{
    TempTree disk;
    disk.File("top/a/x.txt", "x");
    AppSettings settings;
    Region local(settings, nullptr, 0);
    DirItem* a = local.At(disk.path("top/a"));
    local.tree.setCurrentItem(a);

    Region remote(settings, nullptr, 1);
    remote.tree.setTitle("Remote Host");
    remote.tree.BuildRoot(nullptr);  // as the window leaves it
    remote.tree.setCurrentItem(remote.tree.rootItem());
    remote.list.setCurrentItem(remote.tree.rootItem());
    // The tree is populated, so the refusals below come from the missing connection and not from
    // an empty tree.
    ASSERT_TRUE(remote.tree.populated());

    const DragState files = FileDrag(local, a, nullptr, {"x.txt"});
    const DragState directory = DirectoryDrag(local, a, nullptr);
    EXPECT_EQ(TreeDropAction(files, remote.tree, remote.tree.rootItem()), DropAction::Refuse);
    EXPECT_EQ(TreeDropAction(directory, remote.tree, remote.tree.rootItem()), DropAction::Refuse);
    EXPECT_EQ(ListDropAction(files, remote.list), DropAction::Refuse);
    EXPECT_FALSE(CanStartTreeDrag(remote.tree, remote.tree.rootItem()));
    EXPECT_FALSE(CanStartListDrag(remote.list));
    // The local list may still start a drag, so the refusal belongs to the remote region alone.
    EXPECT_TRUE(CanStartListDrag(local.list));
}
