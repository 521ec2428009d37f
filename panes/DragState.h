#pragma once
// The one record of a drag in progress between the four panes.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class CBrowserView;
class QTreeWidgetItem;

/// What an accepted drop does.
enum class DropAction { Refuse, CopyFiles, CopyDirectory };

struct DragState {
    QPointer<QWidget> source;                ///< the tree or list the drag began in
    bool dragging = false;
    QTreeWidgetItem* sourceItem = nullptr;   ///< dragged directory, or the dragged files' directory
    QTreeWidgetItem* dropTarget = nullptr;   ///< directory under the pointer / receiving the copy
    QPixmap dragImage;
    int sourceId = 0;                        ///< 0/1 tree of region 0/1; 2/3 list of region 0/1
    std::vector<std::string> fileNames;      ///< dragged file names in row order

    // The drop, once a pane has answered it; the copy runs after the drag has ended.
    bool dropped = false;                    ///< a pane received the drop (accepted or refused)
    DropAction action = DropAction::Refuse;
    QPointer<CBrowserView> dropTree;         ///< the tree of the region that receives the copy

    void Reset() { *this = DragState{}; }
};
