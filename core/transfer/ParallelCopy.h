#pragma once
// One copy spread over lanes that move files at the same time, each lane a thread with its own
// logins to the servers: the calling thread walks the sources and makes the target's
// directories, handing the files on as it goes, and takes its own share once its walk ends.
//
// Threads: a ParallelCopy belongs to the thread that made it (the walking thread), which
// CopyTree and CopyFiles hold until every file has ended; Cancel may come from any thread.
// Everything the caller gave it is called on the walking thread alone: the observer (a lane's
// calls wait there for the walking thread's next breath, a lane asking waits for its answer
// while the others go on) and the logins' questions (a certificate, a host key, a password).

#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyReport.h"
#include "platform/remote/RemoteStatus.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CopyWalk;
class RemoteConnection;
class TransferJob;
struct AppSettings;
struct RemoteLogin;
struct RemoteTimeouts;

class ParallelCopy {
public:
    static constexpr int kMostLanes = 10;

    /// The connections are those of TransferJob's (nullptr: this machine), used by the walk and
    /// its thread's share of the files; every other lane logs in with the same logins when
    /// there is work for it, or as a tree's walk begins. Its connections' events go to status
    /// (when given), on the walking thread, with context plus the lane's number (1 and up). lanes: files moved at once, 1 to kMostLanes.
    /// A lane whose login fails (a server that allows no more) leaves its files to the others
    /// and no new lane is started: the copy goes on with fewer, never failing a file for it.
    ParallelCopy(RemoteConnection* source, RemoteConnection* target, RemoteConnection* second, const AppSettings& settings,
                 CopyObserver& observer, int lanes, StatusCallback status = {}, std::uint32_t context = 0);
    /// Ends the lanes, their connections closed.
    ~ParallelCopy();
    ParallelCopy(const ParallelCopy&) = delete;
    ParallelCopy& operator=(const ParallelCopy&) = delete;

    /// The walking thread's job: to look at the ends before a copy.
    TransferJob& lead() { return *m_lead; }
    /// Every conflict in every lane is decided by choice, without asking.
    void DecideAllConflicts(ConflictChoice choice);

    /// As CopyWalk's, each file moved by whichever lane is free.
    bool CopyTree(const std::string& source, const std::string& targetDirectory);
    bool CopyFiles(const std::string& sourceDirectory, const std::vector<std::string>& names, const std::string& targetDirectory);

    /// Stops every lane after the block or wait at hand; files not started are not tried.
    void Cancel();

    /// After a copy: what every lane left out or did otherwise, the lead's first.
    const CopyReport& report() const { return m_report; }
    /// Bytes read from the sources and files copied whole, over every lane, so far.
    std::uint64_t bytesCopied() const;
    int filesCopied() const;
    /// Lanes that logged in (the walking thread's counted), for the curious and the tests.
    int lanesUsed() const;
    /// Whether Cancel was asked for.
    bool cancelled() const { return m_cancelled; }
    /// After a cancelled copy: what the lanes copied whole, the bytes moved in all and the
    /// unfinished files kept to resume from, as the status bar says it.
    std::string CancelledSummary() const;

private:
    class Lane;
    class Voice;
    struct Place;
    struct End;
    /// The files of one directory that one lane copies in turn.
    struct Batch {
        std::shared_ptr<const Place> place;
        std::vector<std::string> names;
    };

    /// The walk's hand-off: queues the batch and wakes or starts a lane.
    bool Queue(const std::string& sourceDirectory, std::vector<std::string> names, const std::string& targetDirectory);
    /// The next batch for lane. A lane that has settled its files waits for one; one that has
    /// not gets nothing when none is there, and settles first. Nothing once the lanes end.
    std::optional<Batch> Take(Lane& lane, bool settled);
    /// Walks, handing the files on (or copying them as it goes), then copies the walking
    /// thread's share and waits for the lanes to end theirs.
    bool Run(const std::function<bool(CopyWalk&)>& walk, bool handOff);
    /// The lane could not log in, or lost its connection and could not log in again: no lane
    /// is added after it.
    void Retire(Lane& lane);
    /// Keeps what the job of a lane that ends did (under m_mutex).
    void Keep(const TransferJob& job);
    /// A lane had to stop the copy (a full disk, a Cancel): nothing more is handed out.
    void Stop();
    /// A lane's call, to be made on the walking thread.
    void Post(std::function<void()> call);
    /// Makes the lanes' calls waiting; on the walking thread.
    void Serve();
    /// Starts a lane when the queue holds more than the lanes free can take.
    void AddLaneIfDue();
    /// The lane's copy of batch, with its directories' listings as the walk read them.
    static bool CopyBatch(TransferJob& job, const Batch& batch);

    // Set before a copy, read by the lanes after they take a batch.
    const AppSettings& m_settings;
    CopyObserver& m_observer;
    const int m_most;
    StatusCallback m_status;
    std::uint32_t m_context;
    std::unique_ptr<End> m_ends;  // the logins the lanes make
    std::optional<ConflictChoice> m_forAll;

    // Shared with the lanes, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    int m_cap;               // lanes that may log in, the walking thread's included
    int m_busy = 0;          // lanes at a batch
    bool m_stopped = false;  // a lane stopped the copy: nothing more is handed out
    bool m_ending = false;   // the lanes leave
    std::atomic<bool> m_cancelled = false;

    std::deque<std::function<void()>> m_inbox;  // the lanes' calls, for the walking thread
    struct Ended {  // what the lanes that have ended did
        CopyReport report;
        int files = 0;
        std::uint64_t whole = 0;
        std::uint64_t moved = 0;
        std::vector<std::string> kept;  // their unfinished files, as the summary names them
    } m_ended;

    // On the walking thread.
    bool m_totalsTold = false;
    std::optional<ConflictAnswer> m_answeredForAll;
    std::vector<std::unique_ptr<Voice>> m_voices;  // one a lane, the walking thread's first

    // The walking thread's own.
    std::unique_ptr<TransferJob> m_lead;
    std::shared_ptr<const Place> m_place;  // the walk's directory at hand
    CopyReport m_report;
};
