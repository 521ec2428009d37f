#include "app/CSplashWindow.h"

#include "panes/DisplayText.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace {
QPointer<CSplashWindow> current;
constexpr int kShowMilliseconds = 10000;
}

CSplashWindow::CSplashWindow(const QString& versionLine, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), m_version(versionLine)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    resize(460, 240);
    if (owner != nullptr && owner->isVisible())
        move(owner->frameGeometry().center() - rect().center());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // Every key or mouse-button press of the application comes here first while the splash
    // is up; the first one ends it and goes no further.
    qApp->installEventFilter(this);
    QTimer::singleShot(kShowMilliseconds, this, &QWidget::close);
}

CSplashWindow::~CSplashWindow() { qApp->removeEventFilter(this); }

void CSplashWindow::ShowSplash(const QString& versionLine, QWidget* owner)
{
    if (current)
        return;
    current = new CSplashWindow(versionLine, owner);
    current->show();
    current->raise();
    current->repaint();
}

void CSplashWindow::HideSplash()
{
    if (current)
        current->close();
}

CSplashWindow* CSplashWindow::Current() { return current.data(); }

bool CSplashWindow::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so that the key comes as a key press (taken below) and not as its command.
        event->accept();
        QTimer::singleShot(0, this, &QWidget::close);
        return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
        QTimer::singleShot(0, this, &QWidget::close);
        return true;
    default:
        return false;
    }
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    // A calm sea in the palette's own colours: dark under a dark theme, light under a light one,
    // the text always in the colour the palette gives text on its base.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sea(0, 0, 0, height());
    sea.setColorAt(0.0, TowardHighlight(palette(), 0));
    sea.setColorAt(0.6, TowardHighlight(palette(), 0.15));
    sea.setColorAt(1.0, TowardHighlight(palette(), 0.4));
    painter.fillRect(rect(), sea);
    // Two waves along the bottom.
    painter.setPen(Qt::NoPen);
    for (int wave = 0; wave < 2; ++wave) {
        QPainterPath path;
        const int base = height() - 50 + wave * 22;
        path.moveTo(0, base);
        for (int x = 0; x <= width(); x += 40)
            path.quadTo(x + 20, base + (wave == 0 ? -12 : 10), x + 40, base);
        path.lineTo(width(), height());
        path.lineTo(0, height());
        QColor water = palette().color(QPalette::Highlight);
        water.setAlpha(wave == 0 ? 90 : 150);
        painter.setBrush(water);
        painter.drawPath(path);
    }
    // The program's icon beside its name, at the screen's pixel ratio.
    const QPixmap icon = windowIcon().pixmap(QSize(64, 64), devicePixelRatio());
    painter.drawPixmap(QRect(40, 42, 64, 64), icon);
    painter.setPen(palette().color(QPalette::Text));
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(64, 40, width() - 64, 70), Qt::AlignCenter, QStringLiteral("Tidewell"));
    QFont small = font();
    small.setPointSize(11);
    painter.setFont(small);
    painter.drawText(QRect(0, 110, width(), 30), Qt::AlignCenter, m_version);
    painter.drawText(QRect(0, 138, width(), 24), Qt::AlignCenter, QStringLiteral("Two regions, one drag."));
}
