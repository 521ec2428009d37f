/*
 * Runs copy orders one at a time on a single worker thread, and keeps the list of items with their
 * states and figures for the window. Add, Cancel, Retry, Pause and the readers take the one mutex.
 * The worker waits on the condition variable for a queued item and runs it through a ParallelCopy
 * kept in Held, which survives between items that reach the same ends. ItemCopy turns the copy's
 * reports into the running item's figures. Its questions go through AskWindow: the worker parks a
 * closure, QuestionWaiting tells the window, and AnswerQuestion runs it on the window's thread
 * while the worker blocks on a future.
 */
#include "core/transfer/CopyQueue.h"

#include "core/transfer/CopyObserver.h"
#include "core/transfer/ParallelCopy.h"
#include "platform/remote/RemotePath.h"

#include <algorithm>
#include <future>

namespace {

// How often the figures of a running item reach the window, at most.
constexpr auto kFiguresEvery = std::chrono::milliseconds(100);
// The rate is the bytes of the last seconds.
constexpr auto kRateOver = std::chrono::seconds(5);

// Whether path is place or lies below it.
bool Within(const std::string& path, const std::string& place)
{
    // Both paths are normalised by RemotePath first. The appended "/" keeps "/a/bc" from counting
    // as below "/a/b", and a place of "/" holds every path.
    const std::string inner = RemotePath(path).str();
    const std::string outer = RemotePath(place).str();
    return inner == outer || outer == "/" || inner.starts_with(outer + "/");
}

std::string Named(const CopyEnd& end, const std::string& path)
{
    // Remote paths are shown with their host in front, as "host:/dir"; local paths stay as they
    // are.
    return end.login ? end.login->host + ":" + path : path;
}

QueueItem::Direction DirectionOf(const CopyOrder& order)
{
    // Logins at both ends are checked first; with no login at either end the copy is local.
    if (order.source.login && order.target.login)
        return QueueItem::Direction::BetweenServers;
    if (order.source.login)
        return QueueItem::Direction::Download;
    if (order.target.login)
        return QueueItem::Direction::Upload;
    return QueueItem::Direction::Local;
}

} // namespace

std::shared_ptr<const AppSettings> EngineSettings(const AppSettings& from)
{
    // Only the transfer type, direct server copy and the number of transfers at once are taken
    // over, and the rest keep AppSettings' defaults. These three are what Held::Serves compares.
    auto settings = std::make_shared<AppSettings>();
    settings->transferType = from.transferType;
    settings->directServerCopy = from.directServerCopy;
    settings->transfersAtOnce = from.transfersAtOnce;
    return settings;
}

const char* StateText(QueueItem::State state)
{
    switch (state) {
    case QueueItem::State::Queued:
        return "Queued";
    case QueueItem::State::Running:
        return "Copying";
    case QueueItem::State::Done:
        return "Done";
    case QueueItem::State::Failed:
        return "Failed";
    case QueueItem::State::Cancelled:
        return "Cancelled";
    }
    // A value outside the enumerators gives an empty text.
    return "";
}

const char* DirectionText(QueueItem::Direction direction)
{
    switch (direction) {
    case QueueItem::Direction::Upload:
        return "Upload";
    case QueueItem::Direction::Download:
        return "Download";
    case QueueItem::Direction::BetweenServers:
        return "Server to server";
    case QueueItem::Direction::Local:
        return "Local";
    }
    return "";
}

// The running item's observer, on the worker thread: its figures go to the item, its questions
// to the window's thread, its changes of the target to the listener.
class CopyQueue::ItemCopy final : public CopyObserver {
public:
    explicit ItemCopy(CopyQueue& queue) : m_queue(queue) {}

    /// The copy runs for entry now: its figures and news are entry's (none: between items,
    /// what a lane still tells goes nowhere, and a question is answered no).
    void Follow(Entry* entry)
    {
        m_entry = entry;
        // Dropping the samples starts the rate afresh for each item, instead of carrying over the
        // last item's bytes.
        m_samples.clear();
        m_told = {};
        m_totals = false;
    }

