#pragma once
// The one session log of the process: every FTP session event, command and reply, each line
// with its time, and the status-bar pane that shows the latest event while the program is not
// closing. Open views follow it through lineAdded.

#include <QObject>
#include <QString>
#include <functional>

/// What a line of the log records; its mark after the time tells them apart.
enum class LogKind {
    Event,    ///< "12:04:05   Connecting to the socket address"
    Command,  ///< "12:04:05 > USER anonymous" (a password as "PASS ****")
    Reply,    ///< "12:04:05 < 230 Login successful."
    Error,    ///< "12:04:05 ! 550 No such file." — a refusal or a failure
};

class StatusLog final : public QObject {
    Q_OBJECT
public:
    static StatusLog& Instance();

    /// Appends the time, the kind's mark, text and CR LF; each line of a text of several lines
    /// becomes a line of its own.
    void AppendLine(const QString& text, LogKind kind = LogKind::Event);
    const QString& text() const { return m_text; }
    void Clear() { m_text.clear(); }

    /// Where the latest event is shown (the main window's message pane); may be empty.
    void SetStatusBar(std::function<void(const QString&)> show) { m_statusBar = std::move(show); }
    void ShowInStatusBar(const QString& text) const;

    /// Set when the application starts its clean-up: events then only reach the log.
    bool closing = false;

signals:
    /// A line was appended: as stored, without its CR LF.
    void lineAdded(const QString& line);

private:
    QString m_text;
    std::function<void(const QString&)> m_statusBar;
};
