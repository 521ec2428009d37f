#pragma once
// The drag between the four panes on Qt's drag machinery, kept to this program: the data is
// of a private kind, and only drags that one of the panes started are taken.

#include "panes/DragState.h"

#include <QPixmap>

class QDragEnterEvent;
class QDropEvent;
class QWidget;

namespace PaneDrag {

/// Runs the drag that drag describes (filled in by the source pane), with image following the
/// pointer. Returns when it has ended: true when a pane took the drop for copying (drag.action,
/// drag.dropTree and drag.dropTarget say how); after a release outside the panes it beeps.
bool Run(DragState& drag, QWidget* source, const QPixmap& image);

/// True when event carries a drag that one of the panes started.
bool IsOurs(const QDropEvent* event, const DragState* drag);

} // namespace PaneDrag
