/*
 * Keeps one bounded deque per connection under one mutex. A counter shared by all connections
 * stamps every record, so Records can merge the deques back into arrival order.
 */
#include "core/log/SessionLog.h"

#include <algorithm>

LogRecord SessionLog::Append(std::uint32_t connection, LogKind kind, std::string text)
{
    const std::lock_guard lock(m_mutex);
    std::deque<LogRecord>& records = m_byConnection[connection];
    records.push_back(LogRecord{m_next++, std::chrono::system_clock::now(), connection, kind, std::move(text)});
    // Only this connection's oldest record is dropped.
    if (records.size() > m_limit)
        records.pop_front();
    return records.back();
}

std::vector<LogRecord> SessionLog::Records() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<LogRecord> all;
    for (const auto& [connection, records] : m_byConnection)
        all.insert(all.end(), records.begin(), records.end());
    // The map yields records grouped by connection number, so the sequence is needed to restore
    // arrival order.
    std::sort(all.begin(), all.end(), [](const LogRecord& a, const LogRecord& b) { return a.sequence < b.sequence; });
    return all;
}

void SessionLog::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_byConnection.clear();
}
