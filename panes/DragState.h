#pragma once
// The one record of a drag in progress between the four panes.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QTreeWidgetItem;

struct DragState {
    QPointer<QWidget> source;                ///< the tree or list the drag began in
    bool dragging = false;
    QTreeWidgetItem* sourceItem = nullptr;   ///< dragged directory, or the dragged files' directory
    QTreeWidgetItem* dropTarget = nullptr;   ///< directory under the pointer / receiving the copy
    QPixmap dragImage;
    int sourceId = 0;                        ///< 0/1 tree of region 0/1; 2/3 list of region 0/1
    std::vector<std::string> fileNames;      ///< dragged file names in row order

    void Reset() { *this = DragState{}; }
};
