#include "core/transfer/CopyReport.h"

#include "resources/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kNoted[] = {kSkipped, kRenamed, kResumed, kNotResumed};

bool Failure(const char* text)
{
    return std::none_of(std::begin(kNoted), std::end(kNoted), [&](const char* noted) { return std::strcmp(noted, text) == 0; });
}

} // namespace

std::size_t CopyReport::failures() const
{
    return static_cast<std::size_t>(std::count_if(m_items.begin(), m_items.end(), [](const Item& item) { return Failure(item.text); }));
}

void CopyReport::Add(const char* text, const std::string& path, const std::string& reason)
{
    m_items.push_back(Item{text, path, reason});
}

void CopyReport::Append(const CopyReport& other)
{
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    if (m_stopped.empty())
        m_stopped = other.m_stopped;
}

std::string CopyReport::Text() const
{
    std::string text;
    if (m_items.size() > 1 && failures() == m_items.size()) {
        text = std::to_string(m_items.size()) + " items were not " + m_undone + ":\n";
    } else if (m_items.size() > 1) {
        // "5 items to note: 2 skipped, 1 resumed, 2 not copied:"
        text = std::to_string(m_items.size()) + " items to note:";
        const char* sep = " ";
        for (const char* kind : kNoted) {
            const auto n = std::count_if(m_items.begin(), m_items.end(), [&](const Item& item) { return std::strcmp(item.text, kind) == 0; });
            if (n > 0) {
                const char* word = kind == kSkipped ? "skipped" : kind == kRenamed ? "renamed" : kind == kResumed ? "resumed" : "copied again";
                text += sep + std::to_string(n) + " " + word;
                sep = ", ";
            }
        }
        if (failures() > 0)
            text += sep + std::to_string(failures()) + " not " + m_undone;
        text += ":\n";
    }
    for (std::size_t i = 0; i < m_items.size() && i < kShown; ++i) {
        if (i > 0)
            text += "\n";
        text += std::string(m_items[i].text) + "\n" + m_items[i].path + ": " + m_items[i].reason;
    }
    if (m_items.size() > kShown)
        text += "\n... and " + std::to_string(m_items.size() - kShown) + " more.";
    if (!m_stopped.empty())
        text += (text.empty() ? "" : "\n") + std::string("The copy stopped there: ") + m_stopped;
    return text;
}
