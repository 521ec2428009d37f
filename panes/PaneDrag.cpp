/*
 * Carries a copy drag between the program's panes, with the facts of the drag kept in one shared
 * DragState instead of the drag's data. Start fills the state and Run performs the drag. On the
 * target pane, enter and move events go through Accept and the drop through Drop, which writes the
 * target, the action and the tree back into the same state for Run's caller to read.
 */
#include "panes/PaneDrag.h"

#include "panes/CBrowserView.h"
#include "panes/FileView.h"
#include "platform/prompt/UserPrompt.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {
constexpr const char* kMimeType = "application/x-tidewell-pane-drag";
}

bool PaneDrag::Run(DragState& drag, QWidget* source, const QPixmap& image)
{
    auto* data = new QMimeData;
    // The payload is empty: the format only marks the drag as this program's, and what is dragged
    // lives in DragState.
    data->setData(QString::fromLatin1(kMimeType), QByteArray());
    auto* qdrag = new QDrag(source);
    qdrag->setMimeData(data);
    if (!image.isNull()) {
        qdrag->setPixmap(image);
        // The pointer holds the image a quarter of the way in from its left edge and halfway down.
        qdrag->setHotSpot(QPoint(image.width() / 4, image.height() / 2));
    }
    // exec blocks until the drag ends, so a drop on a pane has already run Drop here.
    qdrag->exec(Qt::CopyAction, Qt::CopyAction);
    if (!drag.dropped)
        Prompt().Beep();  // released outside the four panes: nothing is copied
    return drag.dropped && drag.action != DropAction::Refuse && drag.dropTree != nullptr;
}

bool PaneDrag::IsOurs(const QDropEvent* event, const DragState* drag)
{
    QObject* source = event->source();
    // event->source() is null for a drag from another application, so such a drag fails the widget
    // test even when it carries the format.
    return drag != nullptr && drag->dragging && event->mimeData()->hasFormat(QString::fromLatin1(kMimeType)) &&
           (qobject_cast<CBrowserView*>(source) != nullptr || qobject_cast<FileView*>(source) != nullptr);
}

bool PaneDrag::Start(DragState& drag, QWidget* source, int sourceId, QTreeWidgetItem* item, std::vector<std::string> names,
                     const QPixmap& image)
{
    drag.Reset();
    drag.dragging = true;
    drag.source = source;
    drag.sourceItem = item;
    drag.sourceId = sourceId;
    drag.fileNames = std::move(names);
    drag.dragImage = image;
    return Run(drag, source, drag.dragImage);
}

bool PaneDrag::Accept(QDropEvent* event, const DragState* drag)
{
    if (!IsOurs(event, drag)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void PaneDrag::Drop(QDropEvent* event, DragState* drag, QTreeWidgetItem* target, DropAction action, CBrowserView* tree)
{
    if (!IsOurs(event, drag))
        return event->ignore();
    drag->dropped = true;
    drag->dropTarget = target;
    drag->action = action;
    drag->dropTree = tree;
    if (action == DropAction::Refuse)
        Prompt().Beep();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
