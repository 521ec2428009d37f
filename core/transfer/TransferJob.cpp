#include "core/transfer/TransferJob.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/LocalFile.h"
#include "platform/fs/Paths.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/PrefixDigest.h"
#include "platform/remote/RemotePath.h"
#include "resources/Strings.h"
#include "core/settings/AppSettings.h"
#include "core/transfer/CopyEnds.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/FilePrimitives.h"
#include "core/transfer/TemporaryName.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using enum CopyOutcome;

namespace {

// The window gets its time this often during a copy: smooth to the eye, Cancel heard at once,
// and little of the copy's time.
constexpr std::chrono::milliseconds kPumpInterval(16);

// Complete local files wait for one sync together, up to this many or this long.
constexpr std::chrono::seconds kWaitingTime(1);

constexpr const char* kComparedBy = "the existing bytes were compared by ";

// After a lost connection: logins tried (with a pause of 1, 2, 4... seconds between), and how
// often one file is taken up again.
constexpr int kLoginAttempts = 4;
constexpr int kTriesAfterReconnect = 2;

// How far past its announced size a source may go before the copy stops reading it.
constexpr std::uint64_t kOverrun = 16u << 20;

// Attempts at a free temporary name beside a target before the copy gives up on it.
constexpr int kTemporaryNames = 100;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// A local failure as the reason beside source's name: without the name again when it is
// about the source itself.
std::string AboutSource(const FileError& error, const std::string& source)
{
    const std::string text = error.what();
    const std::size_t named = text.find(source + ": ");
    if (error.path() != source || named == std::string::npos)
        return text;
    std::string reason = text.substr(named + source.size() + 2);
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z')
        reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    return reason;
}

} // namespace

TransferJob::TransferJob(RemoteConnection* source, RemoteConnection* target, const AppSettings& settings, CopyObserver* observer,
                         RemoteConnection* second)
    : sources(source), targets(target == source && source != nullptr ? second : target), m_settings(settings),
      m_observer(observer != nullptr ? observer : &m_unwatched), m_second(second)
{
    sourceConnection = source;
    targetConnection = target;
    if (source == nullptr)
        kind = target == nullptr ? TransferKind::LocalToLocal : TransferKind::LocalToRemote;
    else if (target == nullptr)
        kind = TransferKind::RemoteToLocal;
    else
        kind = source == target ? TransferKind::SameRemote : TransferKind::RemoteToRemote;
    for (RemoteConnection* connection : {sourceConnection, targetConnection, m_second}) {
        if (connection == nullptr || std::any_of(m_hooked.begin(), m_hooked.end(), [&](const auto& h) { return h.first == connection; }))
            continue;
        m_hooked.emplace_back(connection, connection->waitHook());
        connection->SetWaitHook([this] { return KeepWaiting(); });
    }
}

void TransferJob::Breathe()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_pumped < kPumpInterval)
        return;
    m_pumped = now;
    // While a file's end waits for the server, the bytes still leaving show as they go.
    if (m_closing.writer != nullptr)
        ShowProgress(m_closing.done - std::min(m_closing.done, m_closing.writer->Pending()), m_closing.total);
    m_observer->Pump();
}

bool TransferJob::KeepWaiting()
{
    Breathe();
    // One wait is told; what follows it (closing, listing what is left) runs to its end.
    if (cancelRequested && !m_cancelSeen) {
        m_cancelSeen = true;
        return false;
    }
    return true;
}

std::string TransferJob::CancelledSummary(int files, std::uint64_t whole, std::uint64_t moved, const std::vector<std::string>& kept)
{
    std::string summary = "The copy was cancelled: " + std::to_string(files) + (files == 1 ? " file" : " files") + " (" +
                          std::to_string(whole) + " bytes) copied";
    if (moved != whole)
        summary += ", " + std::to_string(moved) + " bytes moved in all";
    if (kept.size() == 1)
        summary += "; the unfinished file " + kept.front() + " is kept to resume from";
    if (kept.size() > 1) {
        summary += "; the unfinished files ";
        for (std::size_t i = 0; i < kept.size(); ++i)
            summary += (i == 0 ? "" : i + 1 == kept.size() ? " and " : ", ") + kept[i];
        summary += " are kept to resume from";
    }
    return summary + ".";
}

std::string TransferJob::KeptText() const
{
    return m_kept.empty() ? std::string() : Quoted(m_kept) + " (" + std::to_string(m_keptBytes) + " bytes)";
}

TransferJob::~TransferJob()
{
    Settle();  // complete files never stay under their temporary names
    for (auto& [connection, hook] : m_hooked)
        connection->SetWaitHook(std::move(hook));
}

bool TransferJob::Binary() const { return m_settings.transferType != TransferAscii; }

// In ASCII mode line ends change on the way: sizes say nothing.
bool TransferJob::SizeCounts() const { return Binary() || kind == TransferKind::LocalToLocal; }

void TransferJob::ShowFileNames(const std::string& source, const std::string& target)
{
    m_observer->FileNames(source, target);
}

void TransferJob::ShowProgress(std::uint64_t arrived, std::uint64_t total)
{
    if (arrived < m_shownArrived)
        return;
    m_observer->Progress(arrived, total);
    m_shownArrived = arrived;
    if (m_totals)
        m_observer->Overall(m_filesDone, m_bytesDone + arrived);
}

