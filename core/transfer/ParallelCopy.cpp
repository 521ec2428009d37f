#include "core/transfer/ParallelCopy.h"

#include "core/listing/DirectoryListing.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"
#include "platform/remote/RemoteConnection.h"
#include "resources/Strings.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace {
// How long the walking thread waits for the lanes before it gives the observer its turn.
constexpr auto kBreath = std::chrono::milliseconds(16);
// Complete files that wait for their names hold their descriptors: this many in all the jobs
// of a copy, whatever its lanes, well below the 1,024 a desktop session often allows.
constexpr std::size_t kWaitingFiles = 256;
} // namespace

// One directory of the walk: its two paths and their listings as the walk read them, which a
// lane takes for its own where it has not read them itself.
struct ParallelCopy::Place {
    std::string source;
    std::string target;
    std::optional<DirectoryListing> sourceListing;
    std::optional<DirectoryListing> targetListing;
};

// The logins of the walking thread's connections, taken when the copy was made: a lane logs
// in by these, never by a connection another thread is using.
struct ParallelCopy::End {
    struct Login {
        RemoteLogin login;
        RemoteTimeouts timeouts;
    };
    std::optional<Login> source;
    std::optional<Login> target;
    std::optional<Login> second;
    bool sameHost = false;  // the source's connection is the target's too
};

// What one job tells and asks, delivered to the copy's observer on the walking thread: the
// walking thread's own job calls it there directly, a lane's job posts its calls and waits for
// the answers to its questions. The whole copy's figures are every job's added up.
class ParallelCopy::Voice final : public CopyObserver {
public:
    Voice(ParallelCopy& copy, bool lead) : m_copy(copy), m_lead(lead) {}

    void FileNames(const std::string& source, const std::string& target) override
    {
        Tell([this, source, target] { Out().FileNames(source, target); });
    }
    void FileStarted(std::uint64_t total) override
    {
        Tell([this, total] {
            m_inFlight = 0;
            Out().FileStarted(total);
        });
    }
    void Progress(std::uint64_t done, std::uint64_t total) override
    {
        Tell([this, done, total] {
            m_inFlight = done;
            Out().Progress(done, total);
            TellOverall();
        });
    }
    void Totals(int files, std::uint64_t bytes, int unknownSizes, bool complete) override
    {
        if (!m_lead)
            return;  // a lane's job knows only its own files
        m_copy.m_totalsTold = true;
        Out().Totals(files, bytes, unknownSizes, complete);
    }
    void Overall(int filesDone, std::uint64_t bytesDone) override
    {
        Tell([this, filesDone, bytesDone] {
            m_files = filesDone;
            m_bytes = bytesDone;
            m_inFlight = 0;
            TellOverall();
        });
    }
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        return Ask<ConflictAnswer>([this, &conflict] {
            if (m_copy.m_answeredForAll)
                return *m_copy.m_answeredForAll;
            ConflictAnswer answer = Out().ResolveConflict(conflict);
            if (answer.applyToAll && !answer.cancel) {
                m_copy.m_answeredForAll = answer;
                m_copy.m_answeredForAll->newName.clear();  // each later file takes its own free name
            }
            if (answer.cancel)
                m_copy.Cancel();
            return answer;
        });
    }
    bool Confirm(const std::string& question) override
    {
        return Ask<bool>([this, &question] { return Out().Confirm(question); });
    }
    void Tell(const std::string& message) override
    {
        Tell([this, message] { Out().Tell(message); });
    }
    void Pump() override
    {
        if (!m_lead)
            return;
        m_copy.Serve();
        Out().Pump();
    }
    void DirectoryMade(const std::string& parent, const std::string& name) override
    {
        Tell([this, parent, name] { Out().DirectoryMade(parent, name); });
    }
    void FileListed(const std::string& directory, const FileEntry& entry) override
    {
        Tell([this, directory, entry] { Out().FileListed(directory, entry); });
    }
    void FileGone(const std::string& directory, const std::string& name) override
    {
        Tell([this, directory, name] { Out().FileGone(directory, name); });
    }

    /// A new copy starts: its figures count from here.
    void Restart()
    {
        m_baseFiles = m_files;
        m_baseBytes = m_bytes;
        m_inFlight = 0;
    }

    /// Runs question on the walking thread and gives its answer.
    template <typename Answer>
    Answer Ask(const std::function<Answer()>& question)
    {
        if (m_lead)
            return question();
        std::promise<Answer> answer;
        std::future<Answer> answered = answer.get_future();
        m_copy.Post([&] { answer.set_value(question()); });
        return answered.get();
    }

