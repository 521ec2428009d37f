#include "panes/CBrowserView.h"

#include <QSignalBlocker>
#include "platform/remote/RemotePath.h"

#include "panes/DirItem.h"
#include "core/listing/DirectoryListing.h"
#include "panes/DisplayText.h"
#include "panes/DropRules.h"
#include "panes/PaneDrag.h"
#include "panes/FileView.h"
#include "panes/LabelEditDelegate.h"
#include "panes/WaitCursor.h"
#include "platform/fs/Paths.h"
#include "platform/prompt/UserPrompt.h"
#include "core/transfer/FilePrimitives.h"
#include "core/transfer/TreeDelete.h"
#include "platform/remote/RemoteConnection.h"
#include "resources/Strings.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QMouseEvent>

namespace {


} // namespace

CBrowserView::CBrowserView(QWidget* parent) : QTreeWidget(parent), m_title(kRemoteHost)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new LabelEditDelegate(
        [this](const QModelIndex& index, const QString& text) { EndLabelEdit(DirItem::From(itemFromIndex(index)), text); }, this));
    setExpandsOnDoubleClick(false);  // a double click on a directory does nothing
    setAnimated(false);
    // A right click on empty space must not make the tree the active pane, so the tree takes
    // the focus itself on a left press and on a right click on an item.
    setFocusPolicy(Qt::TabFocus);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoScroll(true);  // near the top and bottom edges during a drag

    m_folderIcon.addPixmap(style()->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16), QIcon::Normal);
    m_folderIcon.addPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);

    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { ListNode(DirItem::From(item), false); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { ListNode(DirItem::From(item), false); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CBrowserView::ShowDirectory);

    InsertRoot(kRemoteHost, false);
    expandItem(m_rootItem);
}

CBrowserView::~CBrowserView()
{
    // Item deletion in the base destructor must not reach the slots of this part.
    blockSignals(true);
    FreeNodeData(m_rootItem, true);
}

FileView* CBrowserView::listView() const { return m_listView; }

void CBrowserView::setListView(FileView* list) { m_listView = list; }

bool CBrowserView::IsLocal() const { return m_title == QLatin1String(kLocalMachine); }

DirItem* CBrowserView::SelectedItem() const
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : DirItem::From(items.first());
}

DirItem* CBrowserView::SelectedDirectory() const
{
    DirItem* item = SelectedItem();
    return item != nullptr && item->node() != nullptr ? item : nullptr;
}

void CBrowserView::BuildRoot(RemoteConnection* connection, DirectoryListing* rootListing)
{
    ClearTree();
    m_connection = connection;
    if (connection == nullptr)
        m_profileName.clear();
    m_populated = true;
    if (IsLocal()) {
        // The local root stands for "/" and is read like any directory when it expands.
        InsertRoot(kLocalMachine, true);
    } else if (connection != nullptr) {
        const std::string where = connection->ServerName() + m_remoteRoot;
        InsertRoot(QString::fromStdString(m_profileName.empty() ? where : m_profileName + " (" + where + ")"), true);
        m_rootItem->setToolTip(0, QString::fromStdString(
                                      connection->encryption().empty()
                                          ? "Not encrypted: the password and files cross the network as plain text"
                                          : "Encrypted: " + connection->encryption() +
                                                (connection->protectsData() ? "" : " (the files are not)")));
        if (rootListing != nullptr) {
            TellIncomplete(*rootListing, ItemPath(m_rootItem));
            Fill(m_rootItem, std::move(*rootListing), ItemPath(m_rootItem), connection, false);
        } else {
            ListNode(m_rootItem, false, true);  // connecting has told of a root that cannot be read
        }
        const QSignalBlocker readJustNow(this);  // expanding must not read (and tell) again
        expandItem(m_rootItem);
        return;
    } else {
        InsertRoot(kRemoteHost, false);
    }
    expandItem(m_rootItem);
}