    // A single file has no totals: its own figures are the item's.
    void FileStarted(std::uint64_t total) override
    {
        std::lock_guard lock(m_queue.m_mutex);
        // Once the copy has given totals, the per-file figures are left out, since each describes
        // one file of many.
        if (m_totals || m_entry == nullptr)
            return;
        m_entry->item.files = 1;
        m_entry->item.bytes = total;
        m_entry->item.sized = total > 0;
        Figures(true);
    }
    void Progress(std::uint64_t done, std::uint64_t total) override
    {
        (void)total;
        std::lock_guard lock(m_queue.m_mutex);
        if (m_totals || m_entry == nullptr)
            return;
        m_entry->item.bytesDone = done;
        Figures(false);
    }
    void Totals(int files, std::uint64_t bytes, int unknownSizes, bool complete) override
    {
        // This is set before the lock is taken, and even with no item followed, so a copy that
        // gives totals keeps its file figures out until the next Follow.
        m_totals = true;
        std::lock_guard lock(m_queue.m_mutex);
        if (m_entry == nullptr)
            return;
        m_entry->item.files = files;
        m_entry->item.bytes = bytes;
        // The size counts as known only when every directory was read and no file's size is
        // missing.
        m_entry->item.sized = complete && unknownSizes == 0;
        Figures(true);
    }
    void Overall(int filesDone, std::uint64_t bytesDone) override
    {
        std::lock_guard lock(m_queue.m_mutex);
        if (m_entry == nullptr)
            return;
        m_entry->item.filesDone = filesDone;
        m_entry->item.bytesDone = bytesDone;
        Figures(false);
    }
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        ConflictAnswer cancel;
        cancel.cancel = true;
        // With no item followed, the copy is told to stop rather than being given a guessed
        // answer.
        if (m_entry == nullptr)
            return cancel;
        // This blocks the worker thread until the window answers, or until the item's Cancel or
        // the queue's closing refuses the question, which returns cancel.
        return m_queue.AskWindow<ConflictAnswer>([&] { return m_queue.m_listener.ResolveConflict(conflict); }, cancel);
    }
    bool Confirm(const std::string& question) override
    {
        if (m_entry == nullptr)
            return false;
        // A question refused by Cancel or by closing counts as No.
        return m_queue.AskWindow<bool>([&] { return m_queue.m_listener.Confirm(question); }, false);
    }
    void Tell(const std::string& message) override
    {
        if (m_entry == nullptr)
            return;
        (void)m_queue.AskWindow<bool>([&] { return m_queue.m_listener.Tell(message), true; }, false);
    }
    void DirectoryMade(const std::string& parent, const std::string& name) override
    {
        // Changes of the target go to the listener straight from this thread, along with the
        // item's order.
        if (m_entry != nullptr)
            m_queue.m_listener.DirectoryMade(m_entry->order, parent, name);
    }
    void FileListed(const std::string& directory, const FileEntry& entry) override
    {
        if (m_entry != nullptr)
            m_queue.m_listener.FileListed(m_entry->order, directory, entry);
    }
    void FileGone(const std::string& directory, const std::string& name) override
    {
        if (m_entry != nullptr)
            m_queue.m_listener.FileGone(m_entry->order, directory, name);
    }

private:
    // Under the queue's mutex: the rate brought up to date, and the window told when due.
    void Figures(bool now)
    {
        const auto at = std::chrono::steady_clock::now();
        // A sample a tenth of a second: a fast copy tells its progress thousands of times.
        if (m_samples.empty() || at - m_samples.back().first >= kFiguresEvery)
            m_samples.emplace_back(at, m_entry->item.bytesDone);
        // Old samples are dropped only while more than two remain, so a stalled copy still has a
        // span to measure.
        while (m_samples.size() > 2 && at - m_samples.front().first > kRateOver)
            m_samples.pop_front();
        const std::chrono::duration<double> span = at - m_samples.front().first;
        // Under half a second of samples, the rate keeps its last value instead of jumping on a
        // tiny span. Example: the oldest sample is 4 s old at 10 MB and 30 MB are done now, so (30
        // - 10) / 4 gives 5 MB a second.
        if (span.count() >= 0.5)
            m_entry->item.bytesPerSecond = static_cast<double>(m_entry->item.bytesDone - m_samples.front().second) / span.count();
        // now forces a notice for new totals or a new file; otherwise the window hears at most
        // every 100 ms.
        if (now || at - m_told >= kFiguresEvery) {
            m_told = at;
            m_queue.m_listener.ItemsChanged();
        }
    }

    CopyQueue& m_queue;
    Entry* m_entry = nullptr;  // the item the copy runs for, on the worker thread
    // Pairs of time and bytesDone, oldest first, from which the rate is reckoned.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> m_samples;
    // Its zero start lies far in the past, so the first figures go out at once.
    std::chrono::steady_clock::time_point m_told{};
    bool m_totals = false;  // the copy tells the whole copy's figures
};

