#pragma once
// One copy's work: which machines the two ends are on, the files moved between them in blocks
// of 10240 bytes, the cancel request, and the directories of both ends as the copy knows them.
// Whoever shows the copy watches it through a CopyObserver, which also gets the time to keep
// a window alive; the job itself needs no window.

#include "platform/fs/Failure.h"
#include "platform/fs/LocalFile.h"
#include "core/transfer/Conflict.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyReport.h"
#include "core/transfer/DirectoryCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <string>

class CopyReader;
class CopyWriter;
class RemoteConnection;
class RemoteFile;
struct AppSettings;

enum class TransferKind { LocalToLocal = 0, LocalToRemote = 1, RemoteToLocal = 2, RemoteToRemote = 3, SameRemote = 4 };

enum class CopyOutcome { Failed, Copied, Replaced, Skipped, Cancelled };

class TransferJob {
public:
    /// Bytes moved a step: TLS sends them as full 16 KiB records, SFTP as two 64 KiB writes.
    static constexpr std::size_t kBlock = 128 * 1024;
    static constexpr int kOpenAttempts = 5;

    /// Decides the kind from the two connections (nullptr: the local machine). A copy within
    /// one host (both connections the same) writes through second, a connection of its own
    /// to that host; without one its files fail. settings give the transfer mode, read at
    /// every opening of a remote file. While the job lives its connections run the
    /// observer's Pump as they wait, and a Cancel ends the wait at hand. Without an observer
    /// every question gets the safe answer (skip, No).
    TransferJob(RemoteConnection* source, RemoteConnection* target, const AppSettings& settings, CopyObserver* observer = nullptr,
                RemoteConnection* second = nullptr);
    /// Gives the connections their own wait hooks back.
    ~TransferJob();
    TransferJob(const TransferJob&) = delete;
    TransferJob& operator=(const TransferJob&) = delete;

    /// Stops the copy after the block or wait at hand.
    void Cancel() { cancelRequested = true; }

    /// From now on a new local file that CopyEntry completed waits under its temporary name
    /// until Settle forces it onto the disk together with the others and gives it its name:
    /// one sync for many files rather than one each. It counts as copied meanwhile.
    void DeferLocalCommits() { m_defer = true; }
    /// Puts the waiting files on the disk and under their names; one that cannot take its
    /// name stays under the temporary one and is reported like any file that failed. Run
    /// by CopyEntry as the waiting files grow many or old, and by the walks when they end.
    void Settle();

    /// Each returns Copied, Cancelled or Failed, lastFailure() saying why. A
    /// cancelled or failed copy leaves what was written so far at the target. A copy is whole
    /// only when every byte the source had (by its size when opened, or the size the server
    /// announced) arrived, and, in binary mode, a server holds as many as were sent to it.
    CopyOutcome CopyLocalFile(const std::string& source, const std::string& target);
    CopyOutcome UploadFile(const std::string& source, const std::string& target);
    CopyOutcome DownloadFile(const std::string& source, const std::string& target);
    CopyOutcome CopyRemoteFile(const std::string& source, const std::string& target);
    /// The copy of source to target made by the two servers themselves (FXP); nothing when it
    /// cannot be made so (not two plain FTP servers, the option off, a server declining).
    std::optional<CopyOutcome> CopyDirect(const std::string& source, const std::string& target);
    /// A file's copy starts: its names shown, what the last one left behind forgotten.
    void BeginFile(const std::string& source, const std::string& target);

    /// Copies source to target by the kind of the job. An entry at target, or the unfinished
    /// copy an earlier attempt left under the temporary name (TemporaryName), is a conflict the
    /// observer decides (see Decide): the file may be skipped, copied under another name, or
    /// continued where the earlier copy stopped. The bytes go to a temporary file first,
    /// renamed over target only once complete: a failed or cancelled copy leaves the old
    /// target as it was and its bytes under the temporary name. A file under that name that
    /// this program cannot show it left (on this machine, by its mark) is never written over:
    /// the copy takes the next temporary name. A source that is the target itself is refused with a message
    /// before anything changes. What was skipped, renamed or resumed is noted in the report.
    CopyOutcome CopyEntry(const std::string& source, const std::string& target);

    /// Where the directory source goes at target, for a tree copy: target itself (made there,
    /// or entered when a directory is there already: existing true), or another name the user
    /// chose when a file is in the way; nothing (noted in the report) when it is skipped or
    /// the copy cancelled.
    std::optional<std::string> DirectoryPlace(const std::string& source, const std::string& target, bool& existing);

    /// Every conflict of this job is decided by choice, without asking.
    void DecideAllConflicts(ConflictChoice choice) { m_forAll = ConflictAnswer{choice, true, {}, false}; }
    /// Complete local files that may wait for their names at once, each holding its file open
    /// (128 unless told): jobs running side by side share the process's descriptors.
    void LimitWaiting(std::size_t files) { m_mostWaiting = std::max<std::size_t>(files, 1); }
    /// The size of the whole copy, for the observer; files counted as CopyEntry ends them.
    void SetTotals(int files, std::uint64_t bytes, int unknownSizes, bool complete);

