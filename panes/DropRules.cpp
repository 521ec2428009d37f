/*
 * Decides drag and drop between the regions' trees and lists from the shared DragState alone. It
 * rules whether a drag may start, what a drop on a tree item or a list does, and which drop a
 * keyboard copy stands for. KeyboardCopy fills in the state a mouse drag would have, then answers
 * it with TreeDropAction, so both paths follow one set of rules.
 */
#include "panes/DropRules.h"

#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "core/listing/DirNode.h"
#include "panes/FileView.h"

#include <QTreeWidgetItem>

namespace {

// Ids 2 and 3 are the lists of regions 0 and 1, which drag files; ids 0 and 1 are the trees, which
// drag a directory.
bool IsFileDrag(const DragState& drag) { return drag.sourceId == 2 || drag.sourceId == 3; }

bool IsBelow(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor)
{
    // The walk starts at item's parent, so an item is never below itself; a null ancestor matches
    // nothing, because the loop stops before reaching null.
    for (const QTreeWidgetItem* at = item != nullptr ? item->parent() : nullptr; at != nullptr; at = at->parent()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

} // namespace

bool RegionHasMachine(const CBrowserView& tree) { return tree.IsLocal() || tree.connection() != nullptr; }

bool CanStartTreeDrag(const CBrowserView& tree, const QTreeWidgetItem* item)
{
    return item != nullptr && RegionHasMachine(tree);
}

bool CanStartListDrag(const FileView& list)
{
    return list.treeView() != nullptr && RegionHasMachine(*list.treeView());
}

DropAction TreeDropAction(const DragState& drag, const CBrowserView& tree, const QTreeWidgetItem* item)
{
    if (!drag.dragging || item == nullptr || !RegionHasMachine(tree))
        return DropAction::Refuse;
    if (IsFileDrag(drag))
        return item == drag.sourceItem ? DropAction::Refuse : DropAction::CopyFiles;
    // Items of different trees never compare equal, so another tree refuses nothing here.
    if (item == drag.sourceItem || IsBelow(item, drag.sourceItem) ||
        (drag.sourceItem != nullptr && item == drag.sourceItem->parent()))
        return DropAction::Refuse;
    return DropAction::CopyDirectory;
}

DragState KeyboardCopy(QWidget* pane, CBrowserView& other)
{
    DragState drag;
    drag.source = pane;
    drag.dragging = true;
    if (auto* list = qobject_cast<FileView*>(pane)) {
        for (int row : list->SelectedRows()) {
            if (const FileEntry* entry = list->rows().EntryAt(row))
                drag.fileNames.push_back(entry->name);
        }
        // With no file named, no current directory or no machine behind the list, it returns an
        // empty state, whose dragging is false and whose action is Refuse.
        if (drag.fileNames.empty() || list->currentItem() == nullptr || !CanStartListDrag(*list))
            return DragState{};
        drag.sourceId = list->paneId();
        drag.sourceItem = list->currentItem();
    } else if (auto* tree = qobject_cast<CBrowserView*>(pane)) {
        QTreeWidgetItem* item = tree->SelectedItem();
        // The source tree must differ from the target tree; the same tree, or a remote region with
        // no connection, gives the empty state.
        if (!CanStartTreeDrag(*tree, item) || tree == &other)
            return DragState{};
        drag.sourceId = tree->regionIndex();
        drag.sourceItem = item;
    } else {
        return DragState{};
    }
    drag.dropTarget = other.SelectedItem();
    drag.dropTree = &other;
    // A target tree that is not yet built refuses. Dropped is set only when the action is
    // accepted, so a refused keyboard copy reports no drop.
    drag.action = other.populated() ? TreeDropAction(drag, other, drag.dropTarget) : DropAction::Refuse;
    drag.dropped = drag.action != DropAction::Refuse;
    return drag;
}

DropAction ListDropAction(const DragState& drag, const FileView& list)
{
    const CBrowserView* tree = list.treeView();
    // Refuses drops from this list itself and from its own region's tree, any directory drag, and
    // files whose own directory is the one the list shows.
    if (!drag.dragging || tree == nullptr || !tree->populated() || !RegionHasMachine(*tree) || drag.source == &list || drag.source == tree ||
        !IsFileDrag(drag) || list.currentItem() == nullptr || list.currentItem() == drag.sourceItem)
        return DropAction::Refuse;
    return DropAction::CopyFiles;
}
