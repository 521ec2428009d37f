#pragma once
// What a copy left undone or did otherwise than plainly: each file or directory with the
// program's message for it and the reason (skipped, renamed, resumed, failed), shown as one
// list when the copy ends, so that a copy either arrived whole or says exactly what is missing.

#include <string>
#include <vector>

class CopyReport {
public:
    /// undone: what the failed items were not ("copied", "deleted"), for the counting line.
    explicit CopyReport(const char* undone = "copied") : m_undone(undone) {}

    /// Lists the entries of at most this many items; the rest are counted.
    static constexpr std::size_t kShown = 40;

    /// text: the program's message ("Failed to copy file"); path: what was left out.
    void Add(const char* text, const std::string& path, const std::string& reason);
    /// The copy ended early for reason: nothing after the last item was tried.
    void Stop(const std::string& reason) { m_stopped = reason; }
    /// Takes in other's items after this one's, and its reason for stopping if this has none.
    void Append(const CopyReport& other);
    bool empty() const { return m_items.empty() && m_stopped.empty(); }
    bool stopped() const { return !m_stopped.empty(); }
    std::size_t size() const { return m_items.size(); }
    /// Items that were not copied for a failure (not skipped, renamed or resumed as asked).
    std::size_t failures() const;

    /// A single item reads as its message with "path: reason" on the line below; several
    /// come under a line that counts them by kind.
    std::string Text() const;

private:
    struct Item {
        const char* text;
        std::string path;
        std::string reason;
    };
    const char* m_undone;
    std::vector<Item> m_items;
    std::string m_stopped;
};