void TransferJob::SetTotals(int files, std::uint64_t bytes, int unknownSizes, bool complete)
{
    m_totals = true;
    m_observer->Totals(files, bytes, unknownSizes, complete);
    m_observer->Overall(m_filesDone, m_bytesDone);
}

CopyOutcome TransferJob::Pump(CopyReader& reader, CopyWriter& writer, std::optional<std::uint64_t> total)
{
    // The block buffer lives for one file, with room to spare as the other program had.
    std::vector<char> buffer(kBlock + 1000);
    const std::uint64_t shownTotal = total.value_or(0);  // unknown: the progress texts stay as they are
    m_shownArrived = 0;
    std::uint64_t done = m_offset;  // a resumed copy starts where the earlier one stopped
    m_observer->FileStarted(shownTotal);
    ShowProgress(done, shownTotal);
    CopyOutcome result = Copied;
    // A source that sends far more than it announced is not let fill the disk.
    const std::uint64_t ceiling = SizeCounts() && total ? *total + std::max<std::uint64_t>(*total, kOverrun) : UINT64_MAX;
    // A transfer that keeps trickling is cut off as curl's --speed-limit does.
    const RemoteConnection* remote = sourceConnection != nullptr ? sourceConnection : WriteConnection();
    auto windowStart = std::chrono::steady_clock::now();
    std::uint64_t windowBytes = done;
    for (;;) {
        const std::size_t n = reader.Read(buffer.data(), kBlock);
        if (n == 0)
            break;
        if (done + n > ceiling) {
            Fail(Failure{Failure::Kind::Transient, (sourceConnection != nullptr ? "The server sent more than " : "The file grew past ") +
                                                       std::to_string(ceiling) + " bytes where " + (sourceConnection != nullptr ? "it announced " : "it had ") +
                                                       std::to_string(*total) + " bytes; the copy was stopped there."});
            result = Failed;
            break;
        }
        if (remote != nullptr) {
            const RemoteTimeouts& limits = remote->timeouts();
            const auto now = std::chrono::steady_clock::now();
            if (now - windowStart >= std::chrono::seconds(limits.lowSpeedTime)) {
                if (done + n - windowBytes < limits.lowSpeedBytes) {
                    Fail(Failure{Failure::Kind::Transient, "The transfer moved only " + std::to_string(done + n - windowBytes) + " bytes in " +
                                                               std::to_string(limits.lowSpeedTime) + " seconds."});
                    result = Failed;
                    break;
                }
                windowStart = now;
                windowBytes = done + n;
            }
        }
        writer.Write(buffer.data(), n);
        writer.Flush();
        done += n;
        bytesCopied += n;
        // Bytes still in the socket's buffer have not left yet.
        ShowProgress(done - std::min(done, writer.Pending()), shownTotal);
        Breathe();
        if (cancelRequested) {
            result = Cancelled;
            break;
        }
    }
    if (result == Copied && total && done < *total && SizeCounts()) {
        Fail(Failure{Failure::Kind::Transient,
                     (sourceConnection != nullptr ? "The server sent " + std::to_string(done) + " of the " + std::to_string(*total) +
                                                        " bytes it announced."
                                                  : "The file became shorter while it was copied: " + std::to_string(done) +
                                                        " of " + std::to_string(*total) + " bytes were read.")});
        result = Failed;
    }
    if (result == Copied && cancelRequested)
        result = Cancelled;
    m_cancelSeen = m_cancelSeen || result == Cancelled;
    m_lastCopied = done;
    if (result == Copied) {
        reader.Close(true);
        m_closing = Closing{&writer, done, shownTotal};
        try {
            writer.Close(true);  // the server's answer that it has every byte
        } catch (...) {
            m_closing = {};
            throw;
        }
        m_closing = {};
        ShowProgress(done, shownTotal);
        return result;
    }
    // A Cancel the loop heard between blocks ends the transfers as one a wait heard would.
    if (result == Cancelled) {
        for (RemoteConnection* connection : {sourceConnection, targetConnection, m_second}) {
            if (connection != nullptr)
                connection->HearCancel();
        }
    }
    // An abandoned transfer's ends may fail to close too (a server that hangs up on ABOR):
    // the reason already noted is the one that counts.
    for (const auto& close : {std::function<void()>([&] { reader.Close(false); }), std::function<void()>([&] { writer.Close(false); })}) {
        try {
            close();
        } catch (const RemoteCancelled&) {
            throw;
        } catch (const std::exception&) {
        }
    }
    return result;
}

