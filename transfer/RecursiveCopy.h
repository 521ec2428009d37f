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
/// shows that directory. owner: the window the progress dialog is centred over. A file that
/// fails is listed, with its reason, in one message at the end; a full disk ends the copy.
/// After a Cancel the status bar says what was copied and the target's list is read again.
void CopyFiles(CBrowserView& target, const DragState& drag, const AppSettings& settings, QWidget* owner);

/// Copies the directory drag.sourceItem, with everything below it, into drag.dropTarget of
/// target: a directory is made, then its files copied, then each sub-directory in turn. What
/// fails (a file, a directory that cannot be read or made) is left out and the walk goes on
/// with its siblings; links to directories below the top are not followed; past 256 levels
/// (or the system's path length) the walk goes no deeper. All of it is listed at the end.
void CopyDirectoryTree(CBrowserView& target, const DragState& drag, const AppSettings& settings, QWidget* owner);

/// The walk from sourceItem down; false when it had to stop (a Cancel, a full disk).
bool CopyDirectory(TransferJob& job, CBrowserView& sourceTree, CBrowserView& targetTree, DirItem* sourceItem,
                   DirItem* targetParent);
