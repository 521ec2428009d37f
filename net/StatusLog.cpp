/*
 * Records the window's session log: AppendLine splits text into records kept by the session-log
 * store and emits each one formatted by Line, text() joins every kept record with CR LF, and
 * ShowInStatusBar forwards to the status-bar callback unless the program is closing.
 */
#include "net/StatusLog.h"

#include <QDateTime>

StatusLog& StatusLog::Instance()
{
    static StatusLog log;
    return log;
}

void StatusLog::AppendLine(const QString& text, LogKind kind, std::uint32_t connection)
{
    // For "a\r\nb", "a\r" and "b" become two records; Line drops the stored CR.
    for (const QString& part : text.split(QLatin1Char('\n')))
        emit lineAdded(Line(m_records.Append(connection, kind, part.toStdString())));
}

QString StatusLog::Line(const LogRecord& record)
{
    static constexpr char kMarks[] = {' ', '>', '<', '!'};
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(record.time.time_since_epoch());
    QString line = QDateTime::fromMSecsSinceEpoch(since.count()).toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
                   QLatin1Char(kMarks[static_cast<int>(record.kind)]) + QLatin1Char(' ') + QString::fromStdString(record.text);
    // For an Event with empty text, "12:00:01" plus three spaces trims to "12:00:01".
    while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

QString StatusLog::text() const
{
    QString text;
    for (const LogRecord& record : m_records.Records()) {
        text += Line(record);
        text += QStringLiteral("\r\n");
    }
    return text;
}

void StatusLog::ShowInStatusBar(const QString& text) const
{
    if (!closing && m_statusBar)
        m_statusBar(text);
}