private:
    CopyObserver& Out() { return m_copy.m_observer; }
    void Tell(std::function<void()> call)
    {
        if (m_lead)
            call();
        else
            m_copy.Post(std::move(call));
    }
    // The whole copy's figures, the files under way counted as far as they came.
    void TellOverall()
    {
        if (!m_copy.m_totalsTold)
            return;
        int files = 0;
        std::uint64_t bytes = 0;
        for (const std::unique_ptr<Voice>& voice : m_copy.m_voices) {
            files += voice->m_files - voice->m_baseFiles;
            bytes += voice->m_bytes - voice->m_baseBytes + voice->m_inFlight;
        }
        Out().Overall(files, bytes);
    }

    ParallelCopy& m_copy;
    const bool m_lead;
    // On the walking thread: what its job told last, and what it had told when this copy began.
    int m_files = 0;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_inFlight = 0;
    int m_baseFiles = 0;
    std::uint64_t m_baseBytes = 0;
};

// A thread that copies the batches it takes over connections of its own, logged in when it
// takes its first.
class ParallelCopy::Lane {
public:
    Lane(ParallelCopy& copy, Voice& voice, int number) : m_copy(copy), m_voice(voice), number(number), thread([this] { Run(); }) {}

    // Under the copy's m_mutex.
    std::unique_ptr<TransferJob> job;  // once logged in; used on the lane's thread
    bool busy = false;
    bool retired = false;   // could not log in
    bool finished = false;  // its thread is about to end

private:
    void Run();
    bool LogIn();
    /// The job's complete files take their names; nothing may leave the lane's thread.
    void Settle()
    {
        try {
            job->Settle();
        } catch (const std::exception& e) {
            job->report.Add(kFailedToCopy, job->lastTemporary(), e.what());
        }
    }
    bool Connected() const
    {
        for (const RemoteConnection* connection : {m_source.get(), m_target.get(), m_second.get()}) {
            if (connection != nullptr && !connection->IsOpen())
                return false;
        }
        return true;
    }

    ParallelCopy& m_copy;
    Voice& m_voice;

public:
    const int number;  // 1 and up: the walking thread is the first of the copy

private:
    std::unique_ptr<RemoteConnection> m_source;
    std::unique_ptr<RemoteConnection> m_target;
    std::unique_ptr<RemoteConnection> m_second;

public:
    std::thread thread;  // last: starts once the rest is made
};

void ParallelCopy::Lane::Run()
{
    // A login, before the job's own hooks are there, hears a Cancel too.
    RemoteConnection::SetDefaultWaitHook([this] { return !m_copy.m_cancelled; });
    if (LogIn()) {
        for (bool settled = true;;) {
            std::optional<Batch> batch = m_copy.Take(*this, settled);
            if (!batch && !settled) {
                Settle();  // complete files take their names before the lane says it is done
                settled = true;
                continue;
            }
            if (!batch)
                break;
            bool going = false;
            try {
                going = CopyBatch(*job, *batch);
            } catch (const std::exception& e) {
                // Nothing may leave a lane's thread: what broke the batch is listed, and the copy stops.
                job->report.Add(kFailedToCopy, batch->place->source, e.what());
            }
            if (!going)
                m_copy.Stop();
            settled = false;
            if (!Connected()) {
                // Its server dropped it and would not take a new login: the others take the rest.
                Settle();
                m_copy.Retire(*this);
                break;
            }
        }
    } else {
        m_copy.Retire(*this);
    }
    // Said goodbye here, every lane at once.
    std::unique_ptr<TransferJob> ended;
    {
        std::lock_guard lock(m_copy.m_mutex);
        ended = std::move(job);
        if (ended)
            m_copy.Keep(*ended);
    }
    ended.reset();
    m_second.reset();
    m_target.reset();
    m_source.reset();
    std::lock_guard lock(m_copy.m_mutex);
    finished = true;
    m_copy.m_changed.notify_all();
}

