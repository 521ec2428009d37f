#include "panes/ActivePaneMark.h"

#include <QEvent>
#include <QPainter>

ActivePaneMark::ActivePaneMark()
{
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks, drags and drops reach the pane
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void ActivePaneMark::Mark(QWidget* pane)
{
    if (m_pane == pane)
        return;
    if (m_pane)
        m_pane->removeEventFilter(this);
    m_pane = pane;
    if (pane == nullptr) {
        hide();
        return;
    }
    // A child of the pane, above its viewport and scroll bars: the pane's palette is its own.
    setParent(pane);
    pane->installEventFilter(this);
    setGeometry(pane->rect());
    show();
    raise();
}

bool ActivePaneMark::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pane && event->type() == QEvent::Resize)
        setGeometry(m_pane->rect());
    return QWidget::eventFilter(watched, event);
}

void ActivePaneMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
