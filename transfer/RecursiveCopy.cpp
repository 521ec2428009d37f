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
    return FileEntry{name, size, FormatModified(when)};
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
    node.entries.push_back(FileEntry{part, size, FormatModified(when)});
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

    TransferJob job(sourceTree->connection(), target.connection(), settings, SourceRegion(list), owner);
    job.AttachDialog();
    DirNode& node = *targetItem->node();
    // The names are the drag's own copy: nothing done meanwhile can change them.
    const std::vector<std::string> names = drag.fileNames;
    CopyOutcome outcome = Copied;
    for (const std::string& name : names) {
        if (outcome == Cancelled)
            break;
        const std::string from = sourceDirectory + "/" + name;
        const std::string to = targetDirectory + "/" + name;
        outcome = job.CopyEntry(from, to);
        if (outcome == Failed || outcome == Cancelled)
            ListLeftover(job, node, name, to);
        if (outcome == Failed) {
            MessageBox(kFailedToCopy);
            continue;
        }
        if (outcome == Skipped || outcome == Cancelled)
            continue;
        if (outcome == Replaced)
            RemoveFirstEntry(node, name);
        RemoveFirstEntry(node, name + ".part");  // an earlier attempt's leftover became this file
        node.entries.push_back(NewEntry(job, name, from, to));
    }
    if (FileView* shown = target.listView(); shown != nullptr && shown->currentItem() == targetItem)
        shown->FillFromNode(&node);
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
}

bool CopyDirectory(TransferJob& job, CBrowserView& sourceTree, CBrowserView& targetTree, DirItem* sourceItem,
                   DirItem* targetParent)
{
    sourceTree.ListNode(sourceItem, false);
    targetTree.ListNode(targetParent, false);
    const std::string sourcePath = sourceTree.ItemPath(sourceItem);
    const std::string name = sourceItem->name();
    const std::string newPath = targetTree.ItemPath(targetParent) + "/" + name;
    if (!MakeDirectory(job.targetConnection, newPath)) {
        MessageBox(kFailedToCreateDirectory);
        return false;
    }
    DirItem* made = targetTree.InsertDirItem(targetParent, name, false, false);

    const std::vector<FileEntry> files = sourceItem->node() != nullptr ? sourceItem->node()->entries : std::vector<FileEntry>{};
    CopyOutcome outcome = Copied;
    for (const FileEntry& file : files) {
        if (outcome == Cancelled)
            break;
        const std::string to = newPath + "/" + file.name;
        outcome = job.CopyEntry(sourcePath + "/" + file.name, to);
        if (outcome == Failed || outcome == Cancelled)
            ListLeftover(job, *made->node(), file.name, to);
        if (outcome == Failed) {
            MessageBox(kFailedToCopy);
            continue;
        }
        if (outcome == Skipped || outcome == Cancelled)
            continue;
        std::string size;
        std::time_t when = std::time(nullptr);
        StatEntry(job.targetConnection, to, size, when);
        made->node()->entries.push_back(FileEntry{file.name, file.size, FormatModified(when)});
    }
    if (outcome == Cancelled)
        return false;

    // The children as they stand now; the walk itself adds items only elsewhere.
    std::vector<DirItem*> children;
    for (int i = 0; i < sourceItem->childCount(); ++i) {
        if (DirItem* child = sourceItem->childItem(i); child != nullptr && child->node() != nullptr && child != made)
            children.push_back(child);
    }
    for (DirItem* child : children) {
        if (!CopyDirectory(job, sourceTree, targetTree, child, made))
            return false;
    }
    return true;
}
