/*
 * Backs the window's transfer queue: a pane that lists the copy queue's items and a listener that
 * carries the queue's news onto the window's thread. QueuePane takes a snapshot from
 * CopyQueue::Items on each Refresh and reuses its rows by item id, so selection survives. Most of
 * TransferQueue's listener callbacks post a lambda with Qt::QueuedConnection instead of touching
 * widgets. TakeChanges compares each item's state with the one last seen, to tell which items
 * ended and to rewrite the kept file of unfinished orders. File news from a copy patches the
 * loaded DirNode of a target tree, and a 100 ms single-shot timer then refills the lists that show
 * the changed folders.
 */
#include "transfer/TransferQueue.h"

#include "net/CStatusSession.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/DisplayText.h"
#include "panes/FileView.h"
#include "platform/prompt/UserPrompt.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemotePath.h"
#include "resources/Strings.h"
#include "transfer/ConflictDialog.h"
#include "transfer/KeptCopies.h"
#include "net/StatusLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The order must match the header labels set in QueuePane's constructor; ColCount is the column
// count passed to setColumnCount.
enum Column { ColState, ColSource, ColTarget, ColDirection, ColSize, ColProgress, ColRate, ColLeft, ColCount };

QString Text(const std::string& text) { return DisplayText(text); }

QString TimeText(double seconds)
{
    // The time is rounded up to whole seconds, so 59.2 s shows as "1:00". The hours form starts at
    // 3600: 3725 s gives 1 hour, 62 / 60 → 2 minutes and 5 seconds, shown as "1:02:05".
    const auto whole = static_cast<long long>(std::ceil(seconds));
    if (whole >= 3600)
        return QStringLiteral("%1:%2:%3").arg(whole / 3600).arg(whole / 60 % 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The time left of bytes still to move at rate; empty while it cannot be told.
QString LeftText(std::uint64_t bytes, std::uint64_t done, double rate, bool sized)
{
    // The done > bytes check keeps the unsigned subtraction from wrapping. An unsized total has no
    // estimate, because more bytes may follow. Example: 10 MB total, 4 MB done, 2 MB/s → 3 s →
    // "0:03".
    if (!sized || rate <= 0 || done > bytes)
        return {};
    return TimeText(static_cast<double>(bytes - done) / rate);
}

// Only the first entry with the name is removed, so FileListed can replace an entry by removing it
// and then appending, which moves it to the end.
void RemoveFirstEntry(DirNode& node, const std::string& name)
{
    for (auto it = node.entries.begin(); it != node.entries.end(); ++it) {
        if (it->name == name) {
            node.entries.erase(it);
            return;
        }
    }
}

// The item of tree that stands for path, where the tree has made one: down from the root by
// the names below the root's path.
DirItem* LoadedItem(const CBrowserView& tree, const std::string& path)
{
    DirItem* item = tree.rootItem();
    if (item == nullptr)
        return nullptr;
    const std::string top = RemotePath(tree.ItemPath(item)).str();
    const std::string wanted = RemotePath(path).str();
    // Both paths pass through RemotePath so they are compared in the same form. The "/" suffix
    // keeps top "/a" from matching "/ab"; a root of "/" already ends in the separator.
    if (wanted != top && !wanted.starts_with(top == "/" ? top : top + "/"))
        return nullptr;
    // Walks one name at a time. With top "/home" and wanted "/home/u/docs", rest is "/u/docs":
    // slashes are skipped, then "u" and "docs" are matched among the children. A step with no
    // loaded child gives nullptr, and wanted equal to top gives the root itself.
    std::string_view rest = std::string_view(wanted).substr(top.size());
    while (item != nullptr && !rest.empty()) {
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
        if (rest.empty())
            break;
        const std::string_view name = rest.substr(0, rest.find('/'));
        rest.remove_prefix(name.size());
        DirItem* below = nullptr;
        for (int i = 0; i < item->childCount() && below == nullptr; ++i) {
            // Children without a node are skipped, so only items the tree has made for a directory
            // count.
            if (DirItem* child = item->childItem(i); child != nullptr && child->node() != nullptr && child->name() == name)
                below = child;
        }
        item = below;
    }
    return item;
}

} // namespace

QueuePane::QueuePane(CopyQueue& queue, QWidget* parent)
    : QWidget(parent), m_queue(queue), m_list(new QTreeWidget), m_summary(new QLabel), m_outcome(new QLabel),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"))), m_cancelAll(new QPushButton(QStringLiteral("Cancel &All"))),
      m_retry(new QPushButton(QStringLiteral("&Retry"))), m_removeFinished(new QPushButton(QStringLiteral("Remove &Finished"))),
      m_pause(new QPushButton(QStringLiteral("&Pause")))
{
    setObjectName(QStringLiteral("TransferQueue"));
    m_list->setColumnCount(ColCount);
    m_list->setHeaderLabels({QStringLiteral("State"), QStringLiteral("Source"), QStringLiteral("Target"), QStringLiteral("Direction"),
                             QStringLiteral("Size"), QStringLiteral("Progress"), QStringLiteral("Rate"), QStringLiteral("Time Left")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAccessibleName(QStringLiteral("Transfer queue"));
    m_list->setAccessibleDescription(QStringLiteral("The copies queued, running and ended"));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(ColSource, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(ColTarget, QHeaderView::Stretch);
    m_summary->setAccessibleName(QStringLiteral("Transfer queue figures"));
    m_outcome->setAccessibleName(QStringLiteral("What the selected copy left out"));
    m_outcome->setWordWrap(true);
    m_outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outcome->hide();
    m_pause->setCheckable(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    for (QPushButton* button : {m_cancel, m_cancelAll, m_retry, m_removeFinished, m_pause})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_outcome);
    layout->addLayout(buttons);

    // Each button's work shows at once.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Each selected id is cancelled on its own; Refresh then rereads the queue so the new
        // states show.
        for (int id : SelectedIds())
            m_queue.Cancel(id);
        Refresh();
    });
    connect(m_cancelAll, &QPushButton::clicked, this, [this] {
        m_queue.CancelAll();
        Refresh();
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        for (int id : SelectedIds())
            m_queue.Retry(id);
        Refresh();
    });
    connect(m_removeFinished, &QPushButton::clicked, this, [this] {
        m_queue.RemoveFinished();
        Refresh();
    });
    // The pause button listens to toggled, so its text follows the checked state whichever way
    // that state was set.
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        m_queue.Pause(paused);
        m_pause->setText(paused ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
        Refresh();
    });
    // A change of selection only enables buttons and shows outcomes; the rows themselves stay as
    // they are.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &QueuePane::UpdateButtons);
    Refresh();
}

std::vector<int> QueuePane::SelectedIds() const
{
    std::vector<int> ids;
    // Selection is read from the rows kept in m_rows, which hold only the items of the last
    // Refresh.
    for (const auto& [id, row] : m_rows) {
        if (row->isSelected())
            ids.push_back(id);
    }
    return ids;
}

void QueuePane::Refresh()
{
    m_items = m_queue.Items();
    std::map<int, QTreeWidgetItem*> rows;
    int index = 0;
    for (const QueueItem& item : m_items) {
        QTreeWidgetItem* row = nullptr;
        // A row that already exists is moved out of m_rows. Whatever is left in m_rows after the
        // loop belongs to items that have left the queue, and those rows are deleted below.
        if (const auto found = m_rows.find(item.id); found != m_rows.end()) {
            row = found->second;
            m_rows.erase(found);
        } else {
            row = new QTreeWidgetItem;
            row->setData(0, Qt::UserRole, item.id);
            // A new row goes in at its index in the snapshot. A reused row keeps its place.
            m_list->insertTopLevelItem(index, row);
        }
        rows[item.id] = row;
        ++index;
        const bool running = item.state == QueueItem::State::Running;
        row->setText(ColState, QString::fromLatin1(StateText(item.state)));
        row->setText(ColSource, Text(item.source));
        row->setText(ColTarget, Text(item.target));
        row->setText(ColDirection, QString::fromLatin1(DirectionText(item.direction)));
        // The size shows when the item counts files or knows its size, with a "+" when the total
        // may still grow, as in "12 MB+".
        row->setText(ColSize, item.files > 0 || item.sized ? SizeText(item.bytes) + (item.sized ? QString() : QStringLiteral("+")) : QString());
        QString progress;
        if (item.files > 0)
            progress = QStringLiteral("%1 of %2 files").arg(item.filesDone).arg(item.files);
        // bytes > 0 avoids a division by zero, and clamping bytesDone keeps the figure at 100% or
        // below. Example: 3 MB done of 8 MB → 37%.
        if (item.bytes > 0 && item.sized)
            progress += QStringLiteral(", %1%").arg(static_cast<int>(100.0 * static_cast<double>(std::min(item.bytesDone, item.bytes)) / static_cast<double>(item.bytes)));
        row->setText(ColProgress, progress);
        // Rate and time left are shown only for running items. A queued or ended item's rate would
        // mean nothing.
        row->setText(ColRate, running && item.bytesPerSecond > 0 ? SizeText(static_cast<std::uint64_t>(item.bytesPerSecond)) + QStringLiteral("/s") : QString());
        row->setText(ColLeft, running ? LeftText(item.bytes, item.bytesDone, item.bytesPerSecond, item.sized) : QString());
        row->setToolTip(ColState, Text(item.outcome));
    }
    for (const auto& [id, row] : m_rows)
        delete row;
    m_rows = std::move(rows);
    m_summary->setText(Summary());
    UpdateButtons();
}

QString QueuePane::Summary() const
{
    int queued = 0;
    int running = 0;
    int failed = 0;
    std::uint64_t bytes = 0;
    std::uint64_t done = 0;
    double rate = 0;
    bool sized = true;
    for (const QueueItem& item : m_items) {
        if (item.state == QueueItem::State::Queued)
            ++queued;
        if (item.state == QueueItem::State::Running)
            ++running;
        if (item.state == QueueItem::State::Failed)
            ++failed;
        // Only queued and running items count toward the remaining totals. Done bytes are clamped
        // to each item's size, so the sum never passes the total.
        if (item.state == QueueItem::State::Queued || item.state == QueueItem::State::Running) {
            bytes += item.bytes;
            done += std::min(item.bytesDone, item.bytes);
            rate += item.bytesPerSecond;
            sized = sized && item.sized;
        }
    }
    QString text = QStringLiteral("%1 queued, %2 copying, %3 failed").arg(queued).arg(running).arg(failed);
    if (running > 0 && bytes > 0)
        text += QStringLiteral(" \u2014 %1 of %2").arg(SizeText(done), SizeText(bytes) + (sized ? QString() : QStringLiteral("+")));
    if (running > 0 && rate > 0) {
        text += QStringLiteral(", %1/s").arg(SizeText(static_cast<std::uint64_t>(rate)));
        // Time left is withheld while any item is queued or any total is unsized, since the
        // remaining bytes are then unknown.
        if (const QString left = LeftText(bytes, done, rate, sized && queued == 0); !left.isEmpty())
            text += QStringLiteral(", %1 left").arg(left);
    }
    if (m_queue.paused())
        text += QStringLiteral(" (paused)");
    return text;
}

void QueuePane::UpdateButtons()
{
    bool cancellable = false;
    bool retriable = false;
    std::string outcome;
    for (const QueueItem& item : m_items) {
        const auto row = m_rows.find(item.id);
        if (row == m_rows.end() || !row->second->isSelected())
            continue;
        // Cancel is enabled when any selected item is queued or running; Retry when any selected
        // item failed or was cancelled.
        cancellable = cancellable || item.state == QueueItem::State::Queued || item.state == QueueItem::State::Running;
        retriable = retriable || item.state == QueueItem::State::Failed || item.state == QueueItem::State::Cancelled;
        if (!item.outcome.empty())
            outcome += (outcome.empty() ? "" : "\n\n") + item.outcome;
    }
    m_cancel->setEnabled(cancellable);
    m_retry->setEnabled(retriable);
    m_cancelAll->setEnabled(std::any_of(m_items.begin(), m_items.end(), [](const QueueItem& item) {
        return item.state == QueueItem::State::Queued || item.state == QueueItem::State::Running;
    }));
    // Only Done items enable Remove Finished; failed and cancelled ones do not.
    m_removeFinished->setEnabled(
        std::any_of(m_items.begin(), m_items.end(), [](const QueueItem& item) { return item.state == QueueItem::State::Done; }));
    m_outcome->setText(Text(outcome));
    m_outcome->setVisible(!outcome.empty());
}

TransferQueue::TransferQueue(std::array<CBrowserView*, 2> trees, QWidget* window)
    : m_trees{trees[0], trees[1]}, m_window(window),
      m_queue(std::make_unique<CopyQueue>(static_cast<CopyQueue::Listener&>(*this), CStatusSession::kCopyLaneContext)), m_pane(new QueuePane(*m_queue))
{
    // The single-shot 100 ms timer gathers a burst of folder changes into one refill.
    m_refill.setSingleShot(true);
    m_refill.setInterval(100);
    connect(&m_refill, &QTimer::timeout, this, &TransferQueue::RefillShown);
}

TransferQueue::~TransferQueue()
{
    // The worker ends first: nothing it posts after this reaches a window that is gone.
    m_queue.reset();
}

int TransferQueue::Add(CopyOrder order)
{
    // Takes the changes at once, so the pane shows the new item without waiting for a posted
    // ItemsChanged.
    const int id = m_queue->Add(std::move(order));
    TakeChanges();
    return id;
}

std::string TransferQueue::InUse(int region, const std::string& path) const
{
    if (!m_queue->Touches(region, path))
        return {};
    // The reason is kInUseByCopy, then a line break, then the path.
    return std::string(kInUseByCopy) + "\n" + path;
}

void TransferQueue::ItemsChanged()
{
    // Coalescing: only the first call since the last delivery posts. The flag is cleared before
    // TakeChanges runs, so a change that comes in meanwhile posts again instead of being lost.
    if (m_changePosted.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_changePosted = false;
        TakeChanges();
    }, Qt::QueuedConnection);
}

