#include "net/StatusLog.h"

StatusLog& StatusLog::Instance()
{
    static StatusLog log;
    return log;
}

void StatusLog::AppendLine(const QString& text)
{
    m_text += text;
    m_text += QStringLiteral("\r\n");
}

void StatusLog::ShowInStatusBar(const QString& text) const
{
    if (!closing && m_statusBar)
        m_statusBar(text);
}