QString CBrowserView::Describe() const
{
    if (IsLocal())
        return QString::fromUtf8(kLocalMachine);
    if (m_connection != nullptr)
        return QString::fromStdString(m_profileName.empty() ? m_connection->ServerName() : m_profileName);
    return QString::fromUtf8(kRemoteHost);
}

std::string CBrowserView::SelectedPath() const
{
    if (!m_populated || (!IsLocal() && m_connection == nullptr))
        return {};
    const DirItem* item = SelectedItem();
    const std::string path = ItemPath(item != nullptr && item->node() != nullptr ? item : m_rootItem);
    return path.empty() ? "/" : path;
}

namespace {

// The names of an absolute path, "." and ".." taken as written (no link is followed to do so);
// nothing when the path is not absolute or climbs above "/".
std::optional<std::vector<std::string>> NamesOf(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (names.empty())
                return std::nullopt;
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    return names;
}

} // namespace

DirItem* CBrowserView::ChildDirectory(DirItem* parent, const std::string& name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        DirItem* child = parent->childItem(i);
        if (child != nullptr && child->node() != nullptr && child->name() == name)
            return child;
    }
    // The listing may be older than the directory: it is read once more, and only what was
    // missing is added, so the items below the others (and the selection) stay as they are.
    DirectoryListing listing;
    if (!ReachMachine() || !ReadDirectory(m_connection, ItemPath(parent), listing, m_breathe))
        return nullptr;
    for (const FoundFile& directory : listing.directories) {
        if (directory.name == name) {
            DirItem* child = ItemFor(directory, true);
            parent->addChild(child);
            parent->sortChildren(0, Qt::AscendingOrder);
            return child;
        }
    }
    return nullptr;
}

DirItem* CBrowserView::ItemFor(const FoundFile& directory, bool readLater) const
{
    DirItem* item = NewDirItem(directory.name, false, readLater);
    item->setLink(directory.isLink);
    // Known to hold no folders: no arrow to open. Its files are read when it is selected.
    if (readLater && directory.holdsNoDirectory)
        delete item->takeChild(0);
    return item;
}

bool CBrowserView::OpenPath(const std::string& typed, bool quiet)
{
    if (m_rootItem == nullptr || !m_populated || (!IsLocal() && m_connection == nullptr))
        return false;
    std::string path = TrimSpace(typed);
    if (IsLocal() && (path == "~" || path.rfind("~/", 0) == 0))
        path = HomeDirectory() + path.substr(1);
    const auto fail = [&](const std::string& why) {
        if (!quiet)
            MessageBox("The directory " + path + " could not be opened:\n" + why);
        return false;
    };
    std::optional<std::vector<std::string>> names = NamesOf(path);
    // A remote region shows its profile's root directory and what lies below it.
    const std::optional<std::vector<std::string>> top = NamesOf(m_remoteRoot.empty() ? "/" : m_remoteRoot);
    const bool below = IsLocal() || !names || !top ||
                       (names->size() >= top->size() && std::equal(top->begin(), top->end(), names->begin()));
    if (!names || !below) {
        fail(!names ? "Type a whole path, beginning with \"/\"." : "It lies outside this region's root directory " + m_remoteRoot + ".");
        if (!quiet)
            return false;
        names.emplace();  // a quiet way goes as far as it can: the top
    } else if (!IsLocal() && top) {
        names->erase(names->begin(), names->begin() + static_cast<std::ptrdiff_t>(top->size()));
    }
    // Each level is read quietly: a failure is told once, with the path it stopped at.
    m_listError.clear();
    const auto read = [&](DirItem* level) {
        ListNode(level, false, true);
        if (level->node()->listed)
            return true;
        const std::string at = ItemPath(level);
        return fail((at.empty() ? std::string("/") : at) + " could not be read: " +
                    (m_listError.empty() ? "the machine could not be reached." : m_listError));
    };
    DirItem* item = m_rootItem;
    bool whole = read(item);
    for (std::size_t at = 0; whole && at < names->size(); ++at) {
        const std::string& name = (*names)[at];
        DirItem* child = ChildDirectory(item, name);
        if (child == nullptr) {
            const bool isFile = std::any_of(item->node()->entries.begin(), item->node()->entries.end(),
                                            [&name](const FileEntry& entry) { return entry.name == name; });
            whole = fail(RemotePath(ItemPath(item)).Child(name).str() + (isFile ? " is a file, not a directory." : " does not exist."));
            break;
        }
        expandItem(item);
        item = child;
        whole = read(item);
    }
    if (!whole && !quiet)
        return false;
    // A quiet way stops at the deepest directory that could be read: selecting one that
    // could not would read it again, and tell.
    while (item != nullptr && !item->node()->listed)
        item = item->parentItem();
    if (item == nullptr)
        return false;
    setCurrentItem(item);
    scrollToItem(item);
    return whole;
}