bool ParallelCopy::Lane::LogIn()
{
    const End& ends = *m_copy.m_ends;
    // What a login asks (a certificate, a host key, a password) is asked on the walking thread.
    const auto asked = [this](RemoteLogin login) {
        if (const FtpCertificateCheck check = login.checkCertificate)
            login.checkCertificate = [this, check](const FtpCertificate& c) { return m_voice.Ask<bool>([&] { return check(c); }); };
        if (const HostKeyCheck check = login.checkHostKey)
            login.checkHostKey = [this, check](const HostKey& key) { return m_voice.Ask<HostKeyTrust>([&] { return check(key); }); };
        for (SecretAsk* ask : {&login.askPassword, &login.askPassphrase}) {
            if (const SecretAsk asking = *ask)
                *ask = [this, asking](const std::string& what) {
                    return m_voice.Ask<std::optional<std::string>>([&] { return asking(what); });
                };
        }
        return login;
    };
    // Its connections' events are told on the walking thread too.
    StatusCallback told;
    if (const StatusCallback status = m_copy.m_status)
        told = [this, status](std::uint32_t context, int code, const std::string& info) {
            m_copy.Post([status, context, code, info] { status(context, code, info); });
        };
    const std::uint32_t context = m_copy.m_context + static_cast<std::uint32_t>(number);
    const auto open = [&](const End::Login& end) { return RemoteConnection::Open(asked(end.login), told, context, end.timeouts); };
    try {
        if (ends.source)
            m_source = open(*ends.source);
        if (ends.target)
            m_target = open(*ends.target);
        if (ends.second)
            m_second = open(*ends.second);
    } catch (const std::exception&) {
        return false;  // the server's limit, most likely: the other lanes take the files
    }
    RemoteConnection* target = ends.sameHost ? m_source.get() : m_target.get();
    auto made = std::make_unique<TransferJob>(m_source.get(), target, m_copy.m_settings, &m_voice, m_second.get());
    made->SetTotals(0, 0, 0, true);  // it tells each file's end; the walk tells the whole
    made->LimitWaiting(kWaitingFiles / static_cast<std::size_t>(m_copy.m_most));
    if (m_copy.m_forAll)
        made->DecideAllConflicts(*m_copy.m_forAll);
    std::lock_guard lock(m_copy.m_mutex);
    job = std::move(made);
    if (m_copy.m_cancelled)
        job->Cancel();
    return true;
}

ParallelCopy::ParallelCopy(RemoteConnection* source, RemoteConnection* target, RemoteConnection* second,
                           const AppSettings& settings, CopyObserver& observer, int lanes, StatusCallback status,
                           std::uint32_t context)
    : m_settings(settings), m_observer(observer), m_most(std::clamp(lanes, 1, kMostLanes)), m_status(std::move(status)),
      m_context(context),
      m_ends(std::make_unique<End>()), m_cap(m_most)
{
    const auto loginOf = [](const RemoteConnection* connection) -> std::optional<End::Login> {
        if (connection == nullptr)
            return std::nullopt;
        return End::Login{connection->login(), connection->timeouts()};
    };
    m_ends->sameHost = source != nullptr && source == target;
    m_ends->source = loginOf(source);
    m_ends->target = m_ends->sameHost ? std::nullopt : loginOf(target);
    m_ends->second = loginOf(second);
    for (int i = 0; i < m_most; ++i)
        m_voices.push_back(std::make_unique<Voice>(*this, i == 0));
    m_lead = std::make_unique<TransferJob>(source, target, settings, m_voices.front().get(), second);
    m_lead->LimitWaiting(kWaitingFiles / static_cast<std::size_t>(m_most));
}

ParallelCopy::~ParallelCopy()
{
    m_cancelled = true;  // a login still under way is given up
    // Their last questions are answered while they end.
    for (std::unique_lock lock(m_mutex);;) {
        m_ending = true;
        m_changed.notify_all();
        if (std::all_of(m_lanes.begin(), m_lanes.end(), [](const auto& lane) { return lane->finished; }) && m_inbox.empty())
            break;
        m_changed.wait_for(lock, kBreath, [&] { return !m_inbox.empty(); });
        lock.unlock();
        Serve();
        lock.lock();
    }
    for (const std::unique_ptr<Lane>& lane : m_lanes)
        lane->thread.join();
    m_lanes.clear();
    m_lead.reset();
}

void ParallelCopy::DecideAllConflicts(ConflictChoice choice)
{
    m_forAll = choice;
    m_lead->DecideAllConflicts(choice);
}