CopyOutcome TransferJob::StreamCopy(const std::string& source, const std::string& target, const SourceOpener& openSource,
                            const TargetOpener& openTarget)
{
    BeginFile(source, target);
    std::unique_ptr<CopyReader> reader;
    std::unique_ptr<CopyWriter> writer;
    CopyOutcome result = Failed;
    try {
        std::optional<std::uint64_t> total;
        reader = openSource(total);
        if (!reader)
            return Failed;
        m_targetRefused = true;
        writer = openTarget();
        if (!writer) {
            reader->Close(false);
            return Failed;
        }
        m_targetRefused = false;
        result = Pump(*reader, *writer, total);
        if (result == Copied && SizeCounts() && total && m_lastCopied > *total) {
            // More than announced is whole only when the source now says it has grown to that.
            std::optional<std::uint64_t> now;
            if (sourceConnection != nullptr)
                now = sourceConnection->Size(source);
            else if (struct stat st {}; ::stat(source.c_str(), &st) == 0)
                now = static_cast<std::uint64_t>(st.st_size);
            if (now != m_lastCopied) {
                Fail(Failure{Failure::Kind::Transient, (sourceConnection != nullptr ? "The server sent " : "The file gave ") +
                                                           std::to_string(m_lastCopied) + " bytes where " + std::to_string(*total) +
                                                           " were announced" + (now ? " and it now says " + std::to_string(*now) : std::string()) + "."});
                return Failed;
            }
        }
        RemoteConnection* out = WriteConnection();
        if (result == Copied && out != nullptr && Binary()) {
            // The server's own count, where it gives one, must match what was sent: told by the
            // answers to the writes themselves, or else asked.
            m_held = writer->ConfirmedSize();
            if (!m_held)
                m_held = out->Size(target);
            if (const std::optional<std::uint64_t> held = m_held; held && *held != m_lastCopied) {
                Fail(Failure{Failure::Kind::Transient, "The server holds " + std::to_string(*held) + " bytes of the " +
                                                           std::to_string(m_lastCopied) + " sent."});
                return Failed;
            }
        }
        return result;
    } catch (const std::exception& e) {
        if (dynamic_cast<const RemoteCancelled*>(&e) != nullptr)
            result = Cancelled;
        else if (const auto* remote = dynamic_cast<const RemoteError*>(&e))
            Fail(remote->failure());
        else if (const auto* file = dynamic_cast<const FileError*>(&e))
            Fail(Failure::OfErrno(file->error(), AboutSource(*file, source)));
        else
            Fail(Failure{Failure::Kind::Transient, e.what()});
        if (result == Copied)
            return Failed;  // the check after a complete transfer could not be made
        // Any failure closes both ends as abandoned; the first reason is the one that counts.
        for (auto close : {std::function<void()>([&] { if (reader) reader->Close(false); }),
                           std::function<void()>([&] { if (writer) writer->Close(false); })}) {
            try {
                close();
            } catch (const std::exception&) {
            }
        }
        return result == Cancelled ? Cancelled : Failed;
    }
}

std::unique_ptr<RemoteFile> TransferJob::OpenRemote(RemoteConnection* connection, const std::string& path, bool write, std::uint64_t offset)
{
    if (connection == nullptr) {
        Fail(Failure{Failure::Kind::Refused, "There is no connection to the server."});
        return nullptr;
    }
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        try {
            return connection->OpenFile(path, write ? RemoteFile::Access::Write : RemoteFile::Access::Read, Binary(), offset);
        } catch (const RemoteCancelled&) {
            throw;
        } catch (const RemoteError& e) {
            Fail(e.failure());
            if (!m_failure.retryable())
                break;  // another attempt gets the same answer
        }
    }
    return nullptr;
}

TransferJob::SourceOpener TransferJob::LocalSource(const std::string& path)
{
    return [this, path](std::optional<std::uint64_t>& total) {
        auto reader = std::make_unique<LocalReader>(path, m_offset);
        total = reader->Size();
        return std::unique_ptr<CopyReader>(std::move(reader));
    };
}

TransferJob::SourceOpener TransferJob::RemoteSource(const std::string& path)
{
    return [this, path](std::optional<std::uint64_t>& total) -> std::unique_ptr<CopyReader> {
        if (sourceConnection != nullptr) {
            // The listing this copy read tells the size without asking; else the server's SIZE,
            // and a server without SIZE has its listing read, once.
            // A listing without a size in bytes (a mainframe's records) tells nothing.
            std::optional<FileEntry> listed = sources.File(path, false);
            if (listed)
                total = listed->size;
            if (!listed && !(total = sourceConnection->Size(path)))
                if ((listed = sources.File(path)))
                    total = listed->size;
            if (listed && !total)
                total = sourceConnection->Size(path);
        }
        auto remote = OpenRemote(sourceConnection, path, false, m_offset);
        if (!remote)
            return nullptr;
        return std::make_unique<RemoteReader>(std::move(remote));
    };
}

CopyOutcome TransferJob::CopyLocalFile(const std::string& source, const std::string& target)
{
    return StreamCopy(source, target, LocalSource(source),
                      [this, &target]() -> std::unique_ptr<CopyWriter> {
                          return std::make_unique<LocalWriter>(target, m_done, !m_deferThis, m_offset, target == m_part);
                      });
}

CopyOutcome TransferJob::UploadFile(const std::string& source, const std::string& target)
{
    // The source first: a source that cannot be read must not leave an empty target.
    return StreamCopy(source, target, LocalSource(source), [this, &target]() -> std::unique_ptr<CopyWriter> {
        auto remote = OpenRemote(targetConnection, target, true, m_offset);
        if (!remote)
            return nullptr;
        std::unique_ptr<CopyWriter> writer = std::make_unique<RemoteWriter>(std::move(remote));
        if (!Binary())
            writer = std::make_unique<LineEndWriter>(std::move(writer), LineEndWriter::Direction::ToNetwork);
        return writer;
    });
}