bool CBrowserView::ReachMachine() { return IsLocal() || LiveConnection() != nullptr; }

RemoteConnection* CBrowserView::LiveConnection()
{
    if (m_connection != nullptr && !m_connection->IsOpen() && m_reconnect)
        m_connection = m_reconnect();
    return m_connection != nullptr && m_connection->IsOpen() ? m_connection : nullptr;
}

void CBrowserView::ListNode(DirItem* item, bool force, bool quiet)
{
    if (item == nullptr || item->node() == nullptr)
        return;
    // A remote region without a connection has nothing to read, and never reads the local
    // disk in its place.
    if (!IsLocal() && m_connection == nullptr)
        return;
    if (item->node()->listed && !force)
        return;
    const std::string path = ItemPath(item);
    if (!ReachMachine()) {
        item->node()->listed = false;
        return;  // the reconnect told the user why
    }
    if (!ListDirectory(item, path, m_connection, force)) {
        // What the tree had stays, to be read again next time.
        item->node()->listed = false;
        if (!quiet)
            MessageBox("The directory " + (path.empty() ? std::string("/") : path) + " could not be read:\n" + m_listError);
    }
}

bool CBrowserView::ListDirectory(DirItem* item, const std::string& path, RemoteConnection* connection, bool recursive)
{
    if (item == nullptr || item->node() == nullptr)
        return false;
    WaitCursor wait;
    DirectoryListing listing;
    if (const Result read = ReadDirectory(connection, path, listing, m_breathe); !read) {
        m_listError = read.reason();
        return false;
    }
    TellIncomplete(listing, path);
    Fill(item, std::move(listing), path, connection, recursive);
    return true;
}

void CBrowserView::Fill(DirItem* item, DirectoryListing listing, const std::string& path, RemoteConnection* connection, bool recursive)
{
    DeleteChildren(item);

    DirNode& node = *item->node();
    node.Clear();
    node.entries = std::move(listing.files);
    QList<QTreeWidgetItem*> children;
    for (const FoundFile& directory : listing.directories) {
        // A recursive read does not follow links: one may lead back up the tree. Such a
        // child keeps its placeholder and is read when the user opens it.
        children.append(ItemFor(directory, !recursive || directory.isLink));
    }
    // All at once and sorted once: the same order as inserting one by one, without the cost.
    item->addChildren(children);
    item->sortChildren(0, Qt::AscendingOrder);

    if (recursive) {
        expandItem(item);
        for (int i = 0; i < item->childCount(); ++i) {
            DirItem* child = item->childItem(i);
            if (child->node()->listed)
                ListDirectory(child, RemotePath(path).Child(child->name()).str(), connection, true);
        }
    }
}

bool CBrowserView::RereadFiles(DirItem* item)
{
    if (item == nullptr || item->node() == nullptr || !ReachMachine())
        return false;
    DirectoryListing listing;
    if (const Result read = ReadDirectory(m_connection, ItemPath(item), listing, m_breathe); !read) {
        m_listError = read.reason();
        return false;
    }
    TellIncomplete(listing, ItemPath(item));
    item->node()->entries = std::move(listing.files);
    return true;
}