void TransferQueue::TakeChanges()
{
    if (m_pane)
        m_pane->Refresh();
    std::map<int, QueueItem::State> states;
    std::vector<QueueItem> ended;
    const auto going = [](QueueItem::State state) { return state == QueueItem::State::Queued || state == QueueItem::State::Running; };
    for (const QueueItem& item : m_queue->Items()) {
        states[item.id] = item.state;
        // An item counts as ended only when it was queued or running last time and is neither now.
        // Items first seen already ended, or gone from the queue, are not reported.
        if (const auto before = m_states.find(item.id); before != m_states.end() && going(before->second) && !going(item.state))
            ended.push_back(item);
    }
    m_states = std::move(states);
    // The unfinished copies kept as they are now, when that changed.
    std::vector<int> unfinished;
    for (const auto& [id, state] : m_states) {
        if (going(state))
            unfinished.push_back(id);
    }
    // The ids come out of the map in ascending order, so the comparison is stable. The file is
    // rewritten only when the set of unfinished items changes, not on every progress step.
    if (!m_keptFile.empty() && unfinished != m_keptIds) {
        m_keptIds = unfinished;
        if (!KeepCopies(m_queue->UnfinishedOrders(), m_keptFile))
            StatusLog::Instance().AppendLine(QStringLiteral("The unfinished copies could not be kept in ") +
                                                 QString::fromStdString(m_keptFile), LogKind::Error);
    }
    // itemsChanged comes first, then one itemEnded for each item that ended.
    emit itemsChanged();
    for (const QueueItem& item : ended)
        emit itemEnded(item);
}