CopyOutcome TransferJob::DownloadFile(const std::string& source, const std::string& target)
{
    return StreamCopy(source, target, RemoteSource(source), [this, &target]() -> std::unique_ptr<CopyWriter> {
        std::unique_ptr<CopyWriter> writer = std::make_unique<LocalWriter>(target, m_done, !m_deferThis, m_offset, target == m_part);
        if (!Binary())
            writer = std::make_unique<LineEndWriter>(std::move(writer), LineEndWriter::Direction::ToLocal);
        return writer;
    });
}

void TransferJob::BeginFile(const std::string& source, const std::string& target)
{
    ShowFileNames(source, m_shownTarget.empty() ? target : m_shownTarget);
    m_done.reset();
    m_lastCopied = 0;
    m_targetRefused = false;
    m_failure = {};
    m_held.reset();
}

std::optional<CopyOutcome> TransferJob::CopyDirect(const std::string& source, const std::string& target)
{
    auto* from = dynamic_cast<FtpConnection*>(sourceConnection);
    auto* to = dynamic_cast<FtpConnection*>(targetConnection);
    // Only plain FTP both ends: two servers cannot be made to agree on TLS between them.
    if (!m_settings.directServerCopy || m_directRefused || kind != TransferKind::RemoteToRemote || from == nullptr ||
        to == nullptr || !Binary() || m_offset != 0 || from->protectsData() || to->protectsData())
        return std::nullopt;
    BeginFile(source, target);
    try {
        std::optional<FileEntry> listed = sources.File(source, false);
        std::optional<std::uint64_t> total = listed ? listed->size : std::nullopt;
        if (!total)
            total = from->Size(source);
        if (!total)
            return std::nullopt;  // the size the check after the copy needs
        m_observer->FileStarted(*total);
        ShowProgress(0, *total);
        std::string why;
        if (!from->SendDirect(source, *to, target, *total, why)) {
            m_directRefused = true;  // for the rest of this copy
            from->Notify(StatusDirectDeclined, "No direct copy between the servers: " + why + ". The files pass through this computer.");
            return std::nullopt;
        }
        m_held = to->Size(target);
        if (m_held != total) {
            Fail(Failure{Failure::Kind::Transient, "The server holds " + (m_held ? std::to_string(*m_held) : std::string("an unknown number of")) +
                                                       " bytes of the " + std::to_string(*total) + " sent."});
            return Failed;
        }
        m_lastCopied = *total;
        bytesCopied += *total;
        ShowProgress(*total, *total);
        return Copied;
    } catch (const RemoteCancelled&) {
        m_cancelSeen = true;
        return Cancelled;
    } catch (const RemoteError& e) {
        Fail(e.failure());
        return Failed;
    }
}

CopyOutcome TransferJob::CopyRemoteFile(const std::string& source, const std::string& target)
{
    // Server to server where both allow it; else both ends open at once, the bytes going from
    // one connection straight into the other.
    if (const std::optional<CopyOutcome> direct = CopyDirect(source, target))
        return *direct;
    return StreamCopy(source, target, RemoteSource(source), [this, &target]() -> std::unique_ptr<CopyWriter> {
        auto remote = OpenRemote(WriteConnection(), target, true, m_offset);
        if (!remote)
            return nullptr;
        return std::make_unique<RemoteWriter>(std::move(remote));
    });
}

std::string TransferJob::SameFileMessage(const std::string& target, bool directory)
{
    return Quoted(target) + (directory ? " is the very directory being copied" : " is the very file being copied") +
           ": it cannot be copied onto itself. Nothing was changed.";
}

RemoteConnection* TransferJob::WriteConnection() const
{
    return kind == TransferKind::SameRemote ? m_second : targetConnection;
}

bool TransferJob::SameFile(const std::string& source, const std::string& target) const
{
    switch (kind) {
    case TransferKind::LocalToLocal: {
        struct stat a {};
        struct stat b {};
        return ::stat(source.c_str(), &a) == 0 && ::stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
               a.st_ino == b.st_ino;
    }
    case TransferKind::SameRemote:
        return RemotePath(source) == RemotePath(target);
    case TransferKind::RemoteToRemote:
        return SameServerAccount(sourceConnection->login(), targetConnection->login()) &&
               RemotePath(source) == RemotePath(target);
    default:
        return false;
    }
}

CopyOutcome TransferJob::CopyByKind(const std::string& source, const std::string& target, const std::string& shown)
{
    m_shownTarget = shown;
    CopyOutcome result = Failed;
    switch (kind) {
    case TransferKind::LocalToLocal: result = CopyLocalFile(source, target); break;
    case TransferKind::LocalToRemote: result = UploadFile(source, target); break;
    case TransferKind::RemoteToLocal: result = DownloadFile(source, target); break;
    case TransferKind::RemoteToRemote: result = CopyRemoteFile(source, target); break;
    case TransferKind::SameRemote:
        if (m_second != nullptr)
            result = CopyRemoteFile(source, target);
        else
            Fail(Failure{Failure::Kind::Refused, "A second connection to the server could not be opened."});
        break;
    }
    m_shownTarget.clear();
    return result;
}

