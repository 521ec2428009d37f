#pragma once
// Drags between regions as the panes hand them over, for copy tests.

#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/DragState.h"
#include "panes/FileView.h"
#include "panes/Region.h"
#include "core/settings/AppSettings.h"

#include "TempTree.h"
#include "TreeHelpers.h"

#include <fstream>
#include <memory>
#include <string>

/// What a file drag from source's list (showing directory from) onto target's directory to hands over.
inline DragState FileDrag(Region& source, DirItem* from, DirItem* to, std::vector<std::string> names)
{
    DragState drag;
    drag.source = &source.list;
    drag.dragging = true;
    drag.sourceItem = from;
    drag.dropTarget = to;
    drag.sourceId = source.list.paneId();
    drag.fileNames = std::move(names);
    return drag;
}

/// What a directory drag of item from source's tree onto target's directory to hands over.
inline DragState DirectoryDrag(Region& source, DirItem* item, DirItem* to)
{
    DragState drag;
    drag.source = &source.tree;
    drag.dragging = true;
    drag.sourceItem = item;
    drag.dropTarget = to;
    drag.sourceId = source.tree.regionIndex();
    return drag;
}

