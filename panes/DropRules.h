#pragma once
// Which drags may start, and what a drop does: plain functions over the drag state, so the
// rules can be checked without a real drag.

#include "panes/DragState.h"

class CBrowserView;
class FileView;
class QTreeWidgetItem;

/// A region takes part in copies when it is the local machine or a connected remote host; a
/// remote region without a connection has no machine behind it.
bool RegionHasMachine(const CBrowserView& tree);

/// A directory drag starts from any item of a tree, except in a remote region without a connection.
bool CanStartTreeDrag(const CBrowserView& tree, const QTreeWidgetItem* item);

/// A file drag starts from a list with rows selected, except in a remote region without a connection.
bool CanStartListDrag(const FileView& list);

/// Dropping drag on item of tree (nullptr: empty space). Nothing drops on a remote region
/// without a connection. Files may go to any directory but
/// their own; a directory not onto itself, below itself, or onto its parent in its own tree.
DropAction TreeDropAction(const DragState& drag, const CBrowserView& tree, const QTreeWidgetItem* item);

/// The drop F5 stands for: the selection of pane (a tree's directory or a list's files) dragged
/// onto the directory selected in other's tree. Its action is Refuse where that drop would be
/// refused, or where there is nothing to copy.
DragState KeyboardCopy(QWidget* pane, CBrowserView& other);

/// Dropping drag on list: files only, from the other region, into the directory the list
/// shows, once that region has been built.
DropAction ListDropAction(const DragState& drag, const FileView& list);