bool TransferJob::Commit(const std::string& part, const std::string& target, bool replacing, LocalFile* written)
{
    RemoteConnection* out = WriteConnection();
    if (out == nullptr) {
        if (!NameLocalFile(part, target, replacing, written))
            return false;
        SyncDirectory(DirectoryOf(target));
        return true;
    }
    if (out->Rename(part, target))
        return true;
    // Some servers will not rename onto an existing file: that file goes first, now that its
    // replacement is complete.
    if (replacing && out->Remove(target) && out->Rename(part, target))
        return true;
    return CommitFailed(part, out->LastError());
}

bool TransferJob::CommitFailed(const std::string& part, const std::string& why)
{
    Fail(Failure{Failure::Kind::Refused, "The complete copy " + Quoted(part) + " could not take its name: " + why});
    return false;
}

bool TransferJob::NameLocalFile(const std::string& part, const std::string& target, bool replacing, LocalFile* written)
{
    // Another copy of the program may have put a file of its own at the temporary name
    // meanwhile: only the file written here may take the target's name.
    if (written == nullptr || FileIdOf(part) != written->Id())
        return CommitFailed(part, "another program replaced it meanwhile.");
    // A new file must not land on one that appeared meanwhile; a replacement may.
    Result moved;
    if (!replacing)
        moved = RenameFile(nullptr, part, target);
    else if (std::rename(part.c_str(), target.c_str()) != 0)
        moved = Failure::OfErrno(errno, std::string(std::strerror(errno)) + ".");
    if (!moved)
        return CommitFailed(part, moved.reason());
    written->MarkFinished();
    return true;
}

FileEntry TransferJob::NewEntry(const std::string& target) const
{
    const RemotePath split(target);
    const std::string directory = split.Parent().str();
    const std::string name = split.Name();
    // A look on this machine costs nothing; a file waiting for its name is still the part.
    if (WriteConnection() == nullptr) {
        if (std::optional<FileEntry> here = EntryAt(nullptr, m_deferThis ? m_part : target)) {
            here->name = name;
            return *here;
        }
    }
    return EntryOf(name, m_held.value_or(m_lastCopied), std::time(nullptr));
}

void TransferJob::Settle()
{
    if (m_waiting.empty())
        return;
    std::vector<Waiting> waiting = std::move(m_waiting);
    m_waiting.clear();
    // One sync for each file system the files are on puts them all on the disk at once.
    const auto syncEach = [&waiting] {
        std::vector<dev_t> synced;
        bool all = true;
        for (const Waiting& w : waiting) {
            const std::string directory = DirectoryOf(w.target);
            struct stat st {};
            if (::stat(directory.c_str(), &st) != 0 || std::find(synced.begin(), synced.end(), st.st_dev) != synced.end())
                continue;
            synced.push_back(st.st_dev);
            all = SyncFileSystem(directory) == 0 && all;
        }
        return all;
    };
    const bool allSynced = syncEach();
    for (const Waiting& w : waiting) {
        bool done = true;
        if (!allSynced) {
            // Where the file system would not say it wrote everything, each file says so itself.
            try {
                LocalFile::OpenRead(w.part)->Sync();
            } catch (const FileError& e) {
                Fail(Failure::OfErrno(e.error(), e.what()));
                done = false;
            }
        }
        if (done && NameLocalFile(w.part, w.target, false, w.file.get()))
            continue;
        // Not copied after all: the file's entry goes back to its temporary name.
        --filesCopied;
        bytesOfFilesCopied -= w.bytes;
        report.Add(kFailedToCopy, w.source, m_failure.reason);
        const RemotePath split(w.target);
        const std::string directory = split.Parent().str();
        const std::string name = split.Name();
        targets.RemoveFile(directory, name);
        m_observer->FileGone(directory, name);
        if (const std::optional<FileEntry> part = EntryAt(nullptr, w.part)) {
            targets.PutFile(directory, *part);
            m_observer->FileListed(directory, *part);
        }
    }
    syncEach();  // and the new names
}

std::string TransferJob::MachineOf(const RemoteConnection* connection) const
{
    return connection != nullptr ? connection->ServerName() : kLocalMachine;
}

Conflict TransferJob::ConflictAt(const std::string& source, const std::string& target, bool sourceIsDirectory,
                                 const DirectoryCache::Look& look, std::optional<std::uint64_t> partial)
{
    Conflict conflict;
    conflict.source.path = source;
    conflict.source.machine = MachineOf(sourceConnection);
    conflict.source.directory = sourceIsDirectory;
    if (!sourceIsDirectory) {
        const DirectoryCache::Look from = sources.LookAt(source);
        conflict.source.size = from.size;
        conflict.source.modified = from.modified;
    }
    conflict.target.path = target;
    conflict.target.machine = MachineOf(targetConnection);
    conflict.target.directory = look.kind == TargetKind::Directory;
    conflict.target.size = look.size;
    conflict.target.modified = look.modified;
    conflict.targetExists = look.kind != TargetKind::None;
    conflict.partial = partial;
    if (partial)
        conflict.partialPath = m_part;
    conflict.canContinue = Binary() || kind == TransferKind::LocalToLocal;
    const RemotePath split(target);
    const std::string directory = split.Parent().str();
    const std::string name = split.Name();
    conflict.freeName = FreeName(name, [&](const std::string& candidate) {
        const std::string path = RemotePath(directory).Child(candidate).str();
        return targets.Find(path) != TargetKind::None || targets.Find(RemotePath(directory).Child(TemporaryName(candidate)).str()) != TargetKind::None;
    });
    return conflict;
}