// The worker thread starts here and runs Work until the destructor sets m_closing.
CopyQueue::CopyQueue(Listener& listener, std::uint32_t context)
    : m_listener(listener), m_context(context), m_worker([this] { Work(); })
{
}

CopyQueue::~CopyQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // Queued items keep their state but are flagged; the worker sees m_closing and leaves its
        // loop instead of starting them.
        m_closing = true;
        for (Entry& entry : m_entries) {
            if (entry.item.state == QueueItem::State::Queued || entry.item.state == QueueItem::State::Running)
                entry.cancelled = true;
        }
        m_stopRunning = true;
        if (m_running != nullptr)
            m_running->Cancel();
        // A question the worker waits on is refused, so its AskWindow returns and the worker can
        // finish its item.
        if (m_refuse)
            m_refuse();
        m_question = nullptr;
        m_refuse = nullptr;
        m_changed.notify_all();
    }
    // The join comes after the lock is released, because the worker needs the mutex to finish its
    // item and leave its loop.
    m_worker.join();
}

int CopyQueue::Add(CopyOrder order)
{
    std::lock_guard lock(m_mutex);
    Entry entry;
    // Ids only grow, so a retried item gets a new one.
    entry.item.id = m_nextId++;
    entry.item.direction = DirectionOf(order);
    entry.item.target = Named(order.target, order.into);
    // Example: names {"a.txt", "b.txt", "c.txt"} from "/home" read "/home/a.txt and 2 more"; a
    // tree or an empty list shows the source directory itself.
    if (order.tree || order.names.empty())
        entry.item.source = Named(order.source, order.from);
    else if (order.names.size() == 1)
        entry.item.source = Named(order.source, RemotePath(order.from).Child(order.names.front()).str());
    else
        entry.item.source = Named(order.source, RemotePath(order.from).Child(order.names.front()).str()) + " and " +
                            std::to_string(order.names.size() - 1) + " more";
    entry.order = std::move(order);
    m_entries.push_back(std::move(entry));
    m_changed.notify_all();
    return m_entries.back().item.id;
}

std::vector<QueueItem> CopyQueue::Items() const
{
    std::lock_guard lock(m_mutex);
    std::vector<QueueItem> items;
    // The caller gets a copy of each item, to read without the lock.
    items.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        items.push_back(entry.item);
    return items;
}

CopyQueue::Entry* CopyQueue::Find(int id)
{
    // Every caller shown here holds m_mutex.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.item.id == id; });
    return found == m_entries.end() ? nullptr : &*found;
}

void CopyQueue::Cancel(int id)
{
    {
        std::lock_guard lock(m_mutex);
        Entry* entry = Find(id);
        if (entry == nullptr)
            return;
        // A queued item just changes state. A running one is flagged and stopped, and Run sets its
        // state when it ends. Finished items are left as they are.
        if (entry->item.state == QueueItem::State::Queued) {
            entry->item.state = QueueItem::State::Cancelled;
        } else if (entry->item.state == QueueItem::State::Running) {
            entry->cancelled = true;
            // m_stopRunning also makes the worker's wait hook give up a login or wait in progress,
            // and it covers the moment before Run has set m_running.
            m_stopRunning = true;
            if (m_running != nullptr)
                m_running->Cancel();
            // A question it waits on and nobody has begun to ask is answered no.
            if (m_refuse)
                m_refuse();
            // Both slots are cleared together, so neither the question nor the refusal can fulfil
            // the same promise a second time.
            m_question = nullptr;
            m_refuse = nullptr;
        }
    }
    // The listener is told after the lock is released, even for an item that had already finished.
    m_listener.ItemsChanged();
}

void CopyQueue::CancelAll()
{
    std::vector<int> ids;
    // The ids are copied first, because Cancel takes the lock itself for each one.
    for (const QueueItem& item : Items())
        ids.push_back(item.id);
    // The queued first, so that none of them starts when the running one ends.
    std::reverse(ids.begin(), ids.end());
    for (int id : ids)
        Cancel(id);
}

