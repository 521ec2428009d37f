#pragma once
// The session log's records: what each connection said and heard, with its time and kind.
// Bounded per connection, so that a long copy's chatter neither grows without limit nor pushes
// out what another connection logged; safe to write from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// What a record holds; the log's views mark each kind after the time.
enum class LogKind {
    Event,    ///< "12:04:05   Connecting to the socket address"
    Command,  ///< "12:04:05 > USER anonymous" (a password as "PASS ****")
    Reply,    ///< "12:04:05 < 230 Login successful."
    Error,    ///< "12:04:05 ! 550 No such file." — a refusal or a failure
};

struct LogRecord {
    std::uint64_t sequence = 0;  ///< order of arrival over the whole log
    std::chrono::system_clock::time_point time;
    std::uint32_t connection = 0;  ///< the connection's context; 0: the program itself
    LogKind kind = LogKind::Event;
    std::string text;  ///< one line
};

class SessionLog {
public:
    static constexpr std::size_t kPerConnection = 10000;

    explicit SessionLog(std::size_t perConnection = kPerConnection) : m_limit(perConnection) {}

    /// Adds a record of one line; a connection at its limit forgets its oldest record.
    /// Returns the record as kept.
    LogRecord Append(std::uint32_t connection, LogKind kind, std::string text);
    /// Every kept record in the order they arrived.
    std::vector<LogRecord> Records() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::size_t m_limit;
    std::uint64_t m_next = 0;
    std::map<std::uint32_t, std::deque<LogRecord>> m_byConnection;
};