ConflictAnswer TransferJob::Ask(const Conflict& conflict)
{
    if (m_forAll)
        return *m_forAll;
    ConflictAnswer answer = m_observer->ResolveConflict(conflict);
    if (answer.cancel)
        Cancel();
    else if (answer.applyToAll) {
        m_forAll = answer;
        m_forAll->newName.clear();  // each later file gets a free name of its own
    }
    return answer;
}

std::optional<std::string> TransferJob::PrefixDiffers(const std::string& source, const std::string& into, std::uint64_t length,
                                                      std::string& how)
{
    RemoteConnection* out = WriteConnection();
    // A local end is hashed here by what the remote end offers, two servers must offer the
    // same, and two local ends are compared by SHA-256.
    std::optional<std::string> algorithm = std::string("SHA-256");
    if (sourceConnection != nullptr || out != nullptr) {
        algorithm = (sourceConnection != nullptr ? sourceConnection : out)->DigestAlgorithm();
        if (sourceConnection != nullptr && out != nullptr && out->DigestAlgorithm() != algorithm)
            algorithm.reset();
    }
    if (!algorithm) {
        how = "the existing bytes were not compared: the server offers no way to";
        return std::nullopt;
    }
    const auto keepGoing = [this] {
        Breathe();
        return !cancelRequested;
    };
    const auto digest = [&](RemoteConnection* end, const std::string& path) {
        return end != nullptr ? end->PrefixDigestOf(path, length) : LocalPrefixDigest(path, length, *algorithm, keepGoing);
    };
    try {
        const std::optional<PrefixDigest> a = digest(sourceConnection, source);
        const std::optional<PrefixDigest> b = a ? digest(out, into) : std::nullopt;
        if (a && b) {
            how = kComparedBy + a->algorithm;
            if (a->hex == b->hex)
                return std::nullopt;
            return "The " + std::to_string(length) + " bytes at the target are not the source's first bytes (by " + a->algorithm +
                   "): copied again from the start.";
        }
    } catch (const RemoteError&) {
        // The copy itself meets the broken connection and says so.
    }
    how = "the existing bytes could not be compared";
    return std::nullopt;
}

std::optional<std::string> TransferJob::DirectoryPlace(const std::string& source, const std::string& target, bool& existing)
{
    // A complete file still under the temporary name the directory takes goes to its own first.
    if (std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.part == target; }))
        Settle();
    const DirectoryCache::Look look = targets.LookAt(target);
    existing = look.kind == TargetKind::Directory;
    if (look.kind == TargetKind::None || existing)
        return target;
    const Conflict conflict = ConflictAt(source, target, true, look, std::nullopt);
    const ConflictAnswer answer = Ask(conflict);
    if (cancelRequested)
        return std::nullopt;
    const ConflictDecision decision = Decide(conflict, answer.choice);
    if (decision.action != ConflictDecision::Action::Rename) {
        report.Add(kSkipped, source, decision.reason);
        return std::nullopt;
    }
    return Renamed(source, target, conflict, answer);
}

std::optional<std::string> TransferJob::Renamed(const std::string& source, const std::string& target, const Conflict& conflict,
                                                const ConflictAnswer& answer)
{
    const RemotePath split(target);
    const std::string directory = split.Parent().str();
    const std::string name = split.Name();
    const std::string newName = answer.newName.empty() ? conflict.freeName : answer.newName;
    const std::string renamed = RemotePath(directory).Child(newName).str();
    if (!StaysInDirectory(newName) || targets.Find(renamed) != TargetKind::None) {
        report.Add(kSkipped, source, "The new name " + Quoted(newName) + " cannot be used or is taken too.");
        return std::nullopt;
    }
    report.Add(kRenamed, source, "Copied as " + Quoted(renamed) + ".");
    return renamed;
}

CopyOutcome TransferJob::CopyEntry(const std::string& source, const std::string& target)
{
    const std::uint64_t before = bytesCopied;
    m_offset = 0;
    m_part.clear();
    CopyOutcome outcome = PlaceEntry(source, target);
    // A connection lost on the way is logged in again and the file taken up where it broke.
    for (int again = 0; outcome == Failed && again < kTriesAfterReconnect && m_planned && Reconnect(); ++again)
        outcome = TakeUpAgain(source);
    m_planned = false;
    if (outcome == Cancelled && !m_part.empty()) {
        const std::optional<FileEntry> kept = EntryAt(WriteConnection(), m_part);
        if (kept && kept->size.value_or(0) > 0) {
            m_kept = m_part;
            m_keptBytes = *kept->size;
        }
    }
    ++m_filesDone;
    // A file passed over counts with its size, so that the whole copy's figures reach the end.
    std::uint64_t size = bytesCopied - before + m_offset;
    if (const std::optional<FileEntry> listed = sources.File(source, false))
        size = std::max<std::uint64_t>(size, listed->size.value_or(0));
    m_bytesDone += size;
    m_offset = 0;
    if (m_totals)
        m_observer->Overall(m_filesDone, m_bytesDone);
    return outcome;
}

