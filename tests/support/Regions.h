#pragma once
// Regions (a tree and its list, linked) over either machine, for copy tests.

#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/DragState.h"
#include "panes/FileView.h"
#include "settings/AppSettings.h"

#include "TreeHelpers.h"

#include <fstream>
#include <memory>
#include <string>

struct Region {
    /// A region over connection (the local machine without one), built as the program builds it.
    Region(const AppSettings& settings, FtpConnection* connection, int index) : list(settings)
    {
        tree.setTitle(connection == nullptr ? "Local Machine" : "Remote Host");
        tree.setRegionIndex(index);
        tree.setListView(&list);
        list.setTreeView(&tree);
        list.setPaneId(index + 2);
        tree.BuildRoot(connection);
    }
    /// The directory item at an absolute path, read on the way and itself.
    DirItem* At(const std::string& path)
    {
        DirItem* item = path == "/" || path.empty() ? tree.rootItem() : Reach(tree, path);
        tree.ListNode(item, false);
        return item;
    }

    CBrowserView tree;
    FileView list;
};

/// What a file drag from source's list (showing directory from) onto target's directory to hands over.
inline DragState FileDrag(Region& source, DirItem* from, DirItem* to, std::vector<std::string> names)
{
    DragState drag;
    drag.source = &source.list;
    drag.dragging = true;
    drag.sourceItem = from;
    drag.dropTarget = to;
    drag.sourceId = source.list.paneId();
    drag.fileNames = std::move(names);
    return drag;
}

/// What a directory drag of item from source's tree onto target's directory to hands over.
inline DragState DirectoryDrag(Region& source, DirItem* item, DirItem* to)
{
    DragState drag;
    drag.source = &source.tree;
    drag.dragging = true;
    drag.sourceItem = item;
    drag.dropTarget = to;
    drag.sourceId = source.tree.regionIndex();
    return drag;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