void CopyQueue::Retry(int id)
{
    {
        std::lock_guard lock(m_mutex);
        Entry* entry = Find(id);
        // Only a failed or cancelled item can be retried; queued, running and done ones are left
        // alone.
        if (entry == nullptr || (entry->item.state != QueueItem::State::Failed && entry->item.state != QueueItem::State::Cancelled))
            return;
        // At the end of the queue, with figures of its own.
        Entry again;
        again.order = entry->order;
        again.item.id = m_nextId++;
        again.item.direction = entry->item.direction;
        again.item.source = entry->item.source;
        again.item.target = entry->item.target;
        // The old entry goes, a fresh entry with default figures joins the end, and the worker is
        // woken for it.
        m_entries.erase(std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.item.id == id; }));
        m_entries.push_back(std::move(again));
        m_changed.notify_all();
    }
    m_listener.ItemsChanged();
}

void CopyQueue::RemoveFinished()
{
    {
        std::lock_guard lock(m_mutex);
        // Only Done items go; failed and cancelled ones stay for a Retry.
        m_entries.remove_if([](const Entry& e) { return e.item.state == QueueItem::State::Done; });
    }
    m_listener.ItemsChanged();
}

void CopyQueue::Pause(bool paused)
{
    {
        std::lock_guard lock(m_mutex);
        // Pausing only keeps the worker from starting the next item; a running copy goes on to its
        // end.
        m_paused = paused;
        m_changed.notify_all();
    }
    m_listener.ItemsChanged();
}

bool CopyQueue::paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

int CopyQueue::Unfinished() const
{
    std::lock_guard lock(m_mutex);
    // A running item counts as unfinished, as in UnfinishedOrders and WaitIdle.
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) {
        return e.item.state == QueueItem::State::Queued || e.item.state == QueueItem::State::Running;
    }));
}

std::vector<CopyOrder> CopyQueue::UnfinishedOrders() const
{
    std::lock_guard lock(m_mutex);
    std::vector<CopyOrder> orders;
    for (const Entry& entry : m_entries) {
        if (entry.item.state == QueueItem::State::Queued || entry.item.state == QueueItem::State::Running)
            orders.push_back(entry.order);
    }
    return orders;
}

bool CopyQueue::Touches(int region, const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.item.state != QueueItem::State::Queued && entry.item.state != QueueItem::State::Running)
            continue;
        const CopyOrder& order = entry.order;
        // What is written: below the target directory. What is read: the tree, or the named files.
        if (order.targetRegion == region && (Within(order.into, path) || Within(path, order.into)))
            return true;
        if (order.sourceRegion == region) {
            // A source directory inside path always counts. Path inside the source directory
            // counts for a tree, but for a list of names only where path meets one of the named
            // entries.
            if (Within(order.from, path) || (order.tree && Within(path, order.from)))
                return true;
            for (const std::string& name : order.names) {
                if (Within(RemotePath(order.from).Child(name).str(), path) || Within(path, RemotePath(order.from).Child(name).str()))
                    return true;
            }
        }
    }
    return false;
}

void CopyQueue::AnswerQuestion()
{
    std::function<void()> question;
    {
        std::lock_guard lock(m_mutex);
        // The question is taken and both slots are cleared under the lock, then it runs without
        // the lock while any dialog is up. Once it has been taken, a Cancel can no longer refuse
        // it, and the worker waits for this answer.
        question = std::move(m_question);
        m_question = nullptr;
        m_refuse = nullptr;
    }
    // When nothing is waiting, as after a refusal, there is nothing to do.
    if (question)
        question();
}

bool CopyQueue::WaitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // True as soon as no item is queued or running. The wait wakes on the notifications from Add,
    // Retry, Pause, closing and the worker's end of each item, or else on the timeout.
    return m_changed.wait_for(lock, timeout, [this] {
        return std::none_of(m_entries.begin(), m_entries.end(), [](const Entry& e) {
            return e.item.state == QueueItem::State::Queued || e.item.state == QueueItem::State::Running;
        });
    });
}