bool ParallelCopy::CopyTree(const std::string& source, const std::string& targetDirectory)
{
    // A tree has work for every lane, most likely: their logins go while the walk reads it.
    {
        std::lock_guard lock(m_mutex);
        while (static_cast<int>(m_lanes.size()) + 1 < std::min(m_most, m_cap) && !m_cancelled)
            m_lanes.push_back(std::make_unique<Lane>(*this, *m_voices[m_lanes.size() + 1], static_cast<int>(m_lanes.size()) + 1));
    }
    return Run([&](CopyWalk& walk) { return walk.CopyTree(source, targetDirectory); }, true);
}

bool ParallelCopy::CopyFiles(const std::string& sourceDirectory, const std::vector<std::string>& names,
                             const std::string& targetDirectory)
{
    // A single file goes at once on this thread: no lane could take it sooner.
    return Run([&](CopyWalk& walk) { return walk.CopyFiles(sourceDirectory, names, targetDirectory); }, names.size() > 1);
}

bool ParallelCopy::Run(const std::function<bool(CopyWalk&)>& walk, bool handOff)
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = m_cancelled;
    }
    // The figures of an earlier copy through these lanes are not this one's.
    Serve();
    m_totalsTold = false;
    for (const std::unique_ptr<Voice>& voice : m_voices)
        voice->Restart();
    m_report = CopyReport();
    CopyWalk walker(*m_lead);
    // One at a time: the walk copies each file as it comes to it, depth first, files first.
    if (m_most > 1 && handOff) {
        walker.HandOff([this](const std::string& from, std::vector<std::string> names, const std::string& into) {
            return Queue(from, std::move(names), into);
        });
    }
    bool whole = walk(walker);
    m_place.reset();

    // The walking thread's share, while the lanes end theirs and it answers them.
    for (;;) {
        Serve();
        m_observer.Pump();
        std::optional<Batch> batch;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, kBreath, [&] { return m_busy == 0 || !m_inbox.empty() || (!m_queue.empty() && !m_stopped); });
            if (!m_inbox.empty())
                continue;
            if (!m_queue.empty() && !m_stopped) {
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            } else if (m_busy == 0) {
                break;
            } else {
                continue;
            }
        }
        if (!CopyBatch(*m_lead, *batch))
            Stop();
    }
    m_lead->Settle();
    Serve();

    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_report.Append(m_lead->report);
    m_lead->report = CopyReport();
    m_report.Append(m_ended.report);
    m_ended.report = CopyReport();
    for (const std::unique_ptr<Lane>& lane : m_lanes) {
        if (lane->job) {
            m_report.Append(lane->job->report);
            lane->job->report = CopyReport();
        }
    }
    return whole && !m_stopped;
}

bool ParallelCopy::Queue(const std::string& sourceDirectory, std::vector<std::string> names, const std::string& targetDirectory)
{
    if (m_lead->cancelRequested)
        return false;
    if (!m_place || m_place->source != sourceDirectory || m_place->target != targetDirectory) {
        auto place = std::make_shared<Place>();
        place->source = sourceDirectory;
        place->target = targetDirectory;
        if (const DirectoryListing* listing = m_lead->sources.Listing(sourceDirectory))
            place->sourceListing = *listing;
        // On this machine a lane looks at the target itself, which costs nothing.
        if (m_lead->WriteConnection() != nullptr) {
            if (const DirectoryListing* listing = m_lead->targets.Listing(targetDirectory))
                place->targetListing = *listing;
        }
        m_place = std::move(place);
    }
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    m_queue.push_back(Batch{m_place, std::move(names)});
    AddLaneIfDue();
    m_changed.notify_all();
    return true;
}

void ParallelCopy::AddLaneIfDue()
{
    const auto live = std::count_if(m_lanes.begin(), m_lanes.end(), [](const auto& lane) { return !lane->retired; });
    const auto free = std::count_if(m_lanes.begin(), m_lanes.end(), [](const auto& lane) { return !lane->retired && !lane->busy; });
    // The walking thread takes one share itself once its walk ends.
    if (static_cast<long>(m_queue.size()) > free + 1 && live + 1 < m_cap && static_cast<int>(m_lanes.size()) + 1 < m_most &&
        !m_cancelled)
        m_lanes.push_back(std::make_unique<Lane>(*this, *m_voices[m_lanes.size() + 1], static_cast<int>(m_lanes.size()) + 1));
}

