#pragma once
// The application object: owns everything that outlives a window (settings, the sessions and
// connections of the two regions, the drag state), runs start-up and exit, and handles every
// menu, toolbar and context-menu command on the active pane.

#include "net/RegionConnection.h"
#include "panes/DragState.h"
#include "platform/store/ValueStore.h"
#include "core/settings/AppSettings.h"
#include "keyring/Keyring.h"
#include "transfer/RecursiveCopy.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <memory>

class CBrowserView;
class CMainFrame;
class CStatusSession;
class FileView;
class RemoteConnection;
class ParallelCopy;
class WaitWatch;
class TransferQueue;
class FileLock;
struct QueueItem;
struct CopyEnd;
enum class Command;

class CSkerryApp final : public QObject {
    Q_OBJECT
public:
    /// location: where the settings and the profile file are read and written.
    CSkerryApp(const QStringList& arguments, const SettingsLocation& location);
    /// Closes the connections, then the sessions; their last events reach only the log.
    ~CSkerryApp() override;

    /// The start-up sequence: the main window, its bar state, the settings, then the regions.
    /// False when it cannot start.
    bool InitInstance();
    /// The exit sequence, after the main window has closed: the settings are saved if they
    /// changed. Returns exitCode.
    int ExitInstance(int exitCode);

    /// Gives both regions their machines according to the connection type.
    void SetUpRegions();
    /// Keeps the window working until the splash window is gone.
    void WaitForSplash();
    /// The user closed the main window before start-up was done (while the splash was up):
    /// there is nothing left to run.
    bool closedDuringStart() const;

    /// False when the command line holds "Embedding" or "Automation" (as -x or /x), or an
    /// address to open.
    bool splashEnabled = true;

    CMainFrame* frame() const { return m_frame.get(); }
    WaitWatch* waits() const { return m_waits.get(); }

    /// Brings every command's enabled and checked state up to date.
    void UpdateCommandUI();

    /// Runs the copy of the drop that dragState describes (files or a directory tree): adds it
    /// to the transfer queue, or runs it in the foreground when the settings say so.
    void RunDrop();
    TransferQueue* transfers() const { return m_transfers.get(); }
    /// Where the window's copies run: over the main window, which keeps out of the way (and
    /// whose closing cancels the copy) while one runs.
    CopyHost copyHost();

    /// The regions' sessions and connections.
    RegionLinks links;
    DragState dragState;
    AppSettings settings;
    /// The region the last Connect dialog chose.
    int currentRegion = 0;
    /// The page the Option Setting sheet opens on: the one last closed with OK.
    int lastOptionPage = 0;

private:
    /// What connecting a region works on.
    RegionContext Regions();
    /// Runs the Connect dialog offering currentRegion, and shows the region it connects.
    void ConnectAndShow();
    /// Connects region to the address the command line gave, if any, and opens its path there;
    /// a bad address or a failed login is told. False when there was no address to open.
    bool OpenStartAddress(int region);
    void ConnectCommands();
    void On(Command id, void (CSkerryApp::*handler)());
    CBrowserView* ActiveTree() const;
    FileView* ActiveList() const;
    void Enable(Command id, bool enabled);
    void Check(Command id, bool checked);

    void OnRefreshFolder();
    void OnRefreshAll();
    void OnExpandAllSubDirs();
    /// Sorts both lists by sortedBy; turnRound (a click on the order's column) reverses the
    /// order in force.
    void OnArrange(SortedBy sortedBy, bool turnRound = false);
    void OnOption();
    void OnConnect();
    void OnSessionStatus();
    void OnNewFolder();
    void OnDelete();
    /// F5: the focused pane's selection into the directory selected in the other region.
    void OnCopyToOtherRegion();
    /// The copy F5 would make now (its action Refuse when none).
    DragState KeyboardCopyNow() const;
    void OnRename();
    /// Queues the copy dragState describes and shows the queue.
    void QueueDrop();
    /// Offers the copies the last run left unfinished, and queues them when the user agrees.
    void OfferKeptCopies();
    /// end's login made whole for this run (a region's connection or a profile to the same
    /// account, with its password and questions); false when none reaches it.
    bool ReachEnd(CopyEnd& end);
    /// What an ended copy of the queue leaves the user to read.
    void OnCopyEnded(const QueueItem& item);
    void OnAbout();
    void OnHelpTopics();
    void OnContextHelp();
    std::string FrameworkKey() const;
    void SaveBarState();
    void RestoreBarState();
    /// The window's size, dividers and columns kept for the next start, with where each region was.
    void SaveWindowState();
    void RestoreWindowState();
    /// Keeps the directory region shows as where its machine (or profile) was last.
    void RememberPlace(int region);

    QStringList m_arguments;
    std::string m_address;  // an ftp:// address from the command line, until it is opened
    ValueStore m_store;
    Keyring m_keyring;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<WaitWatch> m_waits;  // long waits outside a copy
    ParallelCopy* m_copy = nullptr;      // the foreground copy that runs, if any
    std::unique_ptr<TransferQueue> m_transfers;  // the copies in the background
    std::string m_keptCopies;                    // where unfinished copies wait for the next start
    std::unique_ptr<FileLock> m_keptLock;        // held: this run owns that file
};