CopyOutcome TransferJob::PlaceEntry(const std::string& source, std::string target)
{
    using Action = ConflictDecision::Action;
    m_deferThis = false;
    // The waiting files take their names now when they are many or have waited long, and
    // before a copy whose name or temporary name is one of theirs.
    const RemotePath split(target);
    const std::string directory = split.Parent().str();
    const std::string name = split.Name();
    const std::string firstPart = RemotePath(directory).Child(TemporaryName(name)).str();
    const auto collides = [&](const Waiting& w) { return w.target == target || w.part == target || w.target == firstPart || w.part == firstPart; };
    if (!m_waiting.empty() &&
        (m_waiting.size() >= m_mostWaiting || std::chrono::steady_clock::now() - m_waitingSince >= kWaitingTime ||
         std::any_of(m_waiting.begin(), m_waiting.end(), collides)))
        Settle();
    if (SameFile(source, target)) {
        m_observer->Tell(SameFileMessage(target, false));
        return Skipped;
    }
    const DirectoryCache::Look look = targets.LookAt(target);
    if (cancelRequested)
        return Cancelled;  // the look-up may have been the wait a Cancel ended
    bool exists = look.kind != TargetKind::None;
    // What an earlier copy left under the temporary name: on this machine only a file that
    // carries our mark, on a server a file there (continued only as the user says).
    m_part = firstPart;
    const DirectoryCache::Look leftover = targets.LookAt(m_part);
    std::optional<std::uint64_t> partial;
    if (leftover.kind == TargetKind::File && (WriteConnection() != nullptr || LocalFile::IsUnfinishedCopy(m_part)))
        partial = leftover.size.value_or(0);
    Action action = Action::Replace;
    std::string resumeInto;
    if (exists || partial) {
        const Conflict conflict = ConflictAt(source, target, false, look, partial);
        const bool unseen = m_forAll.has_value();  // answered for all before this conflict was shown
        const ConflictAnswer answer = Ask(conflict);
        if (cancelRequested)
            return Cancelled;
        const ConflictDecision decision = Decide(conflict, answer.choice);
        action = decision.action;
        if (action == Action::Skip) {
            report.Add(kSkipped, source, decision.reason);
            return Skipped;
        }
        if (action == Action::Rename) {
            const std::optional<std::string> renamed = Renamed(source, target, conflict, answer);
            if (!renamed)
                return Skipped;
            target = *renamed;
            exists = false;
        }
        if (action == Action::Resume) {
            const std::uint64_t at = *conflict.ResumeAt();
            resumeInto = partial && at == *partial ? m_part : target;
            std::string how;
            if (const std::optional<std::string> differs = PrefixDiffers(source, resumeInto, at, how)) {
                report.Add(kNotResumed, source, *differs);
                action = Action::Replace;
            } else if (unseen && resumeInto == m_part && WriteConnection() != nullptr && !how.starts_with(kComparedBy) &&
                       !m_observer->Confirm(Quoted(m_part) + " is at the target, perhaps an unfinished copy of " + Quoted(source) +
                                 ", but its bytes could not be checked against the source's. Continue it?")) {
                // A server's file under our temporary name may be anybody's: without a check
                // only the user's word continues it.
                report.Add(kNotResumed, source, Quoted(m_part) + " could not be checked and was left as it is: copied from the start.");
                action = Action::Replace;
            } else {
                if (cancelRequested)
                    return Cancelled;
                m_offset = at;
                report.Add(kResumed, source, "Continued after " + std::to_string(at) + " bytes; " + how + ".");
            }
        }
    }

    m_plan = Plan{target, exists, action == Action::Resume && resumeInto == target, action == Action::Resume};
    m_planned = true;
    return Carry(source, m_plan);
}

CopyOutcome TransferJob::Carry(const std::string& source, const Plan& plan)
{
    if (plan.inPlace) {
        // A shorter target grows in place: its bytes are already the source's first ones.
        m_part.clear();
        CopyOutcome result = CopyByKind(source, plan.target, plan.target);
        if (result != Copied)
            return result;
        ++filesCopied;
        bytesOfFilesCopied += m_lastCopied;
        m_copied = NewEntry(plan.target);
    } else {
        if (!plan.resuming && !FreeTemporary(plan.target))
            return Failed;
        const CopyOutcome finished = CopyThroughPart(source, plan.target, m_part, plan.exists, plan.resuming);
        if (finished != Copied)
            return finished;
    }
    const RemotePath split(plan.target);
    const std::string directory = split.Parent().str();
    const std::string name = split.Name();
    targets.PutFile(directory, m_copied);
    return plan.exists ? Replaced : Copied;
}

