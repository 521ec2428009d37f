#include "panes/FileView.h"

#include "panes/CBrowserView.h"
#include "panes/WaitCursor.h"
#include "settings/AppSettings.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <algorithm>

FileView::FileView(const AppSettings& settings, QWidget* parent) : QTreeView(parent), m_settings(settings)
{
    setModel(&m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    QHeaderView* columns = header();
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->resizeSection(FileListModel::NameColumn, 120);
    columns->resizeSection(FileListModel::SizeColumn, 120);
    columns->resizeSection(FileListModel::ModifiedColumn, 200);
    connect(columns, &QHeaderView::sectionClicked, this, &FileView::OnHeaderClicked);
}

CBrowserView* FileView::treeView() const { return m_treeView; }

void FileView::setTreeView(CBrowserView* tree) { m_treeView = tree; }

void FileView::FillFromNode(const DirNode* node)
{
    WaitCursor wait;
    m_model.SetNode(node);
}

void FileView::SortList() { m_model.Sort(m_settings.sortedBy); }

void FileView::RemoveAllRows() { m_model.SetNode(nullptr); }

std::vector<int> FileView::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileView::OnHeaderClicked(int section)
{
    // The size column sorts by type: there is no order by size.
    switch (section) {
    case FileListModel::NameColumn:
        emit commandPosted(Command::ArrangeByName);
        break;
    case FileListModel::SizeColumn:
        emit commandPosted(Command::ArrangeByType);
        break;
    case FileListModel::ModifiedColumn:
        emit commandPosted(Command::ArrangeByDate);
        break;
    default:
        break;
    }
}

void FileView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right press has already selected the row under the pointer in the usual way.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(currentIndex()).center());
    emit contextMenuRequested(at);
}
