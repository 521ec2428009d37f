#pragma once
// The window's side of a long wait outside a copy: a slow server, or a listing of a great many
// entries. While any connection waits, or reads a long listing, the window keeps painting;
// once one stretch of such work has lasted a quarter of a second, input is locked as during a
// copy and a small dialog offers Cancel, which stops the wait at hand. The stretch ends when
// the event loop is reached again.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <chrono>

class CMainFrame;

class WaitWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPatience{250};

    explicit WaitWatch(CMainFrame& frame);
    ~WaitWatch() override;

    /// Run by the connections' default wait hook: lets the window work; false (once) after
    /// the user cancelled, which gives up the wait at hand.
    bool Breathe();
    /// Stops the wait at hand: the dialog's Cancel, or closing the window.
    void Cancel();
    /// The dialog, while it is shown.
    QProgressDialog* dialog() const { return m_dialog; }

private:
    /// The event loop was reached: the stretch is over, unless that was from within Breathe.
    void Reached();
    void Unlock();

    CMainFrame& m_frame;
    QPointer<QProgressDialog> m_dialog;
    std::chrono::steady_clock::time_point m_started{};
    std::chrono::steady_clock::time_point m_turn{};  // when the window last had its turn
    bool m_active = false;     // a stretch of waiting is under way
    bool m_inside = false;     // Breathe is handling events
    bool m_locked = false;     // this watch made the window busy
    bool m_cancelled = false;  // Cancel not yet told to a wait
};
