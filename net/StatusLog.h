#pragma once
// The one status log of the process: the text every FTP session event is written to, and the
// status-bar pane that shows the latest event while the program is not closing.

#include <QString>
#include <functional>

class StatusLog {
public:
    static StatusLog& Instance();

    /// Appends text and CR LF.
    void AppendLine(const QString& text);
    const QString& text() const { return m_text; }
    void Clear() { m_text.clear(); }

    /// Where the latest event is shown (the main window's message pane); may be empty.
    void SetStatusBar(std::function<void(const QString&)> show) { m_statusBar = std::move(show); }
    void ShowInStatusBar(const QString& text) const;

    /// Set when the application starts its clean-up: events then only reach the log.
    bool closing = false;

private:
    QString m_text;
    std::function<void(const QString&)> m_statusBar;
};
