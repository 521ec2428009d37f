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
    data->setData(QString::fromLatin1(kMimeType), QByteArray());
    auto* qdrag = new QDrag(source);
    qdrag->setMimeData(data);
    if (!image.isNull()) {
        qdrag->setPixmap(image);
        qdrag->setHotSpot(QPoint(image.width() / 4, image.height() / 2));
    }
    qdrag->exec(Qt::CopyAction, Qt::CopyAction);
    if (!drag.dropped)
        Prompt().Beep();  // released outside the four panes: nothing is copied
    return drag.dropped && drag.action != DropAction::Refuse && drag.dropTree != nullptr;
}

bool PaneDrag::IsOurs(const QDropEvent* event, const DragState* drag)
{
    QObject* source = event->source();
    return drag != nullptr && drag->dragging && event->mimeData()->hasFormat(QString::fromLatin1(kMimeType)) &&
           (qobject_cast<CBrowserView*>(source) != nullptr || qobject_cast<FileView*>(source) != nullptr);
}
