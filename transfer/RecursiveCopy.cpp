#include "transfer/RecursiveCopy.h"

#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/DragState.h"
#include "panes/DropRules.h"
#include "panes/FileView.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"
#include "transfer/FilePrimitives.h"
#include "transfer/TransferJob.h"
#include "net/StatusLog.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// The entry a copied file gets: the size and time of the new file, else of its source.
FileEntry NewEntry(const TransferJob& job, const std::string& name, const std::string& sourcePath, const std::string& targetPath)
{
    std::string size;
    std::time_t when = std::time(nullptr);
    if (!StatEntry(job.targetConnection, targetPath, size, when))
        StatEntry(job.sourceConnection, sourcePath, size, when);
    return EntryOf(name, size, when);
}

void RemoveFirstEntry(DirNode& node, const std::string& name)
{
    for (auto it = node.entries.begin(); it != node.entries.end(); ++it) {
        if (it->name == name) {
            node.entries.erase(it);
            return;
        }
    }
}

// A copy that did not finish leaves its bytes under the temporary name: the list shows them
// there, never under the name of a whole file.
void ListLeftover(const TransferJob& job, DirNode& node, const std::string& name, const std::string& targetPath)
{
    const std::string part = name + ".part";
    std::string size;
    std::time_t when = 0;
    if (!StatEntry(job.targetConnection, targetPath + ".part", size, when))
        return;
    RemoveFirstEntry(node, part);
    node.entries.push_back(EntryOf(part, size, when));
}

// A local path with every link resolved; the path itself when it cannot be.
std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// True when both ends are on one machine and target lies at or below source there, where a
// walk would copy what it has just made, without end.
bool IntoItself(const TransferJob& job, std::string source, std::string target)
{
    if (job.kind == TransferKind::LocalToLocal) {
        // Through links too: the walk would follow them back into what it is making.
        source = RealPath(source.empty() ? "/" : source);
        target = RealPath(target.empty() ? "/" : target);
        if (source == "/")
            source.clear();
    }
    bool sameMachine = job.kind == TransferKind::LocalToLocal || job.kind == TransferKind::SameRemote;
    if (job.kind == TransferKind::RemoteToRemote) {
        const FtpLogin& a = job.sourceConnection->login();
        const FtpLogin& b = job.targetConnection->login();
        sameMachine = a.host == b.host && a.port == b.port;
    }
    const std::string root = source.empty() ? "/" : source;
    return sameMachine && (target == source || target.compare(0, root.size() + 1, root + "/") == 0 || root == "/");
}

int SourceRegion(const QWidget* source)
{
    if (const auto* tree = qobject_cast<const CBrowserView*>(source))
        return tree->regionIndex();
    if (const auto* list = qobject_cast<const FileView*>(source))
        return list->paneId() - 2;
    return 0;
}

constexpr int kMaxDepth = 256;
constexpr const char* kNoRoomLeft = "the target has no room left (a full disk or a quota); nothing after it was tried.";

// Copies one file into node's directory and lists it there; false when the whole copy must
// stop (a Cancel, or a full disk).
bool CopyOne(TransferJob& job, DirNode& node, const std::string& name, const std::string& from, const std::string& to)
{
    const CopyOutcome outcome = job.CopyEntry(from, to);
    if (outcome == Failed || outcome == Cancelled)
        ListLeftover(job, node, name, to);
    if (outcome == Cancelled)
        return false;
    if (outcome == Failed) {
        job.report.Add(kFailedToCopy, from, job.lastFailure().reason);
        if (job.lastFailure().noSpace()) {
            job.report.Stop(kNoRoomLeft);
            return false;
        }
        return true;
    }
    if (outcome == Skipped)
        return true;
    if (outcome == Replaced)
        RemoveFirstEntry(node, name);
    RemoveFirstEntry(node, name + ".part");  // an earlier attempt's leftover became this file
    node.entries.push_back(NewEntry(job, name, from, to));
    return true;
}

// What the job left for the user to read: the list of what it left out and, after a Cancel,
// what it did copy. Shown once the job has ended, so that nothing the job does on its way out
// writes over the status bar; the list the user sees is read again after a Cancel, as rows
// may have come and gone meanwhile.
struct JobEnd {
    CopyReport report;
    std::string cancelled;

    void Take(const TransferJob& job)
    {
        report = job.report;
        if (job.cancelRequested)
            cancelled = job.CancelledSummary();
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
        report.Show();
    }
};

// True when a path of the walk is longer than a local one may be.
bool TooLong(const TransferJob& job, const std::string& source, const std::string& target)
{
    const bool localSource = job.sourceConnection == nullptr;
    const bool localTarget = job.targetConnection == nullptr;
    return (localSource && source.size() >= PATH_MAX) || (localTarget && target.size() >= PATH_MAX);
}

