/*
 * Collects the items a copy left out, each with a text, a path and a reason, and turns them into
 * one message. Add appends, Text composes it, and Show puts it in a message box unless the report
 * is empty.
 */
#include "transfer/CopyReport.h"

#include "platform/prompt/UserPrompt.h"

void CopyReport::Add(const char* text, const std::string& path, const std::string& reason)
{
    m_items.push_back(Item{text, path, reason});
}

std::string CopyReport::Text() const
{
    std::string text;
    // A single item gets no count line.
    if (m_items.size() > 1)
        text = std::to_string(m_items.size()) + " items were not copied:\n";
    for (std::size_t i = 0; i < m_items.size() && i < kShown; ++i) {
        if (i > 0)
            text += "\n";
        text += std::string(m_items[i].text) + "\n" + m_items[i].path + ": " + m_items[i].reason;
    }
    if (m_items.size() > kShown)
        text += "\n... and " + std::to_string(m_items.size() - kShown) + " more.";
    // With no items listed, the stop line stands alone, with no leading line break.
    if (!m_stopped.empty())
        text += (text.empty() ? "" : "\n") + std::string("The copy stopped there: ") + m_stopped;
    return text;
}

void CopyReport::Show() const
{
    if (!empty())
        MessageBox(Text());
}
