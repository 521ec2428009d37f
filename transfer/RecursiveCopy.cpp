#include "transfer/RecursiveCopy.h"

#include "net/CStatusSession.h"
#include "net/RegionConnection.h"
#include "net/StatusLog.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/DragState.h"
#include "panes/DropRules.h"
#include "panes/FileView.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "platform/remote/RemotePath.h"
#include "transfer/ConflictDialog.h"
#include "core/transfer/CopyObserver.h"
#include "transfer/CopyProgressDialog.h"
#include "core/transfer/FilePrimitives.h"
#include "core/settings/AppSettings.h"
#include "core/transfer/ParallelCopy.h"
#include "core/transfer/TransferJob.h"

#include <QCoreApplication>
#include <QPointer>
#include <map>

namespace {

void RemoveFirstEntry(DirNode& node, const std::string& name)
{
    for (auto it = node.entries.begin(); it != node.entries.end(); ++it) {
        if (it->name == name) {
            node.entries.erase(it);
            return;
        }
    }
}

// The window's side of one copy: its dialog, the window kept alive, and the target's tree and
// list brought up to date with what the copy makes there.
class PaneCopy final : public CopyObserver {
public:
    PaneCopy(CBrowserView& target, DirItem* into, QWidget* owner)
        : m_target(target), m_owner(owner), m_dialog(new CopyProgressDialog(owner))
    {
        m_items[RemotePath(target.ItemPath(into)).str()] = into;
    }
    ~PaneCopy() override
    {
        // The dialog goes once the copy's last events are handled; it deletes itself.
        if (m_dialog)
            QMetaObject::invokeMethod(m_dialog.data(), "close", Qt::QueuedConnection);
    }
    CopyProgressDialog* dialog() const { return m_dialog; }

    void FileNames(const std::string& source, const std::string& target) override
    {
        if (m_dialog)
            m_dialog->ShowFileNames(source, target);
    }
    void FileStarted(std::uint64_t total) override
    {
        if (m_dialog)
            m_dialog->BeginFileProgress(total);
    }
    void Progress(std::uint64_t done, std::uint64_t total) override
    {
        if (m_dialog)
            m_dialog->UpdateProgress(done, total);
    }
    void Pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    void Totals(int files, std::uint64_t bytes, int unknownSizes, bool complete) override
    {
        if (m_dialog)
            m_dialog->SetTotals(files, bytes, unknownSizes, complete);
    }
    void Overall(int filesDone, std::uint64_t bytesDone) override
    {
        if (m_dialog)
            m_dialog->UpdateOverall(filesDone, bytesDone);
    }
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        // The figures of the file before are not this one's.
        if (m_dialog) {
            m_dialog->ShowFileNames(conflict.source.path, conflict.target.path);
            m_dialog->ClearFileProgress();
        }
        return AskInDialog(conflict, m_dialog.data(), m_owner != nullptr ? m_owner.data() : m_dialog.data());
    }
    bool Confirm(const std::string& question) override { return AskYesNo(question); }
    void Tell(const std::string& message) override { MessageBox(message); }

    void DirectoryMade(const std::string& parent, const std::string& name) override
    {
        DirItem* item = Item(parent);
        if (item == nullptr)
            return;
        // Read first, as a later first reading would replace what is added now.
        m_target.ListNode(item, false, true);
        DirItem* made = nullptr;
        for (int i = 0; i < item->childCount() && made == nullptr; ++i) {
            if (DirItem* child = item->childItem(i); child != nullptr && child->name() == name && child->node() != nullptr)
                made = child;
        }
        if (made == nullptr)
            made = m_target.InsertDirItem(item, name, false, false);
        m_items[RemotePath(parent).Child(name).str()] = made;
    }
    void FileListed(const std::string& directory, const FileEntry& entry) override
    {
        if (DirItem* item = Item(directory)) {
            RemoveFirstEntry(*item->node(), entry.name);
            item->node()->entries.push_back(entry);
        }
    }
    void FileGone(const std::string& directory, const std::string& name) override
    {
        if (DirItem* item = Item(directory))
            RemoveFirstEntry(*item->node(), name);
    }

private:
    DirItem* Item(const std::string& path) const
    {
        const auto found = m_items.find(RemotePath(path).str());
        return found == m_items.end() || found->second->node() == nullptr ? nullptr : found->second;
    }

    CBrowserView& m_target;
    QPointer<QWidget> m_owner;
    QPointer<CopyProgressDialog> m_dialog;
    std::map<std::string, DirItem*> m_items;  // the target's directories the copy knows, by path
};