bool CopyLevel(TransferJob& job, CBrowserView& sourceTree, CBrowserView& targetTree, DirItem* sourceItem, DirItem* targetParent,
               int depth)
{
    const std::string sourcePath = sourceTree.ItemPath(sourceItem);
    const std::string name = sourceItem->name();
    const std::string newPath = targetTree.ItemPath(targetParent) + "/" + name;
    if (depth > kMaxDepth || TooLong(job, sourcePath, newPath)) {
        // A server listing a directory inside itself, or a loop of links, would go on for ever.
        job.report.Add(kTooDeep, sourcePath,
                       "It lies more than " + std::to_string(kMaxDepth) + " levels deep or its path is longer than " +
                           std::to_string(PATH_MAX) + " bytes; it may lead back into itself.");
        return true;
    }
    sourceTree.ListNode(sourceItem, false, true);  // what fails is listed at the end
    if (job.cancelRequested)
        return false;
    if (sourceItem->node() == nullptr || !sourceItem->node()->listed) {
        job.report.Add(kFailedToReadDirectory, sourcePath, sourceTree.listError());
        return true;
    }
    targetTree.ListNode(targetParent, false, true);
    if (!MakeDirectory(job.targetConnection, newPath)) {
        job.report.Add(kFailedToCreateDirectory, newPath, LastFailure().reason);
        if (LastFailure().noSpace()) {
            job.report.Stop(kNoRoomLeft);
            return false;
        }
        return !job.cancelRequested;
    }
    DirItem* made = targetTree.InsertDirItem(targetParent, name, false, false);

    const std::vector<FileEntry> files = sourceItem->node()->entries;
    for (const FileEntry& file : files) {
        if (!CopyOne(job, *made->node(), file.name, sourcePath + "/" + file.name, newPath + "/" + file.name))
            return false;
    }

    // The children as they stand now; the walk itself adds items only elsewhere.
    std::vector<DirItem*> children;
    for (int i = 0; i < sourceItem->childCount(); ++i) {
        if (DirItem* child = sourceItem->childItem(i); child != nullptr && child->node() != nullptr && child != made)
            children.push_back(child);
    }
    for (DirItem* child : children) {
        if (child->isLink()) {
            // It may lead anywhere, back up the tree included.
            job.report.Add(kLinkNotFollowed, sourceTree.ItemPath(child), "Links to directories inside a copied tree are not followed.");
            continue;
        }
        if (!CopyLevel(job, sourceTree, targetTree, child, made, depth + 1))
            return false;
    }
    return true;
}

} // namespace

void CopyFiles(CBrowserView& target, const DragState& drag, const AppSettings& settings, QWidget* owner)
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
    const std::string targetDirectory = target.ItemPath(targetItem);
    const std::string sourceDirectory = sourceTree->ItemPath(sourceItem);

    JobEnd end;
    {
        TransferJob job(sourceTree->connection(), target.connection(), settings, SourceRegion(list), owner);
        job.AttachDialog();
        DirNode& node = *targetItem->node();
        // The names are the drag's own copy: nothing done meanwhile can change them.
        const std::vector<std::string> names = drag.fileNames;
        for (const std::string& name : names) {
            if (!CopyOne(job, node, name, sourceDirectory + "/" + name, targetDirectory + "/" + name))
                break;
        }
        if (FileView* shown = target.listView(); shown != nullptr && shown->currentItem() == targetItem)
            shown->FillFromNode(&node);
        end.Take(job);
    }
    end.Show(target);
}

void CopyDirectoryTree(CBrowserView& target, const DragState& drag, const AppSettings& settings, QWidget* owner)
{
    auto* sourceTree = qobject_cast<CBrowserView*>(drag.source.data());
    DirItem* sourceItem = DirItem::From(drag.sourceItem);
    DirItem* targetItem = DirItem::From(drag.dropTarget);
    if (sourceTree == nullptr || sourceItem == nullptr || targetItem == nullptr)
        return;
    if (!RegionHasMachine(*sourceTree) || !RegionHasMachine(target))
        return Prompt().Beep();
    JobEnd end;
    {
        TransferJob job(sourceTree->connection(), target.connection(), settings, sourceTree->regionIndex(), owner);
        job.AttachDialog();
        const std::string sourcePath = sourceTree->ItemPath(sourceItem);
        const std::string targetPath = target.ItemPath(targetItem) + "/" + sourceItem->name();
        if (job.SameFile(sourcePath, targetPath)) {
            MessageBox(TransferJob::SameFileMessage(targetPath, true));
            return;
        }
        if (IntoItself(job, sourcePath, target.ItemPath(targetItem))) {
            MessageBox(kCopyIntoItself);
            return;
        }
        CopyDirectory(job, *sourceTree, target, sourceItem, targetItem);
        end.Take(job);
    }
    end.Show(target);
}

bool CopyDirectory(TransferJob& job, CBrowserView& sourceTree, CBrowserView& targetTree, DirItem* sourceItem,
                   DirItem* targetParent)
{
    return CopyLevel(job, sourceTree, targetTree, sourceItem, targetParent, 0);
}
