/*
 * Keeps the window responsive during a long synchronous wait. Each Breathe call pumps events, and
 * once kPatience has passed it marks the frame busy and shows a cancel dialog. A zero-delay timer
 * posted at the start of a stretch fires when control reaches the event loop, which ends the
 * stretch.
 */
#include "app/WaitWatch.h"

#include "app/CMainFrame.h"
#include "resources/Strings.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>

WaitWatch::WaitWatch(CMainFrame& frame) : m_frame(frame) {}

WaitWatch::~WaitWatch()
{
    delete m_dialog;
}

bool WaitWatch::Breathe()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_active) {
        m_active = true;
        m_started = now;
        // Fires only when events are next processed, which marks the end of the stretch.
        QTimer::singleShot(0, this, &WaitWatch::Reached);
    }
    // Never over a frame that is already busy, and not again once a cancel is pending.
    if (m_dialog == nullptr && !m_cancelled && now - m_started >= kPatience && m_frame.isVisible() && !m_frame.busy()) {
        m_frame.SetBusy(true, kStopWaitingAndQuit);
        m_locked = true;
        m_dialog = new QProgressDialog(QString::fromLatin1(kWaitingForServer), QStringLiteral("Cancel"), 0, 0, &m_frame);
        m_dialog->setWindowTitle(QString::fromLatin1(kWaitingTitle));
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        connect(m_dialog, &QProgressDialog::canceled, this, &WaitWatch::Cancel);
        m_dialog->show();
    }
    // Input only once it is locked, so that nothing the user does runs inside the wait; and
    // no more often than the eye can tell.
    if (now - m_turn >= std::chrono::milliseconds(16)) {
        m_turn = now;
        m_inside = true;
        QCoreApplication::processEvents(m_locked ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        m_inside = false;
    }
    if (!m_cancelled)
        return true;
    m_cancelled = false;
    Unlock();
    return false;
}

void WaitWatch::Cancel() { m_cancelled = m_active; }

void WaitWatch::Reached()
{
    if (m_inside) {
        // Fired by Breathe's own processEvents, so the wait has not ended yet; retried on the next
        // turn.
        QTimer::singleShot(0, this, &WaitWatch::Reached);  // still inside the wait
        return;
    }
    m_active = false;
    m_cancelled = false;
    Unlock();
}

void WaitWatch::Unlock()
{
    if (m_dialog != nullptr) {
        m_dialog->hide();
        // Deletion is deferred because Cancel may be running from this dialog's own canceled
        // signal.
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    if (m_locked) {
        m_locked = false;
        m_frame.SetBusy(false);
    }
}
