#pragma once
// The copies the window hands on and returns from at once: each a queue item, run one after
// another on the queue's own worker thread, each over logins of its own (its files spread over
// ParallelCopy's lanes), while the window goes on. The queue keeps every item's state and
// figures for the window to show, and carries the copy's questions to the window's thread.
//
// Threads: the queue belongs to the thread that made it (the window's), which calls every
// public function; the worker thread runs the items and reaches the window only through the
// Listener. The orders' logins' questions and the listener's questions are answered on the
// window's thread, by AnswerQuestion.

#include "core/settings/AppSettings.h"
#include "core/transfer/Conflict.h"
#include "core/transfer/CopyReport.h"
#include "core/listing/DirNode.h"
#include "platform/remote/RemoteConnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ParallelCopy;

/// One end of a copy: a server's login, or this machine.
struct CopyEnd {
    std::optional<RemoteLogin> login;  ///< none: this machine
    RemoteTimeouts timeouts;
};

/// What one drop or F5 asked for: names of a directory, or a whole tree, into a directory.
struct CopyOrder {
    CopyEnd source;
    CopyEnd target;
    bool tree = false;               ///< from is a directory copied with all below it
    std::string from;                ///< the tree, or the directory that holds names
    std::vector<std::string> names;  ///< the files of from (not for a tree)
    std::string into;                ///< the target's directory
    int sourceRegion = 0;            ///< the window's region the source is shown in
    int targetRegion = 1;            ///< and the target
    /// What the copy engine reads of the window's settings, as they were when the copy was
    /// asked for: later changes do not reach a queued copy (see EngineSettings).
    std::shared_ptr<const AppSettings> settings;
};

/// The settings a copy runs by, taken from the window's: the transfer type, direct server
/// copies and the files moved at once.
std::shared_ptr<const AppSettings> EngineSettings(const AppSettings& from);

/// What the window sees of an item.
struct QueueItem {
    enum class State { Queued, Running, Done, Failed, Cancelled };
    int id = 0;
    State state = State::Queued;
    /// The copy's source and target as the list names them.
    std::string source;
    std::string target;
    enum class Direction { Upload, Download, BetweenServers, Local };
    Direction direction = Direction::Local;
    // The copy's figures, as far as its walk has found out.
    int files = 0;
    int filesDone = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bytesDone = 0;
    bool sized = false;          ///< files and bytes are the whole copy's
    double bytesPerSecond = 0;   ///< over the last seconds of a running item
    std::string outcome;         ///< what a failed or cancelled item left out, or its notes
};

const char* StateText(QueueItem::State state);
const char* DirectionText(QueueItem::Direction direction);

class CopyQueue {
public:
    /// What the worker tells the window. Every call comes on the worker thread and must return
    /// soon: the window takes it on to its own thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        /// An item came, changed its state or figures (at most every tenth of a second), or went.
        virtual void ItemsChanged() = 0;
        /// A question waits: AnswerQuestion, on the window's thread, asks it.
        virtual void QuestionWaiting() = 0;
        /// The running copy of order changed its target (see CopyObserver); the paths are the target's.
        virtual void DirectoryMade(const CopyOrder& order, const std::string& parent, const std::string& name) = 0;
        virtual void FileListed(const CopyOrder& order, const std::string& directory, const FileEntry& entry) = 0;
        virtual void FileGone(const CopyOrder& order, const std::string& directory, const std::string& name) = 0;
        /// An event of one of the copy's connections, for the session log.
        virtual void Status(std::uint32_t context, int code, const std::string& info) = 0;
        /// A conflict of the running copy: asked on the window's thread, inside AnswerQuestion.
        virtual ConflictAnswer ResolveConflict(const Conflict& conflict) = 0;
        virtual bool Confirm(const std::string& question) = 0;
        virtual void Tell(const std::string& message) = 0;
    };

    /// context: the session log's context of the copies' connections (their lanes' follow it).
    CopyQueue(Listener& listener, std::uint32_t context);
    /// Cancels what runs, answers no question still waiting, and ends the worker.
    ~CopyQueue();
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    /// Queues order; it runs once the items before it have ended. Its id.
    int Add(CopyOrder order);
    /// Every item, in the queue's order.
    std::vector<QueueItem> Items() const;
    /// Cancels item id: a queued one does not run, a running one stops after the block at hand
    /// (a question it waits on that the window has not begun to ask is answered no).
    void Cancel(int id);
    void CancelAll();
    /// Queues a failed or cancelled item again.
    void Retry(int id);
    /// Forgets the items that ended well.
    void RemoveFinished();
    /// Paused, no further item starts; the one running goes on to its end.
    void Pause(bool paused);
    bool paused() const;
    /// Items queued or running.
    int Unfinished() const;
    /// The orders of the items queued or running, to keep for a later start.
    std::vector<CopyOrder> UnfinishedOrders() const;
    /// Whether a queued or running copy writes into path of the target region, or below it, or
    /// reads from it (the source is this machine's or a server's, as the order says).
    bool Touches(int region, const std::string& path) const;
    /// On the window's thread: asks the question waiting, if any, and hands the worker its answer.
    void AnswerQuestion();
    /// Waits until nothing is queued or running (for tests and the command line); false when
    /// timeout passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) const;

private:
    class ItemCopy;
    struct Held;
    struct Entry {
        QueueItem item;
        CopyOrder order;
        bool cancelled = false;
    };

    void Work();
    /// Runs entry (under lock when called and on return) through held, made anew unless it
    /// serves entry's order.
    void Run(Entry& entry, std::unique_ptr<Held>& held, std::unique_lock<std::mutex>& lock);
    /// Runs question on the window's thread and gives its answer; refusal once the queue ends.
    template <typename Answer>
    Answer AskWindow(std::function<Answer()> question, Answer refusal);
    /// The order's login, its questions asked on the window's thread.
    RemoteLogin Asking(RemoteLogin login);
    Entry* Find(int id);
    void Changed();

    Listener& m_listener;
    const std::uint32_t m_context;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::list<Entry> m_entries;  // a list: the running entry stays where it is
    int m_nextId = 1;
    bool m_paused = false;
    bool m_closing = false;
    ParallelCopy* m_running = nullptr;       // the copy of the running item, once made
    std::atomic<bool> m_stopRunning = false; // the running item was cancelled (its logins hear it)
    std::function<void()> m_question;        // waiting for the window's thread
    std::function<void()> m_refuse;          // answers it without asking, as the queue ends

    std::thread m_worker;  // last: starts once the rest is made
};