template <typename Answer>
Answer CopyQueue::AskWindow(std::function<Answer()> question, Answer refusal)
{
    // One promise serves both closures, so whichever runs, the window's answer or the refusal,
    // gives the worker its result.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answered = answer->get_future();
    {
        std::lock_guard lock(m_mutex);
        // A closing queue refuses at once, without involving the window.
        if (m_closing)
            return refusal;
        // An exception from the window's call travels to the worker through the promise and is
        // rethrown by get.
        m_question = [answer, question = std::move(question)] {
            try {
                answer->set_value(question());
            } catch (...) {
                answer->set_exception(std::current_exception());
            }
        };
        m_refuse = [answer, refusal] { answer->set_value(refusal); };
    }
    // The window is told after the lock is released. The answer arrives when AnswerQuestion runs
    // the closure, or when a Cancel or the destructor refuses it.
    m_listener.QuestionWaiting();
    return answered.get();
}

RemoteLogin CopyQueue::Asking(RemoteLogin login)
{
    // Each callback a login carries is wrapped to run on the window's thread through AskWindow. A
    // refusal rejects the certificate, refuses the host key or gives no secret, and empty
    // callbacks stay empty.
    if (const FtpCertificateCheck check = login.checkCertificate)
        login.checkCertificate = [this, check](const FtpCertificate& c) { return AskWindow<bool>([&] { return check(c); }, false); };
    if (const HostKeyCheck check = login.checkHostKey)
        login.checkHostKey = [this, check](const HostKey& key) {
            return AskWindow<HostKeyTrust>([&] { return check(key); }, HostKeyTrust::Refuse);
        };
    // The password and passphrase prompts share one wrapper through pointers to the two members.
    for (SecretAsk* ask : {&login.askPassword, &login.askPassphrase}) {
        if (const SecretAsk asking = *ask)
            *ask = [this, asking](const std::string& what) {
                return AskWindow<std::optional<std::string>>([&] { return asking(what); }, std::nullopt);
            };
    }
    return login;
}

// The worker's copy with its connections and lanes, kept from one item to the next while the
// next reaches the same ends by the same settings: a queue of small copies pays no login each.
struct CopyQueue::Held {
    CopyEnd source;
    CopyEnd target;
    std::shared_ptr<const AppSettings> settings;
    std::unique_ptr<RemoteConnection> sourceConnection;
    std::unique_ptr<RemoteConnection> targetConnection;
    std::unique_ptr<ItemCopy> observer;
    std::unique_ptr<ParallelCopy> copy;  // last: goes first

    bool Serves(const CopyOrder& order) const
    {
        const auto same = [](const CopyEnd& a, const CopyEnd& b) {
            if (a.login.has_value() != b.login.has_value())
                return false;
            // Two local ends match. Two remote ends match only for the same account with the same
            // password, security and passive setting.
            return !a.login || (SameServerAccount(*a.login, *b.login) && a.login->password == b.login->password &&
                                a.login->security == b.login->security && a.login->passive == b.login->passive);
        };
        const auto open = [](const std::unique_ptr<RemoteConnection>& connection) { return !connection || connection->IsOpen(); };
        // A cancelled copy or a closed connection is never reused, and the three settings
        // EngineSettings copies must match.
        return copy && !copy->cancelled() && same(source, order.source) && same(target, order.target) && open(sourceConnection) &&
               open(targetConnection) && settings->transferType == order.settings->transferType &&
               settings->directServerCopy == order.settings->directServerCopy &&
               settings->transfersAtOnce == order.settings->transfersAtOnce;
    }
};

void CopyQueue::Work()
{
    // A login or a wait of the worker hears its item's Cancel.
    RemoteConnection::SetDefaultWaitHook([this] { return !m_stopRunning; });
    std::unique_ptr<Held> held;
    std::unique_lock lock(m_mutex);
    for (;;) {
        Entry* next = nullptr;
        const auto nextQueued = [&] {
            const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                            [](const Entry& e) { return e.item.state == QueueItem::State::Queued; });
            next = found == m_entries.end() ? nullptr : &*found;
            return next != nullptr;
        };
        // What is kept goes once nothing that could use it is waiting.
        if (held && (m_closing || m_paused || !nextQueued() || !held->Serves(next->order))) {
            // The lock is released while the held copy and its connections are torn down, so the
            // window's calls are not held up meanwhile.
            lock.unlock();
            held.reset();
            lock.lock();
        }
        // Woken by Add, Retry, Pause or closing; a paused queue waits here even with items queued.
        m_changed.wait(lock, [&] { return m_closing || (!m_paused && nextQueued()); });
        if (m_closing)
            break;
        // Run is entered and left with the lock held, and releases it while the copy works.
        Run(*next, held, lock);
        // Lets WaitIdle see the item's end.
        m_changed.notify_all();
    }
    lock.unlock();
    // The held copy goes only after the loop ends, with the lock released.
    held.reset();
}

