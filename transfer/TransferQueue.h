#pragma once
// The window's transfer queue: the copy queue that runs drops and F5 in the background, the
// pane under the regions that lists its items (cancel, retry, remove finished, pause), and the
// bridge that brings the worker's news to the window's thread: figures, questions asked in
// the window's dialogs, and what a copy made in a folder a region shows.
//
// Threads: made and used on the window's thread; the queue's worker reaches it only through
// the Listener calls, which post to the window's thread and return.

#include "core/transfer/CopyQueue.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>
#include <memory>
#include <set>
#include <string>

class CBrowserView;
struct DirNode;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The list of the queue's items with its buttons; shown in the dock under the regions.
class QueuePane final : public QWidget {
    Q_OBJECT
public:
    explicit QueuePane(CopyQueue& queue, QWidget* parent = nullptr);
    /// Shows the queue's items and figures as they are now.
    void Refresh();
    QTreeWidget* list() const { return m_list; }
    /// The whole queue's figures, as the line under the list says them.
    QString Summary() const;

private:
    std::vector<int> SelectedIds() const;
    void UpdateButtons();

    CopyQueue& m_queue;
    QTreeWidget* m_list;
    QLabel* m_summary;
    QLabel* m_outcome;
    QPushButton* m_cancel;
    QPushButton* m_cancelAll;
    QPushButton* m_retry;
    QPushButton* m_removeFinished;
    QPushButton* m_pause;
    std::map<int, QTreeWidgetItem*> m_rows;
    std::vector<QueueItem> m_items;
};

class TransferQueue final : public QObject, private CopyQueue::Listener {
    Q_OBJECT
public:
    /// trees: the regions' trees, whose shown folders take what the copies make; window: where
    /// the questions' dialogs belong.
    TransferQueue(std::array<CBrowserView*, 2> trees, QWidget* window);
    ~TransferQueue() override;

    CopyQueue& queue() { return *m_queue; }
    QueuePane* pane() const { return m_pane; }
    /// Queues order and returns at once.
    int Add(CopyOrder order);
    /// Why path of region may not be deleted or renamed now; empty when it may.
    std::string InUse(int region, const std::string& path) const;
    /// From now on the unfinished copies are kept in file as they change (see KeepCopies), so
    /// that even a program killed midway offers them at its next start.
    void KeepIn(std::string file);
    /// The window closes: what is unfinished stays kept, and every copy is cancelled.
    void KeepAndCancel();

signals:
    /// An item came, went or ended (on the window's thread).
    void itemsChanged();
    /// An item ended: its state and what it left for the user to read.
    void itemEnded(const QueueItem& item);

private:
    void ItemsChanged() override;
    void QuestionWaiting() override;
    void DirectoryMade(const CopyOrder& order, const std::string& parent, const std::string& name) override;
    void FileListed(const CopyOrder& order, const std::string& directory, const FileEntry& entry) override;
    void FileGone(const CopyOrder& order, const std::string& directory, const std::string& name) override;
    void Status(std::uint32_t context, int code, const std::string& info) override;
    ConflictAnswer ResolveConflict(const Conflict& conflict) override;
    bool Confirm(const std::string& question) override;
    void Tell(const std::string& message) override;

    /// On the window's thread: the tree of region, when it still shows the machine of login
    /// (none: this machine).
    CBrowserView* TargetTree(int region, const std::optional<RemoteLogin>& login) const;
    /// On the window's thread: the listing of directory in that tree, where it has been read;
    /// the list showing it is filled again soon.
    DirNode* ShownNode(int region, const std::optional<RemoteLogin>& login, const std::string& directory);
    /// On the window's thread: the shown lists of the folders changed are filled again.
    void RefillShown();
    /// On the window's thread: the items' new states told, the pane refreshed.
    void TakeChanges();

    std::array<QPointer<CBrowserView>, 2> m_trees;
    QPointer<QWidget> m_window;
    std::atomic<bool> m_changePosted = false;
    std::mutex m_statusMutex;                     // the connections' events, until the window's thread takes them
    std::vector<std::tuple<std::uint32_t, int, std::string>> m_statuses;
    std::string m_keptFile;                       // where the unfinished copies are kept; empty: nowhere
    std::vector<int> m_keptIds;                   // the unfinished items as last kept
    std::map<int, QueueItem::State> m_states;     // as last seen, to hear an item end
    std::set<std::pair<int, std::string>> m_changedFolders;  // region and path, until refilled
    QTimer m_refill;
    std::unique_ptr<CopyQueue> m_queue;   // after what its listener uses
    QPointer<QueuePane> m_pane;           // owned by the dock that shows it
};
