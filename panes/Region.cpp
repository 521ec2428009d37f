/*
 * Builds a tree and its file list, links each to the other, and finds directory items by path,
 * reading each directory on the way.
 */
#include "panes/Region.h"

#include "panes/DirItem.h"
#include "resources/Strings.h"

Region::Region(const AppSettings& settings, RemoteConnection* connection, int index) : list(settings)
{
    tree.setTitle(connection == nullptr ? kLocalMachine : kRemoteHost);
    tree.setRegionIndex(index);
    tree.setListView(&list);
    list.setTreeView(&tree);
    // Pane ids 2 and 3 go with regions 0 and 1.
    list.setPaneId(index + 2);
    tree.BuildRoot(connection);
}

DirItem* Region::At(const std::string& path)
{
    DirItem* item = tree.rootItem();
    std::size_t at = 0;
    while (item != nullptr && at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(at, slash - at);
        at = slash + 1;
        // A leading slash or doubled slashes give empty parts, which are skipped: in "/a//b" only
        // "a" and "b" are looked up, and "/" gives the root.
        if (part.empty())
            continue;
        // Each directory is read before its children are searched; names must match exactly, case
        // included.
        tree.ListNode(item, false);
        DirItem* next = nullptr;
        for (int i = 0; i < item->childCount() && next == nullptr; ++i) {
            if (item->childItem(i)->name() == part)
                next = item->childItem(i);
        }
        item = next;
    }
    if (item != nullptr)
        tree.ListNode(item, false);
    return item;
}