    /// Logs the job's lost connections in again: a few tries with a growing pause, Cancel
    /// heard. True when one was lost and is open again; after a connection could not be
    /// reopened the job tries no more.
    bool Reconnect();

    /// True when source and target name one file: on the local machine the same device and
    /// inode (through links too), on a server the same host, port, user and path.
    bool SameFile(const std::string& source, const std::string& target) const;
    /// What the user reads when SameFile refused a copy onto target.
    static std::string SameFileMessage(const std::string& target, bool directory);

    /// The last file CopyEntry copied as its directory now lists it: the size and time of the
    /// new file where they are known without asking again (the time of the copy on a server).
    const FileEntry& copiedEntry() const { return m_copied; }
    /// The temporary file the last CopyEntry wrote, or would have: empty when it wrote none.
    const std::string& lastTemporary() const { return m_part; }
    /// Why the last copy failed.
    const Failure& lastFailure() const { return m_failure; }
    /// What the job has left out so far, shown as one list when it ends.
    CopyReport report;
    /// Files copied whole so far, and their bytes.
    int filesCopied = 0;
    std::uint64_t bytesOfFilesCopied = 0;
    /// The line the status bar shows after a cancelled copy: the files and bytes copied whole,
    /// the bytes moved in all, and the unfinished files kept to resume from (each as KeptText).
    static std::string CancelledSummary(int files, std::uint64_t whole, std::uint64_t moved, const std::vector<std::string>& kept);
    /// The unfinished file a Cancel left to resume from, with its bytes, as the summary names
    /// it; empty when none.
    std::string KeptText() const;

    RemoteConnection* sourceConnection = nullptr;
    RemoteConnection* targetConnection = nullptr;
    TransferKind kind = TransferKind::LocalToLocal;
    /// Set from any thread (Cancel); the job's own thread reads it.
    std::atomic<bool> cancelRequested = false;
    /// Bytes read from sources so far, over every file of the job.
    std::uint64_t bytesCopied = 0;
    /// The directories of the source and the target, each read once in this job.
    DirectoryCache sources;
    DirectoryCache targets;
    /// The connection a copy writes through: nullptr for the local machine.
    RemoteConnection* WriteConnection() const;
    /// Whoever watches the copy; a copy nobody watches has one that gives the safe answers.
    CopyObserver* observer() const { return m_observer; }

private:
    /// Opens the source and tells its size, when known.
    using SourceOpener = std::function<std::unique_ptr<CopyReader>(std::optional<std::uint64_t>& total)>;
    using TargetOpener = std::function<std::unique_ptr<CopyWriter>()>;
    /// Shows the names, opens the source and then the target (nullptr: could not), and moves
    /// the bytes; every failure ends in 0 with both ends closed as abandoned.
    CopyOutcome StreamCopy(const std::string& source, const std::string& target, const SourceOpener& openSource,
                   const TargetOpener& openTarget);
    SourceOpener LocalSource(const std::string& path);
    SourceOpener RemoteSource(const std::string& path);
    CopyOutcome Pump(CopyReader& reader, CopyWriter& writer, std::optional<std::uint64_t> total);
    /// CopyEntry's work; CopyEntry counts the file as done whatever it returns.
    CopyOutcome PlaceEntry(const std::string& source, std::string target);
    /// What PlaceEntry decided for a file: where it goes, whether it replaces a file there,
    /// grows a shorter target in place, or continues the temporary file.
    struct Plan {
        std::string target;
        bool exists = false;
        bool inPlace = false;
        bool resuming = false;
    };
    /// Carries the plan out: the bytes go through the temporary file (or into the target in
    /// place) and the file takes its name.
    CopyOutcome Carry(const std::string& source, const Plan& plan);
    /// The last plan again after a lost connection was logged in again: continued after what
    /// arrived, else from the start, without asking.
    CopyOutcome TakeUpAgain(const std::string& source);
    /// Waits length while the observer keeps its turns; a Cancel ends it.
    void Pause(std::chrono::milliseconds length);
    /// Chooses the temporary name (m_part) a new copy onto target writes under: the first of
    /// target's that is free or holds an unfinished copy this program marked as its own on
    /// this machine; false (with the reason noted) when none is.
    bool FreeTemporary(const std::string& target);
    /// Copies into part (continuing it when resuming), then gives it target's name.
    CopyOutcome CopyThroughPart(const std::string& source, const std::string& target, const std::string& part, bool exists,
                                bool resuming);
    /// The conflict at target as this job sees it.
    Conflict ConflictAt(const std::string& source, const std::string& target, bool sourceIsDirectory,
                        const DirectoryCache::Look& look, std::optional<std::uint64_t> partial);
    /// Where Rename puts source instead of target: the name answered, else the conflict's free
    /// one; nothing (skipped, noted in the report) when that name is unsafe or taken.
    std::optional<std::string> Renamed(const std::string& source, const std::string& target, const Conflict& conflict,
                                       const ConflictAnswer& answer);
    /// The remembered answer for all, or the observer's (remembered when it says so).
    ConflictAnswer Ask(const Conflict& conflict);
    /// Whether the first length bytes of into are the source's: "" when they are, the reason
    /// when they are not; nothing when neither end can tell (how says which check was made).
    std::optional<std::string> PrefixDiffers(const std::string& source, const std::string& into, std::uint64_t length,
                                             std::string& how);
    std::string MachineOf(const RemoteConnection* connection) const;
    /// Waits while bytes written are still on their way to the server, the progress moving
    /// as they arrive; false (with the reason noted) when they stop moving.