std::optional<ParallelCopy::Batch> ParallelCopy::Take(Lane& lane, bool settled)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_ending && !m_queue.empty() && !m_stopped) {
            Batch batch = std::move(m_queue.front());
            m_queue.pop_front();
            if (!lane.busy) {
                lane.busy = true;
                ++m_busy;
            }
            return batch;
        }
        if (!settled)
            return std::nullopt;
        if (lane.busy) {
            lane.busy = false;
            --m_busy;
            m_changed.notify_all();
        }
        if (m_ending)
            return std::nullopt;
        m_changed.wait(lock);
    }
}

void ParallelCopy::Retire(Lane& lane)
{
    std::lock_guard lock(m_mutex);
    lane.retired = true;
    if (lane.busy) {
        lane.busy = false;
        --m_busy;
    }
    // No more lanes than the server took.
    m_cap = 1 + static_cast<int>(std::count_if(m_lanes.begin(), m_lanes.end(), [](const auto& l) { return l->job != nullptr && !l->retired; }));
    m_changed.notify_all();
}

void ParallelCopy::Keep(const TransferJob& job)
{
    m_ended.report.Append(job.report);
    m_ended.files += job.filesCopied;
    m_ended.whole += job.bytesOfFilesCopied;
    m_ended.moved += job.bytesCopied;
    if (std::string text = job.KeptText(); !text.empty())
        m_ended.kept.push_back(std::move(text));
}

void ParallelCopy::Post(std::function<void()> call)
{
    std::lock_guard lock(m_mutex);
    m_inbox.push_back(std::move(call));
    m_changed.notify_all();
}

void ParallelCopy::Serve()
{
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(m_mutex);
        calls.swap(m_inbox);
    }
    for (const std::function<void()>& call : calls)
        call();
}

void ParallelCopy::Stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_queue.clear();
    m_changed.notify_all();
}

void ParallelCopy::Cancel()
{
    m_cancelled = true;
    m_lead->Cancel();
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_queue.clear();
    for (const std::unique_ptr<Lane>& lane : m_lanes) {
        if (lane->job)
            lane->job->Cancel();
    }
    m_changed.notify_all();
}

bool ParallelCopy::CopyBatch(TransferJob& job, const Batch& batch)
{
    const Place& place = *batch.place;
    if (place.sourceListing)
        job.sources.Know(place.source, *place.sourceListing);
    if (place.targetListing)
        job.targets.Know(place.target, *place.targetListing);
    return CopyWalk(job).CopyEach(place.source, batch.names, place.target);
}

std::uint64_t ParallelCopy::bytesCopied() const
{
    std::lock_guard lock(m_mutex);
    std::uint64_t bytes = m_lead->bytesCopied + m_ended.moved;
    for (const std::unique_ptr<Lane>& lane : m_lanes)
        bytes += lane->job ? lane->job->bytesCopied : 0;
    return bytes;
}

int ParallelCopy::filesCopied() const
{
    std::lock_guard lock(m_mutex);
    int files = m_lead->filesCopied + m_ended.files;
    for (const std::unique_ptr<Lane>& lane : m_lanes)
        files += lane->job ? lane->job->filesCopied : 0;
    return files;
}

std::string ParallelCopy::CancelledSummary() const
{
    std::lock_guard lock(m_mutex);
    int files = m_ended.files + m_lead->filesCopied;
    std::uint64_t whole = m_ended.whole + m_lead->bytesOfFilesCopied;
    std::uint64_t moved = m_ended.moved + m_lead->bytesCopied;
    std::vector<std::string> kept = m_ended.kept;
    if (std::string text = m_lead->KeptText(); !text.empty())
        kept.insert(kept.begin(), std::move(text));
    for (const std::unique_ptr<Lane>& lane : m_lanes) {
        if (const TransferJob* job = lane->job.get()) {
            files += job->filesCopied;
            whole += job->bytesOfFilesCopied;
            moved += job->bytesCopied;
            if (std::string text = job->KeptText(); !text.empty())
                kept.push_back(std::move(text));
        }
    }
    return TransferJob::CancelledSummary(files, whole, moved, kept);
}

int ParallelCopy::lanesUsed() const
{
    std::lock_guard lock(m_mutex);
    return 1 + static_cast<int>(std::count_if(m_lanes.begin(), m_lanes.end(), [](const auto& lane) { return lane->job != nullptr; }));
}
