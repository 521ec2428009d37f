#pragma once
// Copying what a drop hands over: files dragged out of a file list, or a whole directory tree
// dragged out of a tree, into a directory of the target region, with the "Copying..." dialog.
// The target's tree and list are brought up to date as the copy goes, without reading the
// target directory back.

#include "net/RunTrust.h"
#include <functional>

class CBrowserView;
class CopyProgressDialog;
class ParallelCopy;
class QWidget;
struct AppSettings;
struct DragState;

/// Where a copy runs in the window: the window its dialog is centred over, and who is told
/// of the job and its dialog when it starts (and of nullptr, nullptr when it has ended).
struct CopyHost {
    CopyHost(QWidget* owner = nullptr) : owner(owner) {}  // NOLINT: a bare window is a host
    QWidget* owner = nullptr;
    std::function<void(ParallelCopy*, CopyProgressDialog*)> running;
    /// What the user settled in this run, for a copy's own second login; none: it asks afresh.
    RunTrust* trust = nullptr;
};

/// Copies drag.fileNames from drag.sourceItem (the directory the source list shows) into
/// drag.dropTarget of target, up to settings.transfersAtOnce files at once (the regions'
/// connections and logins of the copy's own), asking before each overwrite; target's list is refilled when it
/// shows that directory. A file that fails is listed, with its reason, in one message at the
/// end; a full disk ends the copy. After a Cancel the status bar says what was copied and the
/// target's list is read again.
void CopyFiles(CBrowserView& target, const DragState& drag, const AppSettings& settings, const CopyHost& host);

/// Copies the directory drag.sourceItem, with everything below it, into drag.dropTarget of
/// target (see CopyWalk::CopyTree). All that was left out is listed at the end.
void CopyDirectoryTree(CBrowserView& target, const DragState& drag, const AppSettings& settings, const CopyHost& host);
