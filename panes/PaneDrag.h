#pragma once
// The drag between the four panes on Qt's drag machinery, kept to this program: the data is
// of a private kind, and only drags that one of the panes started are taken.

#include "panes/DragState.h"

#include <QPixmap>

class CBrowserView;
class QDragEnterEvent;
class QDropEvent;
class QTreeWidgetItem;
class QWidget;

namespace PaneDrag {

/// Starts the drag of a pane: source (pane sourceId) drags item, or names out of item's
/// directory, with image, and runs it (see Run). True when a pane took the drop for copying;
/// the source clears drag once the copy has been asked for.
bool Start(DragState& drag, QWidget* source, int sourceId, QTreeWidgetItem* item, std::vector<std::string> names,
           const QPixmap& image);

/// Runs the drag that drag describes (filled in by the source pane), with image following the
/// pointer. Returns when it has ended: true when a pane took the drop for copying (drag.action,
/// drag.dropTree and drag.dropTarget say how); after a release outside the panes it beeps.
bool Run(DragState& drag, QWidget* source, const QPixmap& image);

/// True when event carries a drag that one of the panes started.
bool IsOurs(const QDropEvent* event, const DragState* drag);

/// Takes event as a copy when it is ours, else ignores it; true when taken.
bool Accept(QDropEvent* event, const DragState* drag);

/// Records a drop of ours on target in tree's region, to be done as action (a refusal
/// beeps), and takes event; ignores a drop that is not ours.
void Drop(QDropEvent* event, DragState* drag, QTreeWidgetItem* target, DropAction action, CBrowserView* tree);

} // namespace PaneDrag
