#pragma once
// The window's session log: every session event, command and reply of the window's connections,
// kept as records (bounded per connection) and read as lines with their times, and the
// status-bar pane that shows the latest event while the program is not closing. Open views
// follow it through lineAdded.

#include "core/log/SessionLog.h"

#include <QObject>
#include <QString>
#include <functional>

class StatusLog final : public QObject {
    Q_OBJECT
public:
    static StatusLog& Instance();

    /// Records text of connection (0: the program itself); each line of a text of several
    /// lines becomes a record of its own.
    void AppendLine(const QString& text, LogKind kind = LogKind::Event, std::uint32_t connection = 0);
    /// The kept records as lines: the time, the kind's mark, the text, CR LF.
    QString text() const;
    void Clear() { m_records.Clear(); }
    /// A record as a line of the log, without its line end.
    static QString Line(const LogRecord& record);

    /// Where the latest event is shown (the main window's message pane); may be empty.
    void SetStatusBar(std::function<void(const QString&)> show) { m_statusBar = std::move(show); }
    void ShowInStatusBar(const QString& text) const;

    /// Set when the application starts its clean-up: events then only reach the log.
    bool closing = false;

signals:
    /// A line was appended: as stored, without its CR LF.
    void lineAdded(const QString& line);

private:
    SessionLog m_records;
    std::function<void(const QString&)> m_statusBar;
};