void TransferQueue::QuestionWaiting()
{
    // The question is answered on the window's thread, where the dialogs may be shown.
    QMetaObject::invokeMethod(this, [this] { m_queue->AnswerQuestion(); }, Qt::QueuedConnection);
}

CBrowserView* TransferQueue::TargetTree(int region, const std::optional<RemoteLogin>& login) const
{
    // region & 1 picks one of the two trees; for example, region 3 picks tree 1.
    CBrowserView* tree = m_trees[static_cast<std::size_t>(region & 1)];
    if (tree == nullptr)
        return nullptr;
    // The region may show another machine by now.
    const RemoteConnection* connection = tree->connection();
    // A remote target needs the tree to be connected to the same server account; a local target
    // needs a local tree.
    if (login)
        return connection != nullptr && SameServerAccount(connection->login(), *login) ? tree : nullptr;
    return tree->IsLocal() ? tree : nullptr;
}

void TransferQueue::DirectoryMade(const CopyOrder& order, const std::string& parent, const std::string& name)
{
    // The lambda copies region, login and the names instead of holding a reference to order.
    QMetaObject::invokeMethod(this, [this, region = order.targetRegion, login = order.target.login, parent, name] {
        CBrowserView* tree = TargetTree(region, login);
        DirItem* item = tree != nullptr ? LoadedItem(*tree, parent) : nullptr;
        // A parent that is not loaded or not yet listed is left alone. It is read in full when
        // opened.
        if (item == nullptr || !item->node()->listed)
            return;  // read when it is opened
        // An existing child of that name means the directory already shows, so no duplicate is
        // inserted.
        for (int i = 0; i < item->childCount(); ++i) {
            if (DirItem* child = item->childItem(i); child != nullptr && child->name() == name && child->node() != nullptr)
                return;
        }
        tree->InsertDirItem(item, name, false, true);
    }, Qt::QueuedConnection);
}