void CBrowserView::TellIncomplete(const DirectoryListing& listing, const std::string& path)
{
    if (!listing.unreadable.empty())
        emit listingIncomplete(QString::fromStdString(UnreadableText(listing, path) + " (the session log shows them)."));
}

std::string CBrowserView::ItemPath(const DirItem* item) const
{
    std::string path;
    for (const DirItem* at = item; at != nullptr && at != m_rootItem; at = at->parentItem())
        path = path.empty() ? at->name() : at->name() + "/" + path;
    if (!path.empty())
        path.insert(0, "/");
    if (m_connection != nullptr)
        path.insert(0, m_remoteRoot);
    return path;
}

DirItem* CBrowserView::InsertDirItem(DirItem* parent, const std::string& label, bool pendingCreate, bool withPlaceholder)
{
    DirItem* item = NewDirItem(label, pendingCreate, withPlaceholder);
    parent->addChild(item);
    parent->sortChildren(0, Qt::AscendingOrder);
    return item;
}

DirItem* CBrowserView::NewDirItem(const std::string& label, bool pendingCreate, bool withPlaceholder) const
{
    auto node = std::make_unique<DirNode>(!withPlaceholder);
    node->pendingCreate = pendingCreate;
    auto* item = new DirItem(label, std::move(node));
    item->setIcon(0, m_folderIcon);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (withPlaceholder)
        item->addChild(NewPlaceholder());
    return item;
}

DirItem* CBrowserView::NewPlaceholder() const
{
    auto* placeholder = new DirItem(kPlaceholder, nullptr);
    placeholder->setIcon(0, m_folderIcon);
    return placeholder;
}

void CBrowserView::InsertRoot(const QString& label, bool withPlaceholder)
{
    DirItem* root = NewDirItem(label.toStdString(), false, withPlaceholder);
    root->setLabel(label);
    addTopLevelItem(root);
    m_rootItem = root;
}

void CBrowserView::DeleteChildren(DirItem* item)
{
    if (item == nullptr)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        FreeNodeData(item->childItem(i), true);
    qDeleteAll(item->takeChildren());
}

void CBrowserView::DeleteItem(DirItem* item)
{
    if (item == nullptr)
        return;
    FreeNodeData(item, true);
    if (item == m_rootItem)
        m_rootItem = nullptr;
    delete item;
}

void CBrowserView::FreeNodeData(DirItem* item, bool recurse)
{
    if (item == nullptr)
        return;
    if (m_listView != nullptr && item->node() != nullptr &&
        (m_listView->rows().node() == item->node() || m_listView->currentItem() == item)) {
        m_listView->RemoveAllRows();
        m_listView->setCurrentItem(nullptr);
    }
    item->freeNode();
    if (recurse) {
        for (int i = 0; i < item->childCount(); ++i)
            FreeNodeData(item->childItem(i), true);
    }
}

void CBrowserView::ClearTree()
{
    if (topLevelItemCount() == 0)
        return;
    if (m_listView != nullptr) {
        m_listView->RemoveAllRows();
        m_listView->setCurrentItem(nullptr);
    }
    FreeNodeData(m_rootItem, true);
    m_rootItem = nullptr;
    clear();
}

void CBrowserView::ShowDirectory()
{
    if (!IsLocal() && m_connection == nullptr)
        return;
    DirItem* item = SelectedDirectory();
    if (item == nullptr)
        return;
    ListNode(item, false);
    ShowInList(item);
}

void CBrowserView::ShowInList(DirItem* item)
{
    if (m_listView == nullptr)
        return;
    m_listView->FillFromNode(item->node());
    m_listView->setCurrentItem(item);
    m_listView->SortList();
}

