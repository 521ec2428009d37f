#pragma once
// The right-hand pane of a region: the files of the directory selected in the region's tree,
// one row per FileEntry with name, size and modification time, in the "Sorted By" order.

#include "panes/FileListModel.h"
#include "resources/Commands.h"

#include <QPointer>
#include <QTreeView>
#include <vector>

struct AppSettings;
class CBrowserView;
class DirNode;
struct DragState;
class QTreeWidgetItem;

class FileView final : public QTreeView {
    Q_OBJECT
public:
    FileView(const AppSettings& settings, QWidget* parent = nullptr);

    /// Shows node's entries in the node's order (unsorted); nullptr empties the list.
    void FillFromNode(const DirNode* node);
    /// Orders the rows by the current "Sorted By" setting and direction, and shows the
    /// order's arrow on its column.
    void SortList();
    void RemoveAllRows();

    /// 2 for the upper region's list, 3 for the lower one's.
    int paneId() const { return m_paneId; }
    void setPaneId(int id) { m_paneId = id; }
    CBrowserView* treeView() const;
    void setTreeView(CBrowserView* tree);
    /// The tree item whose files are shown, or nullptr.
    QTreeWidgetItem* currentItem() const { return m_currentItem; }
    void setCurrentItem(QTreeWidgetItem* item) { m_currentItem = item; }

    const FileListModel& rows() const { return m_model; }

    /// Starts editing the name of the first selected row.
    void StartRename();
    /// A confirmed name edit of row: renames the file on the machine, then the entry and row.
    void EndLabelEdit(int row, const QString& text);
    /// Deletes the selected files after one question for them all (unless the settings say not
    /// to ask); each failure is told and the rest go on.
    void DeleteFiles();
    /// The one drag record of the program, shared by the four panes.
    void setDragState(DragState* drag) { m_drag = drag; }
    /// The selected rows, top to bottom.
    std::vector<int> SelectedRows() const;

signals:
    /// A header click asks for the column's Arrange command, delivered later like a posted message.
    void commandPosted(Command command);
    /// The column of that order was clicked: the order in force turns round, another starts.
    void orderClicked(SortedBy sortedBy);
    void contextMenuRequested(const QPoint& globalPos);
    /// A drag that started here was dropped for copying; the drag state says what and where.
    void copyRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnHeaderClicked(int section);

    const AppSettings& m_settings;
    FileListModel m_model;
    int m_paneId = 0;
    QPointer<CBrowserView> m_treeView;
    QTreeWidgetItem* m_currentItem = nullptr;
    DragState* m_drag = nullptr;
};