void TransferQueue::FileListed(const CopyOrder& order, const std::string& directory, const FileEntry& entry)
{
    QMetaObject::invokeMethod(this, [this, region = order.targetRegion, login = order.target.login, directory, entry] {
        if (DirNode* node = ShownNode(region, login, directory)) {
            // Drops any older entry of that name before appending the new one, so the listing
            // holds one entry per name.
            RemoveFirstEntry(*node, entry.name);
            node->entries.push_back(entry);
        }
    }, Qt::QueuedConnection);
}

void TransferQueue::FileGone(const CopyOrder& order, const std::string& directory, const std::string& name)
{
    QMetaObject::invokeMethod(this, [this, region = order.targetRegion, login = order.target.login, directory, name] {
        if (DirNode* node = ShownNode(region, login, directory))
            RemoveFirstEntry(*node, name);
    }, Qt::QueuedConnection);
}

DirNode* TransferQueue::ShownNode(int region, const std::optional<RemoteLogin>& login, const std::string& directory)
{
    CBrowserView* tree = TargetTree(region, login);
    DirItem* item = tree != nullptr ? LoadedItem(*tree, directory) : nullptr;
    if (item == nullptr || !item->node()->listed)
        return nullptr;
    // The list is filled again once the copies' news of the moment are in.
    m_changedFolders.emplace(region, RemotePath(directory).str());
    if (!m_refill.isActive())
        m_refill.start();
    return item->node();
}