void CBrowserView::RefreshFolder()
{
    DirItem* item = SelectedDirectory();
    if (item == nullptr)
        return;
    // Read again; what it showed stays should that fail.
    item->node()->listed = false;
    ListNode(item, false);
    ShowInList(item);
}

void CBrowserView::RefreshAll()
{
    if (!ReachMachine())
        return;  // the tree stays as it is; the reconnect told the user why
    BuildRoot(m_connection);
}

void CBrowserView::ExpandAllSubDirs()
{
    DirItem* item = SelectedDirectory();
    if (item == nullptr)
        return;
    ListNode(item, true);
    ShowInList(item);
}

std::string CBrowserView::InUse(const std::string& path, bool tell) const
{
    std::string why = m_inUse ? m_inUse(path) : std::string();
    if (!why.empty() && tell)
        MessageBox(why);
    return why;
}

bool CBrowserView::CanEditLabel(const DirItem* item) const
{
    if (item == nullptr || item->node() == nullptr || item == m_rootItem)
        return false;
    // Below the root of a remote host every directory may be renamed; the local machine's
    // top level is the system's own.
    return m_connection != nullptr || item->parentItem() != m_rootItem;
}

bool CBrowserView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger != QAbstractItemView::AllEditTriggers && !CanEditLabel(DirItem::From(itemFromIndex(index))))
        return false;
    return QTreeWidget::edit(index, trigger, event);
}

void CBrowserView::StartRename()
{
    DirItem* item = SelectedDirectory();
    if (!CanEditLabel(item))
        return;
    scrollToItem(item);
    editItem(item, 0);
}

void CBrowserView::NewFolder()
{
    DirItem* parent = SelectedDirectory();
    if (parent == nullptr)
        return;
    // Read first: a later first reading would replace the new item with what is on disk.
    ListNode(parent, false);
    DirItem* item = InsertDirItem(parent, kNewFolder, true, false);
    expandItem(parent);
    scrollToItem(item);
    // Editing starts whatever the rules for renaming say: the item is new.
    QTreeWidget::edit(indexFromItem(item), QAbstractItemView::AllEditTriggers, nullptr);
}

void CBrowserView::EndLabelEdit(DirItem* item, const QString& text)
{
    if (item == nullptr || item->node() == nullptr)
        return;
    const std::string name = TrimSpace(text.toStdString());
    if (name.empty())
        return;
    const bool pending = item->node()->pendingCreate;
    // The editor starts from the shown text, which can differ from the stored bytes (invalid
    // UTF-8, control characters): confirming it unchanged must rename nothing.
    if (!pending && text == DisplayText(item->name()))
        return;
    DirItem* parent = item->parentItem();
    const std::string parentPath = ItemPath(parent);
    if (!pending && !InUse(ItemPath(item), true).empty())
        return;
    const bool acceptable = IsSafeName(name);
    if (acceptable && !ReachMachine()) {
        if (pending)
            DeleteItem(item);
        return;  // the reconnect told the user why
    }
    Result done = acceptable ? Result() : Result(Failure{Failure::Kind::Refused, kNotAName});
    if (acceptable && pending)
        done = MakeDirectory(m_connection, RemotePath(parentPath).Child(name).str());
    else if (acceptable && name != item->name())
        done = RenameDirectory(m_connection, RemotePath(parentPath).Child(item->name()).str(),
                               RemotePath(parentPath).Child(name).str());
    if (done) {
        item->node()->pendingCreate = false;
        item->setName(name);
        if (parent != nullptr)
            parent->sortChildren(0, Qt::AscendingOrder);
        return;
    }
    const std::string newPath = RemotePath(parentPath).Child(name).str();
    if (pending)
        DeleteItem(item);
    const char* message = pending ? kFailedToCreateDirectory : kFailedToRenameDirectory;
    MessageBox(WithReason(message, acceptable ? newPath : name, done));
}