CopyOutcome TransferJob::TakeUpAgain(const std::string& source)
{
    // The file the broken copy wrote is this job's own: continued without asking.
    Plan plan = m_plan;
    const std::string into = plan.inPlace ? plan.target : m_part;
    std::uint64_t have = 0;
    if (const std::optional<FileEntry> written = into.empty() ? std::nullopt : EntryAt(WriteConnection(), into))
        have = written->size.value_or(0);
    m_offset = 0;
    plan.resuming = have > 0 && SizeCounts();
    if (plan.resuming) {
        m_offset = have;
        const CopyOutcome resumed = Carry(source, plan);
        if (resumed != Failed || m_failure.kind != Failure::Kind::Refused) {
            if (resumed == Copied || resumed == Replaced)
                report.Add(kResumed, source, "The connection was lost; logged in again and continued after " + std::to_string(have) + " bytes.");
            return resumed;
        }
        // The server will not continue a transfer (no REST): the file starts over.
        m_offset = 0;
        plan.resuming = false;
    }
    plan.inPlace = false;
    return Carry(source, plan);
}

bool TransferJob::Reconnect()
{
    bool reopened = false;
    for (RemoteConnection* connection : {sourceConnection, targetConnection, m_second}) {
        if (connection == nullptr || connection->IsOpen())
            continue;
        if (m_unreachable)
            return false;
        for (int attempt = 0;; ++attempt) {
            try {
                connection->Reopen();
                reopened = true;
                break;
            } catch (const RemoteCancelled&) {
                cancelRequested = true;
                return false;
            } catch (const RemoteError& e) {
                if (attempt + 1 >= kLoginAttempts || e.failure().kind == Failure::Kind::Refused) {
                    // No more tries in this job: every file after this one would wait as long.
                    m_unreachable = true;
                    return false;
                }
            }
            Pause(std::chrono::seconds(1 << attempt));
            if (cancelRequested)
                return false;
        }
    }
    return reopened;
}

void TransferJob::Pause(std::chrono::milliseconds length)
{
    // The observer keeps its turns, so that the window paints and a Cancel ends the pause.
    const auto until = std::chrono::steady_clock::now() + length;
    for (auto now = std::chrono::steady_clock::now(); now < until && !cancelRequested; now = std::chrono::steady_clock::now()) {
        Breathe();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPumpInterval, until - now));
    }
}

bool TransferJob::FreeTemporary(const std::string& target)
{
    // The temporary this job wrote itself a moment ago (a copy taken up again) is its own too.
    if (!m_part.empty() && m_ours.count(m_part) != 0 && DirectoryOf(m_part) == DirectoryOf(target))
        return true;
    const RemotePath split(target);
    const std::string directory = split.Parent().str();
    const std::string name = split.Name();
    for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
        m_part = RemotePath(directory).Child(TemporaryName(name, attempt)).str();
        const TargetKind there = targets.Find(m_part);
        // Only what this program can show it left is written over: a server's file never is.
        if (there == TargetKind::None || (there == TargetKind::File && WriteConnection() == nullptr && LocalFile::IsUnfinishedCopy(m_part)))
            return true;
    }
    m_part.clear();
    Fail(Failure{Failure::Kind::Refused, "No free temporary name is left beside " + Quoted(target) + "."});
    return false;
}

CopyOutcome TransferJob::CopyThroughPart(const std::string& source, const std::string& target, const std::string& part, bool exists,
                                         bool resuming)
{
    const bool remote = WriteConnection() != nullptr;
    m_deferThis = m_defer && !remote && !exists && !resuming;
    // The dialog names the file the user will find, not its temporary name.
    m_ours.insert(part);
    CopyOutcome result = CopyByKind(source, part, target);
    const bool partWritten = !m_targetRefused;
    bool direct = false;
    if (result == Failed && m_targetRefused && remote && m_failure.kind == Failure::Kind::Refused && !resuming) {
        // The old way, asked for: the old file goes first and a broken copy is left under its name.
        direct = m_observer->Confirm("The server refused the temporary file " + Quoted(part) + ". Copy straight onto " + Quoted(target) +
                          (exists ? ", deleting the old file first?" : "?") +
                          " A copy that breaks off then leaves a partial file under that name.");
        if (!direct)
            return Failed;
    } else if (result == Copied && m_deferThis) {
        if (m_waiting.empty())
            m_waitingSince = std::chrono::steady_clock::now();
        m_waiting.push_back(Waiting{source, part, target, std::move(m_done), m_lastCopied});
    } else if (result == Copied && !Commit(part, target, exists, m_done.get())) {
        direct = remote && m_observer->Confirm("The file was copied completely as " + Quoted(part) + ", but the server would not rename it to " +
                                    Quoted(target) + ". Copy it again straight onto " + Quoted(target) +
                                    (exists ? ", deleting the old file first?" : "?"));
        if (!direct)
            return Failed;
    }
    if (direct) {
        m_offset = 0;
        if (exists)
            (void)EraseFile(WriteConnection(), target);  // whether it worked shows when the target is opened
        result = CopyByKind(source, target, target);
        if (result == Copied && partWritten)
            (void)EraseFile(WriteConnection(), part);  // a leftover part is listed, and harmless
    }
    if (result != Copied)
        return result;
    ++filesCopied;
    bytesOfFilesCopied += m_lastCopied;
    m_copied = NewEntry(target);
    return Copied;
}