void TransferQueue::RefillShown()
{
    // A QPointer reads as null once its tree is destroyed, and that tree is skipped.
    for (const QPointer<CBrowserView>& tree : m_trees) {
        if (tree == nullptr)
            continue;
        FileView* shown = tree->listView();
        DirItem* item = shown != nullptr ? DirItem::From(shown->currentItem()) : nullptr;
        // A list is refilled only when the folder it currently shows is in the changed set for
        // that tree's region.
        if (item != nullptr && item->node() != nullptr &&
            m_changedFolders.contains({tree->regionIndex(), RemotePath(tree->ItemPath(item)).str()}))
            shown->FillFromNode(item->node());
    }
    // The set is cleared every time. Changed folders that are not shown are read afresh when they
    // are opened.
    m_changedFolders.clear();
}

void TransferQueue::Status(std::uint32_t context, int code, const std::string& info)
{
    // Many lanes tell many events: they reach the log in batches, one posted call each.
    std::lock_guard lock(m_statusMutex);
    m_statuses.emplace_back(context, code, info);
    // Only the call that finds the vector empty posts. Later events join the same batch until the
    // posted call takes it.
    if (m_statuses.size() > 1)
        return;
    QMetaObject::invokeMethod(this, [this] {
        std::vector<std::tuple<std::uint32_t, int, std::string>> statuses;
        {
            std::lock_guard taken(m_statusMutex);
            // The batch is swapped out under the lock, and the callbacks run without holding the
            // mutex. Events that arrive after the swap start a new batch with a new post.
            statuses.swap(m_statuses);
        }
        for (const auto& [context, code, info] : statuses)
            CStatusSession::OnStatusCallback(context, code, info);
    }, Qt::QueuedConnection);
}

void TransferQueue::KeepIn(std::string file)
{
    m_keptFile = std::move(file);
    // Clearing m_keptIds makes TakeChanges rewrite the file whenever any copy is unfinished.
    m_keptIds.clear();
    TakeChanges();
}

void TransferQueue::KeepAndCancel()
{
    // The orders are written before CancelAll, while the items still count as unfinished. Clearing
    // m_keptFile afterwards stops TakeChanges from writing the cancelled state over them.
    if (!m_keptFile.empty() && !KeepCopies(m_queue->UnfinishedOrders(), m_keptFile))
        StatusLog::Instance().AppendLine(QStringLiteral("The unfinished copies could not be kept in ") + QString::fromStdString(m_keptFile),
                                         LogKind::Error);
    m_keptFile.clear();
    m_queue->CancelAll();
}

ConflictAnswer TransferQueue::ResolveConflict(const Conflict& conflict)
{
    return AskInDialog(conflict, m_window.data(), m_window.data());
}

bool TransferQueue::Confirm(const std::string& question) { return AskYesNo(question); }

void TransferQueue::Tell(const std::string& message) { MessageBox(message); }
