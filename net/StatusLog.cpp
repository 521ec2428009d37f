#include "net/StatusLog.h"

#include <QTime>

StatusLog& StatusLog::Instance()
{
    static StatusLog log;
    return log;
}

void StatusLog::AppendLine(const QString& text, LogKind kind)
{
    static constexpr char kMarks[] = {' ', '>', '<', '!'};
    const QString head = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
                         QLatin1Char(kMarks[static_cast<int>(kind)]) + QLatin1Char(' ');
    for (const QString& part : text.split(QLatin1Char('\n'))) {
        QString line = head + part;
        while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        m_text += line;
        m_text += QStringLiteral("\r\n");
        emit lineAdded(line);
    }
}

void StatusLog::ShowInStatusBar(const QString& text) const
{
    if (!closing && m_statusBar)
        m_statusBar(text);
}
