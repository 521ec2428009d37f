#pragma once
// Copying what a drop hands over: files dragged out of a file list, or a whole directory tree
// dragged out of a tree, into a directory of the target region. The target's listings are
// brought up to date directly, without reading the target directory back.

class CBrowserView;
class DirItem;
class QWidget;
class TransferJob;
struct AppSettings;
struct DragState;

/// Copies drag.fileNames from drag.sourceItem (the directory the source list shows) into
/// drag.dropTarget of target, asking before each overwrite; target's list is refilled when it
/// shows that directory. owner: the window the progress dialog is centred over.
void CopyFiles(CBrowserView& target, const DragState& drag, const AppSettings& settings, QWidget* owner);

/// Copies the directory drag.sourceItem, with everything below it, into drag.dropTarget of
/// target: a directory is made, then its files copied, then each sub-directory in turn.
void CopyDirectoryTree(CBrowserView& target, const DragState& drag, const AppSettings& settings, QWidget* owner);

/// One level of the walk; false when the walk must stop (a directory that cannot be made, or
/// a Cancel).
bool CopyDirectory(TransferJob& job, CBrowserView& sourceTree, CBrowserView& targetTree, DirItem* sourceItem,
                   DirItem* targetParent);