// What the job left for the user to read: the list of what it left out and, after a Cancel,
// what it did copy. Shown once the job has ended, so that nothing the job does on its way out
// writes over the status bar; the list the user sees is read again after a Cancel, as rows
// may have come and gone meanwhile.
struct JobEnd {
    CopyReport report;
    std::string cancelled;

    void Take(const ParallelCopy& copy)
    {
        report = copy.report();
        if (copy.cancelled())
            cancelled = copy.CancelledSummary();
    }
    void Show(CBrowserView& target) const
    {
        if (!cancelled.empty()) {
            if (FileView* shown = target.listView(); shown != nullptr && DirItem::From(shown->currentItem()) != nullptr) {
                DirItem* item = DirItem::From(shown->currentItem());
                if (target.RereadFiles(item))
                    shown->FillFromNode(item->node());
            }
            StatusLog::Instance().ShowInStatusBar(QString::fromStdString(cancelled));
        }
        if (!report.empty())
            MessageBox(report.Text());
    }
};

int SourceRegion(const QWidget* source)
{
    if (const auto* tree = qobject_cast<const CBrowserView*>(source))
        return tree->regionIndex();
    if (const auto* list = qobject_cast<const FileView*>(source))
        return list->paneId() - 2;
    return 0;
}

// Runs work as one job from source's machine into the directory into of target, with the
// dialog, and tells what it left out once it has ended.
template <typename Work>
void RunCopy(CBrowserView& source, CBrowserView& target, DirItem* into, int sourceRegion, const AppSettings& settings,
             const CopyHost& host, Work work)
{
    // A copy within one host reads through the region's connection and writes through one
    // of its own.
    RunTrust unshared;
    SameHostConnection second;
    if (source.connection() != nullptr && source.connection() == target.connection())
        second = OpenSameHostConnection(settings, sourceRegion, host.trust != nullptr ? *host.trust : unshared);
    JobEnd end;
    {
        PaneCopy pane(target, into, host.owner);
        ParallelCopy copy(source.connection(), target.connection(), second.connection.get(), settings, pane, settings.transfersAtOnce,
                          &CStatusSession::OnStatusCallback, CStatusSession::kCopyLaneContext);
        QObject listening;  // gone with the copy: a late Cancel reaches nothing
        QObject::connect(pane.dialog(), &CopyProgressDialog::canceled, &listening, [&copy] { copy.Cancel(); });
        if (host.running)
            host.running(&copy, pane.dialog());
        work(copy);
        if (FileView* shown = target.listView(); shown != nullptr && shown->currentItem() == into)
            shown->FillFromNode(into->node());
        end.Take(copy);
        if (host.running)
            host.running(nullptr, nullptr);
    }
    if (second.connection)
        second.connection->Close();
    end.Show(target);
}

} // namespace

void CopyFiles(CBrowserView& target, const DragState& drag, const AppSettings& settings, const CopyHost& host)
{
    const auto* list = qobject_cast<const FileView*>(drag.source.data());
    CBrowserView* sourceTree = list != nullptr ? list->treeView() : nullptr;
    DirItem* sourceItem = DirItem::From(drag.sourceItem);
    DirItem* targetItem = DirItem::From(drag.dropTarget);
    if (sourceTree == nullptr || sourceItem == nullptr || targetItem == nullptr || targetItem->node() == nullptr)
        return;
    // Without a connection a remote path would name a place on the local disk.
    if (!RegionHasMachine(*sourceTree) || !RegionHasMachine(target))
        return Prompt().Beep();
    const std::string from = sourceTree->ItemPath(sourceItem);
    const std::string into = target.ItemPath(targetItem);
    // The names are the drag's own copy: nothing done meanwhile can change them.
    const std::vector<std::string> names = drag.fileNames;
    RunCopy(*sourceTree, target, targetItem, SourceRegion(list), settings, host,
            [&](ParallelCopy& copy) { (void)copy.CopyFiles(from, names, into); });
}

void CopyDirectoryTree(CBrowserView& target, const DragState& drag, const AppSettings& settings, const CopyHost& host)
{
    auto* sourceTree = qobject_cast<CBrowserView*>(drag.source.data());
    DirItem* sourceItem = DirItem::From(drag.sourceItem);
    DirItem* targetItem = DirItem::From(drag.dropTarget);
    if (sourceTree == nullptr || sourceItem == nullptr || targetItem == nullptr || targetItem->node() == nullptr)
        return;
    if (!RegionHasMachine(*sourceTree) || !RegionHasMachine(target))
        return Prompt().Beep();
    const std::string from = sourceTree->ItemPath(sourceItem);
    const std::string into = target.ItemPath(targetItem);
    RunCopy(*sourceTree, target, targetItem, sourceTree->regionIndex(), settings, host,
            [&](ParallelCopy& copy) { (void)copy.CopyTree(from, into); });
}
