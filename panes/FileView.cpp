/*
 * Shows one directory's files as a table over a FileListModel and turns the user's actions on them
 * into work on the machine. Renames come back from the label delegate through EndLabelEdit and
 * deletes go through DeleteFiles. Both ask the linked CBrowserView whether the files are in use,
 * reach the machine through it and change the files there, and only then change the DirNode's
 * entries and the rows. Header clicks become orderClicked signals instead of sorting the view, and
 * SortList applies the order the settings hold. Drags go through PaneDrag on the DragState shared
 * with the other panes.
 */
#include "panes/FileView.h"

#include "panes/CBrowserView.h"
#include "platform/remote/RemotePath.h"
#include "panes/DirItem.h"
#include "panes/DisplayText.h"
#include "panes/DropRules.h"
#include "panes/PaneDrag.h"
#include "panes/LabelEditDelegate.h"
#include "panes/WaitCursor.h"
#include "platform/fs/Paths.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"
#include "core/transfer/FilePrimitives.h"
#include "core/settings/AppSettings.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <algorithm>

FileView::FileView(const AppSettings& settings, QWidget* parent) : QTreeView(parent), m_settings(settings)
{
    // The model is a member, so it is destroyed with the view and needs no parent.
    setModel(&m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A plain click only selects; the editor opens on a click on a row already selected or on the
    // platform's edit key.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // Confirmed text goes to EndLabelEdit by row and never into the model, so the shown name
    // changes only through the rename below.
    setItemDelegate(new LabelEditDelegate([this](const QModelIndex& index, const QString& text) { EndLabelEdit(index.row(), text); },
                                          this));

    QHeaderView* columns = header();
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(true);
    columns->setSectionsMovable(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // The name takes what the other columns leave: a wide window shows whole names.
    columns->setSectionResizeMode(FileListModel::NameColumn, QHeaderView::Stretch);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->resizeSection(FileListModel::SizeColumn, 100);
    columns->resizeSection(FileListModel::ModifiedColumn, 170);
    columns->setSortIndicatorShown(true);
    connect(columns, &QHeaderView::sectionClicked, this, &FileView::OnHeaderClicked);
}

CBrowserView* FileView::treeView() const { return m_treeView; }

void FileView::setTreeView(CBrowserView* tree) { m_treeView = tree; }

void FileView::FillFromNode(const DirNode* node)
{
    // The guard restores the cursor when this returns, however SetNode ends.
    WaitCursor wait;
    m_model.SetNode(node);
}

void FileView::SortList()
{
    // Order and direction come only from the settings, so a caller changes the settings first and
    // then calls this.
    m_model.Sort(m_settings.sortedBy, m_settings.sortDescending);
    // The arrow sits on the column of the order; the type order has none.
    const int column = m_settings.sortedBy == SortedBy::Size   ? FileListModel::SizeColumn
                       : m_settings.sortedBy == SortedBy::Date ? FileListModel::ModifiedColumn
                       : m_settings.sortedBy == SortedBy::Type ? -1
                                                               : FileListModel::NameColumn;
    header()->setSortIndicator(column, m_settings.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// With no node the model has no rows.
void FileView::RemoveAllRows() { m_model.SetNode(nullptr); }

std::vector<int> FileView::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows follows the selection's ranges, not the screen; sorting makes front() the
    // topmost row, which StartRename and startDrag use.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileView::StartRename()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const QModelIndex name = m_model.index(rows.front(), FileListModel::NameColumn);
    setCurrentIndex(name);
    // edit opens the editor whatever the edit triggers say, so a menu command can start a rename.
    edit(name);
}

void FileView::EndLabelEdit(int row, const QString& text)
{
    const std::string name = TrimSpace(text.toStdString());
    const FileEntry* entry = m_model.EntryAt(row);
    DirItem* directory = DirItem::From(m_currentItem);
    // If any of these is missing the edit ends silently, and the row keeps its old text because
    // the delegate never wrote into the model.
    if (name.empty() || entry == nullptr || directory == nullptr || directory->node() == nullptr || m_treeView == nullptr)
        return;
    const std::string oldName = entry->name;
    // The editor starts from the shown text, which can differ from the stored bytes (invalid
    // UTF-8, control characters): confirming it unchanged must rename nothing.
    if (name == oldName || text == DisplayText(oldName))
        return;
    const std::string path = m_treeView->ItemPath(directory);
    // A non-empty answer from InUse means the file is busy, and the rename stops before touching
    // the machine.
    if (!m_treeView->InUse(RemotePath(path).Child(oldName).str(), true).empty())
        return;
    if (!IsSafeName(name)) {
        MessageBox(std::string(kFailedToRenameFile) + "\n" + name + ": " + kNotAName);
        return;
    }
    if (!m_treeView->ReachMachine())
        return;  // the reconnect told the user why
    const std::string renamedPath = RemotePath(path).Child(name).str();
    // The machine is renamed before the entry; on failure the message names the new path, and the
    // entry and the row stay as they were.
    if (const Result renamed = RenameFile(m_treeView->connection(), RemotePath(path).Child(oldName).str(), renamedPath); !renamed) {
        MessageBox(WithReason(kFailedToRenameFile, renamedPath, renamed));
        return;
    }
    // Only the first entry with the old name takes the new one; its index in the entries is
    // unchanged, so RowChanged can repaint the same row before the re-sort.
    for (FileEntry& candidate : directory->node()->entries) {
        if (candidate.name == oldName) {
            candidate.name = name;
            break;
        }
    }
    m_model.RowChanged(row);
    // The renamed row moves to where the current order puts its new name, e.g. from the bottom of
    // a name-sorted list to the top when renamed to start with "a".
    SortList();
}

void FileView::DeleteFiles()
{
    DirItem* directory = DirItem::From(m_currentItem);
    if (directory == nullptr || directory->node() == nullptr || m_treeView == nullptr)
        return;
    // The names first: removing entries moves the rows.
    std::vector<std::string> names;
    for (int row : SelectedRows()) {
        if (const FileEntry* entry = m_model.EntryAt(row))
            names.push_back(entry->name);
    }
    if (names.empty())
        return;
    // One busy file stops the whole delete before the question, so nothing is erased.
    for (const std::string& name : names) {
        if (!m_treeView->InUse(RemotePath(m_treeView->ItemPath(directory)).Child(name).str(), true).empty())
            return;
    }
    // One question for the whole selection, unless the user chose not to be asked.
    if (m_settings.confirmDelete) {
        const std::string machine = m_treeView->connection() != nullptr ? m_treeView->connection()->ServerName() : kLocalMachine;
        // E.g. three selected names give "3 files".
        const std::string what = names.size() == 1 ? "1 file" : std::to_string(names.size()) + " files";
        if (!AskYesNo("Delete " + what + " from " + machine + "?"))
            return;
    }
    if (!m_treeView->ReachMachine())
        return;  // the reconnect told the user why
    const std::string path = m_treeView->ItemPath(directory);
    DirNode& node = *directory->node();
    for (const std::string& name : names) {
        const std::string erasedPath = RemotePath(path).Child(name).str();
        // A failure is told and its entry kept; the loop goes on with the next name.
        if (const Result erased = EraseFile(m_treeView->connection(), erasedPath); !erased) {
            MessageBox(WithReason(kFailedToDeleteFile, erasedPath, erased));
            continue;
        }
        // Only the first entry of that name is removed, one for each file erased.
        for (auto it = node.entries.begin(); it != node.entries.end(); ++it) {
            if (it->name == name) {
                node.entries.erase(it);
                break;
            }
        }
    }
    // The rows are indices into node.entries, which the erasures have shifted, so the model gets
    // the node again before any row is read.
    FillFromNode(&node);
}

void FileView::startDrag(Qt::DropActions)
{
    const std::vector<int> rows = SelectedRows();
    // A drag needs the shared state, a selection and the tree item the names come from.
    if (m_drag == nullptr || rows.empty() || m_currentItem == nullptr || !CanStartListDrag(*this))
        return;
    std::vector<std::string> names;
    for (int row : rows) {
        if (const FileEntry* entry = m_model.EntryAt(row))
            names.push_back(entry->name);
    }
    // The drag image is a strip as wide as the viewport and as tall as the topmost selected row,
    // taken where that row is drawn.
    const QRect first = visualRect(m_model.index(rows.front(), FileListModel::NameColumn));
    const QPixmap image = viewport()->grab(QRect(0, first.top(), viewport()->width(), first.height()));
    // Start returns only when the drag has ended; copyRequested is emitted while the state still
    // holds the drop, and Reset clears it afterwards.
    if (PaneDrag::Start(*m_drag, this, m_paneId, m_currentItem, std::move(names), image))
        emit copyRequested();
    if (m_drag != nullptr)
        m_drag->Reset();
}

void FileView::dragEnterEvent(QDragEnterEvent* event) { PaneDrag::Accept(event, m_drag); }

void FileView::dragMoveEvent(QDragMoveEvent* event) { PaneDrag::Accept(event, m_drag); }

void FileView::dropEvent(QDropEvent* event)
{
    // A drop that no pane started is refused; ListDropAction decides what a drop onto this list
    // does.
    if (PaneDrag::IsOurs(event, m_drag))
        PaneDrag::Drop(event, m_drag, m_currentItem, ListDropAction(*m_drag, *this), m_treeView);
    else
        event->ignore();
}

void FileView::OnHeaderClicked(int section)
{
    // sectionClicked reports the logical section, so these cases still match the Column values
    // after the user has moved columns.
    switch (section) {
    case FileListModel::NameColumn: emit orderClicked(SortedBy::Name); break;
    case FileListModel::SizeColumn: emit orderClicked(SortedBy::Size); break;
    case FileListModel::ModifiedColumn: emit orderClicked(SortedBy::Date); break;
    default: break;
    }
}

void FileView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right press has already selected the row under the pointer in the usual way.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(currentIndex()).center());
    // For a keyboard request the menu opens at the centre of the current row, mapped from viewport
    // to screen coordinates.
    emit contextMenuRequested(at);
}