    void ShowProgress(std::uint64_t arrived, std::uint64_t total);
    /// Opens a remote file, trying again (up to five attempts) only after failures that may
    /// pass; nullptr, with the reason noted, when it cannot be opened.
    std::unique_ptr<RemoteFile> OpenRemote(RemoteConnection* connection, const std::string& path, bool write, std::uint64_t offset = 0);
    void Fail(Failure failure) { m_failure = std::move(failure); }
    /// The entry of the file a copy has just completed at target.
    FileEntry NewEntry(const std::string& target) const;
    /// Run by the job's connections while they wait.
    bool KeepWaiting();
    /// Gives the observer its turn (its Pump), when 16 ms have passed since the last.
    void Breathe();
    /// Copies by the kind of the job straight onto target; the dialog shows shown as its name.
    CopyOutcome CopyByKind(const std::string& source, const std::string& target, const std::string& shown);
    /// Moves a complete temporary file over target; false, leaving it, when that fails. A
    /// local one must still be the file written, held open (written).
    bool Commit(const std::string& part, const std::string& target, bool replacing, LocalFile* written);
    /// Commit's rename on this machine, without forcing the directory to disk.
    bool NameLocalFile(const std::string& part, const std::string& target, bool replacing, LocalFile* written);
    /// Notes that the complete copy part could not take its name, and why; false.
    bool CommitFailed(const std::string& part, const std::string& why);
    bool Binary() const;
    /// Whether the bytes read must add up to the size the source announced.
    bool SizeCounts() const;
    void ShowFileNames(const std::string& source, const std::string& target);

    const AppSettings& m_settings;
    CopyObserver m_unwatched;  // a copy nobody watches: questions get the safe answer
    CopyObserver* m_observer;
    RemoteConnection* m_second;                // writes of a copy within one host
    /// The file whose end is awaited: its writer, the bytes written and the size shown.
    struct Closing {
        CopyWriter* writer = nullptr;
        std::uint64_t done = 0;
        std::uint64_t total = 0;
    } m_closing;
    std::chrono::steady_clock::time_point m_pumped{};  // when the observer last had its time
    bool m_targetRefused = false;           // the last copy could not open its target
    bool m_directRefused = false;           // a server declined a direct copy: not asked again
    std::string m_shownTarget;              // the name the dialog shows while a copy runs
    std::string m_part;                     // the temporary the copy at hand writes, if any
    std::set<std::string> m_ours;           // temporaries this job has written
    Plan m_plan;                            // what became of the file at hand
    bool m_planned = false;                 // m_plan is this file's
    bool m_unreachable = false;             // a lost connection could not be reopened
    std::string m_kept;                     // the temporary a Cancel left, to resume from
    std::uint64_t m_keptBytes = 0;
    std::unique_ptr<LocalFile> m_done;      // the local file the last copy completed, still open
    Failure m_failure;                      // why the last copy failed
    std::uint64_t m_shownArrived = 0;       // bytes of the current file the progress shows
    std::uint64_t m_lastCopied = 0;         // bytes of the last copy
    std::optional<std::uint64_t> m_held;    // what the server said it holds after the last copy
    FileEntry m_copied;                     // the entry of the last file copied
    struct Waiting {                        // a complete local file waiting for its name
        std::string source;
        std::string part;
        std::string target;
        std::unique_ptr<LocalFile> file;  // still open
        std::uint64_t bytes = 0;
    };
    std::vector<Waiting> m_waiting;
    std::size_t m_mostWaiting = 128;
    std::optional<ConflictAnswer> m_forAll;  // the answer given for all conflicts
    std::uint64_t m_offset = 0;              // the copy at hand continues after this many bytes
    int m_filesDone = 0;                     // files CopyEntry has ended
    std::uint64_t m_bytesDone = 0;           // and their bytes
    bool m_totals = false;                   // SetTotals was told
    std::chrono::steady_clock::time_point m_waitingSince{};
    bool m_defer = false;                   // DeferLocalCommits was asked for
    bool m_deferThis = false;               // the copy at hand waits for Settle
    bool m_cancelSeen = false;              // a wait has been told of the Cancel
    std::vector<std::pair<RemoteConnection*, std::function<bool()>>> m_hooked;  // and their own hooks
};