void CopyQueue::Run(Entry& entry, std::unique_ptr<Held>& held, std::unique_lock<std::mutex>& lock)
{
    entry.item.state = QueueItem::State::Running;
    // Reset for each item, so a Cancel of the previous item does not stop this one.
    m_stopRunning = false;
    const CopyOrder& order = entry.order;  // nobody changes a running item's order
    lock.unlock();
    m_listener.ItemsChanged();

    const StatusCallback status = [this](std::uint32_t context, int code, const std::string& info) {
        m_listener.Status(context, code, info);
    };
    QueueItem::State ended = QueueItem::State::Done;
    std::string outcome;
    try {
        // A new Held is built when nothing is held or the held one cannot serve this order; its
        // logins go through Asking so that every prompt reaches the window.
        if (!held || !held->Serves(order)) {
            held.reset();
            auto made = std::make_unique<Held>();
            made->source = order.source;
            made->target = order.target;
            made->settings = order.settings;
            if (order.source.login)
                made->sourceConnection = RemoteConnection::Open(Asking(*order.source.login), status, m_context, order.source.timeouts);
            if (order.target.login)
                made->targetConnection = RemoteConnection::Open(Asking(*order.target.login), status, m_context, order.target.timeouts);
            made->observer = std::make_unique<ItemCopy>(*this);
            // The copy is given the settings and observer of the same Held, which are destroyed
            // after it.
            made->copy = std::make_unique<ParallelCopy>(made->sourceConnection.get(), made->targetConnection.get(), nullptr,
                                                        *made->settings, *made->observer, made->settings->transfersAtOnce, status,
                                                        m_context);
            held = std::move(made);
        }
        held->observer->Follow(&entry);
        ParallelCopy& copy = *held->copy;
        {
            std::lock_guard guard(m_mutex);
            m_running = &copy;
            // A Cancel that came before m_running was set left only m_stopRunning, so it is passed
            // on here.
            if (m_stopRunning)
                copy.Cancel();
        }
        // filesCopied counts over the held copy's whole life, so the difference is this item's
        // share.
        const int before = copy.filesCopied();
        const bool whole = order.tree ? copy.CopyTree(order.from, order.into) : copy.CopyFiles(order.from, order.names, order.into);
        {
            std::lock_guard guard(m_mutex);
            m_running = nullptr;
            if (whole && !copy.cancelled() && copy.report().failures() == 0)  // a single file tells no whole
                entry.item.filesDone = std::max(entry.item.filesDone, copy.filesCopied() - before);
        }
        // Cancelled comes before failure. A copy that was not whole, had failures or stopped
        // counts as Failed; any other ends Done.
        if (copy.cancelled()) {
            ended = QueueItem::State::Cancelled;
            outcome = copy.CancelledSummary();
        } else if (!whole || copy.report().failures() > 0 || copy.report().stopped()) {
            ended = QueueItem::State::Failed;
        }
        // The report follows any cancel summary on its own line.
        if (!copy.report().empty())
            outcome += (outcome.empty() ? "" : "\n") + copy.report().Text();
    } catch (const std::exception& e) {
        {
            std::lock_guard guard(m_mutex);
            m_running = nullptr;
        }
        // After an exception the held copy is dropped, so the next item connects afresh.
        held.reset();
        // When a stop was asked, the exception is taken as its result and the item counts as
        // Cancelled.
        ended = m_stopRunning ? QueueItem::State::Cancelled : QueueItem::State::Failed;
        outcome = e.what();
    }
    // Only when the copy is still held; after an exception its observer is gone with it.
    if (held)
        held->observer->Follow(nullptr);
    lock.lock();
    // A Cancel that came too late to stop the copy still marks a finished item Cancelled.
    entry.item.state = entry.cancelled && ended == QueueItem::State::Done ? QueueItem::State::Cancelled : ended;
    entry.item.outcome = outcome;
    entry.item.bytesPerSecond = 0;
    lock.unlock();
    m_listener.ItemsChanged();
    // Taken again because Work expects the lock held on return.
    lock.lock();
}