void CBrowserView::DeleteDirectory()
{
    DirItem* item = SelectedDirectory();
    if (item == nullptr || item == m_rootItem)
        return;
    const std::string path = ItemPath(item);
    if (!InUse(path, true).empty())
        return;
    const std::string question =
        m_connection != nullptr
            ? "Delete the directory " + path + " and everything in it from " + m_connection->ServerName() + "?"
            : "Are you sure want to delete directory ( " + path + " ). The directory will be removed from your disk drive permanently.";
    if (!AskYesNo(question))
        return;
    if (!ReachMachine())
        return;
    DirItem* parent = item->parentItem();
    CopyReport report("deleted");
    // A link goes as a link; a directory by what it holds now, read afresh.
    bool gone = false;
    if (item->isLink()) {
        const Result erased = EraseFile(m_connection, path);
        if (!erased)
            report.Add(kFailedToDeleteFile, path, erased.reason());
        gone = static_cast<bool>(erased);
    } else {
        gone = DeleteTree(m_connection, path, report);
    }
    if (!gone) {
        // What was deleted stays deleted; the tree and the list show what is left.
        item->node()->listed = false;
        ListNode(item, false);
        if (m_listView != nullptr && m_listView->currentItem() != nullptr)
            ShowInList(DirItem::From(m_listView->currentItem()));
        if (!report.empty())
            MessageBox(report.Text());
        return;
    }
    DeleteItem(item);
    // The selection moves to the parent, and the list shows it.
    if (parent != nullptr)
        setCurrentItem(parent);
}

void CBrowserView::startDrag(Qt::DropActions)
{
    DirItem* item = DirItem::From(currentItem());
    if (m_drag == nullptr || !CanStartTreeDrag(*this, item))
        return;
    if (PaneDrag::Start(*m_drag, this, m_regionIndex, item, {}, viewport()->grab(visualItemRect(item))))
        emit copyRequested();
    if (m_drag != nullptr)
        m_drag->Reset();
}

QColor DropHighlight(const QPalette& palette) { return TowardHighlight(palette, 0.45); }

void CBrowserView::Highlight(QTreeWidgetItem* item)
{
    if (m_highlighted.isValid())
        model()->setData(m_highlighted, QVariant(), Qt::BackgroundRole);
    m_highlighted = item != nullptr ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    if (m_highlighted.isValid())
        model()->setData(m_highlighted, DropHighlight(palette()), Qt::BackgroundRole);
}

void CBrowserView::dragEnterEvent(QDragEnterEvent* event) { PaneDrag::Accept(event, m_drag); }

void CBrowserView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidget::dragMoveEvent(event);  // scrolls near the edges
    if (!PaneDrag::Accept(event, m_drag))
        return;
    // The highlight follows the pointer over items and stays where it was over empty space.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        Highlight(item);
        m_drag->dropTarget = item;
    } else {
        m_drag->dropTarget = nullptr;
    }
}

void CBrowserView::dragLeaveEvent(QDragLeaveEvent* event)
{
    Highlight(nullptr);
    QTreeWidget::dragLeaveEvent(event);
}

void CBrowserView::dropEvent(QDropEvent* event)
{
    Highlight(nullptr);
    if (!PaneDrag::IsOurs(event, m_drag))
        return event->ignore();
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    PaneDrag::Drop(event, m_drag, item, TreeDropAction(*m_drag, *this, item), this);
}

void CBrowserView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();  // selection and menu wait for the release
        return;
    }
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    QTreeWidget::mousePressEvent(event);
}

void CBrowserView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        setCurrentItem(item);
    }
    emit contextMenuRequested(event->globalPosition().toPoint());
}

void CBrowserView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // Mouse clicks show the menu on release (above); this is the keyboard's menu key.
    if (event->reason() != QContextMenuEvent::Mouse)
        emit contextMenuRequested(viewport()->mapToGlobal(visualItemRect(currentItem()).center()));
}
