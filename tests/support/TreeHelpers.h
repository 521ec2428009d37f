#pragma once
// Finding items of a region tree in tests.

#include "panes/CBrowserView.h"
#include "panes/DirItem.h"

#include <string>
#include <vector>

/// The child of item named name, or nullptr.
inline DirItem* ChildNamed(DirItem* item, const std::string& name)
{
    for (int i = 0; item != nullptr && i < item->childCount(); ++i) {
        if (item->childItem(i)->name() == name)
            return item->childItem(i);
    }
    return nullptr;
}

/// Names of item's children in tree order.
inline std::vector<std::string> ChildNames(const DirItem* item)
{
    std::vector<std::string> names;
    for (int i = 0; i < item->childCount(); ++i)
        names.push_back(item->childItem(i)->name());
    return names;
}

/// Walks a local tree from its root ("/") to the directory at an absolute path, reading
/// each directory on the way as a user's expansions would. nullptr when a step is missing.
inline DirItem* Reach(CBrowserView& tree, const std::string& absolutePath)
{
    DirItem* item = tree.rootItem();
    std::size_t at = 1;
    while (item != nullptr && at < absolutePath.size()) {
        const std::size_t slash = absolutePath.find('/', at);
        const std::string part = absolutePath.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        tree.ListNode(item, false);
        DirItem* child = ChildNamed(item, part);
        if (child == nullptr && item->node() != nullptr) {
            // Made after the directory was read (the start reads the way home): read it again.
            item->node()->listed = false;
            tree.ListNode(item, false);
            child = ChildNamed(item, part);
        }
        item = child;
        at = slash == std::string::npos ? absolutePath.size() : slash + 1;
    }
    return item;
}
