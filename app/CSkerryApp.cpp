/*
 * Runs the application around the main window. It reads the command line, builds the window, the
 * wait watch and the transfer queue, restores the saved window and bar state, sets up the two
 * regions and offers unfinished copies left by an earlier run. Each menu command is connected to a
 * handler through On, which schedules an idle update after it. The window's idle signal brings
 * every action's enabled and checked state in line with the active pane, the settings and whether
 * a copy runs. Drops and F5 copies either run in the foreground, marking the window busy through
 * the copy host, or go to the queue, whose finished items are reported in the status bar.
 */
#include "app/CSkerryApp.h"

#include "app/CAboutBox.h"
#include "app/CMainFrame.h"
#include "app/CommandLine.h"
#include "app/ProgramIcon.h"
#include "app/CSplashWindow.h"
#include "app/WaitWatch.h"
#include "net/CSessionStatusDialog.h"
#include "net/CStatusSession.h"
#include "core/address/Location.h"
#include "net/RegionConnection.h"
#include "net/StatusLog.h"
#include "platform/remote/RemoteConnection.h"
#include "panes/DropRules.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"
#include "panes/WaitCursor.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/Paths.h"
#include "settings/CSheet.h"
#include "settings/Ftpcontype.h"
#include "settings/Preference.h"
#include "settings/TransferType.h"
#include "transfer/RecursiveCopy.h"
#include "transfer/TransferQueue.h"
#include "transfer/KeptCopies.h"
#include "panes/DisplayText.h"
#include "core/transfer/ParallelCopy.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Commands.h"
#include "resources/Strings.h"

#include <QAction>
#include <filesystem>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWhatsThis>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

CSkerryApp::CSkerryApp(const QStringList& arguments, const SettingsLocation& location)
    : m_arguments(arguments), m_store(location.valueStoreFile)
{
    // The first argument is the program's path and is skipped.
    for (const QString& argument : arguments.mid(1)) {
        // Any argument containing :// is an address to open at start. With several, the last one
        // wins; with any, no splash shows.
        if (argument.contains(QLatin1String("://"))) {
            // Started to open an address (a link, the desktop's handler for ftp://): at once.
            m_address = argument.toStdString();
            splashEnabled = false;
            continue;
        }
        QString name = argument;
        // Leading dashes and slashes are stripped, so -Embedding, --embedding and /Automation all
        // match, compared without regard to case.
        while (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        if (name.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0)
            splashEnabled = false;
    }
    // Settings point at this object's value store and keyring, so those members serve every use of
    // settings.
    settings.store = &m_store;
    settings.profileFile = location.profileFile;
    settings.vault = &m_keyring;
    // The list sits beside the profile: a profile at /a/b/profile gives /a/b/unfinished-copies.
    m_keptCopies = (std::filesystem::path(location.profileFile).parent_path() / "unfinished-copies").string();
}

CSkerryApp::~CSkerryApp()
{
    // The copies in the background end first: their news would reach panes that are gone.
    m_transfers.reset();
    StatusLog::Instance().closing = true;
    // Each live connection is closed before its object is destroyed; the sessions go after the
    // connections.
    for (auto& connection : links.connections) {
        if (connection)
            connection->Close();
        connection.reset();
    }
    for (auto& session : links.sessions)
        session.reset();
    RemoteConnection::SetDefaultWaitHook(nullptr);  // it would reach the window's watch, now gone
}

bool CSkerryApp::InitInstance()
{
    // The names used to build settings keys come from the executable's name, before anything reads
    // settings.
    settings.keyPath.exeName = ExecutableName();
    settings.keyPath.ReadNames();
    // Every window's icon, and the name of the desktop entry the windows belong to.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(TIDEWELL_APP_ID));
    m_frame = std::make_unique<CMainFrame>(settings);
    RestoreWindowState();  // before it shows: no jump from one size to the other
    StatusLog::Instance().closing = false;
    // Status text goes straight to the window's message pane. The lambda holds the raw frame
    // pointer, which ExitInstance clears before the frame is destroyed.
    StatusLog::Instance().SetStatusBar([frame = m_frame.get()](const QString& text) {
        frame->messagePane()->setText(text);
        frame->messagePane()->repaint();  // now: the event loop is not running during a network call
    });
    // The window keeps painting while the network is waited for; what the user does waits
    // until the answer is in, and a long wait offers Cancel (a copy has its own).
    m_waits = std::make_unique<WaitWatch>(*m_frame);
    // Remote connections and both trees call Breathe while they wait. ExitInstance and the
    // destructor clear the hook before the watch is gone.
    RemoteConnection::SetDefaultWaitHook([waits = m_waits.get()] { return waits->Breathe(); });
    for (int region : {0, 1})
        m_frame->Tree(region)->setBreather([waits = m_waits.get()] { return waits->Breathe(); });
    m_transfers = std::make_unique<TransferQueue>(std::array{m_frame->Tree(0), m_frame->Tree(1)}, m_frame.get());
    m_frame->AddTransferQueue(m_transfers->pane());
    connect(m_transfers.get(), &TransferQueue::itemEnded, this, &CSkerryApp::OnCopyEnded);
    // With unfinished queue items, closing asks first. Yes keeps the items for a later run and
    // cancels them; No keeps the window open.
    m_frame->SetCloseCheck([this] {
        if (m_transfers->queue().Unfinished() == 0)
            return true;
        if (!AskYesNo(kUnfinishedCopiesQuit))
            return false;
        m_transfers->KeepAndCancel();
        return true;
    });
    for (int region : {0, 1})
        m_frame->Tree(region)->setInUse([this, region](const std::string& path) { return m_transfers->InUse(region, path); });
    ConnectCommands();
    m_frame->show();
    // After the window, and belonging to it: above it, and gone with it.
    if (splashEnabled)
        CSplashWindow::ShowSplash(VersionLine(RegistryKeyPath{}), m_frame.get());
    // The upper list is made active after show, so it really takes the focus.
    m_frame->SetActiveView(m_frame->List(0));

    RestoreBarState();
    MessageBox(settings.LoadSettings());
    // This may open dialogs, and may find that the window was already closed.
    SetUpRegions();
    // One running copy of the program owns the unfinished copies: another must neither offer
    // them (they may be running there) nor write over the list.
    m_keptLock = std::make_unique<FileLock>(m_keptCopies, 0);
    // Only the instance holding the lock offers the kept copies and hands the queue the file to
    // keep its unfinished copies in.
    if (m_keptLock->locked()) {
        OfferKeptCopies();
        m_transfers->KeepIn(m_keptCopies);
    }
    // One explicit update, so the commands are right before any event arrives.
    UpdateCommandUI();
    return true;
}

// Fills in what a copy end needs to be reached. A local end (no login) needs nothing. An end
// matching an open connection's server account takes that connection's login and timeouts.
// Otherwise the first profile reaching the same account supplies the login once its password is
// ensured. False means that no profile matches or no password was given.
bool CSkerryApp::ReachEnd(CopyEnd& end)
{
    if (!end.login)
        return true;
    for (const std::unique_ptr<RemoteConnection>& connection : links.connections) {
        if (connection && SameServerAccount(connection->login(), *end.login)) {
            end.login = connection->login();
            end.timeouts = connection->timeouts();
            return true;
        }
    }
    std::string found;
    settings.profiles.ForEach([&](const std::string& name, const PROFILE& profile) {
        RemoteLogin reaches;
        reaches.protocol = profile.protocol();
        reaches.host = profile.host;
        // A profile that uses the default port compares as port 0.
        reaches.port = profile.useDefaultPort != 0 ? 0 : profile.port;
        reaches.user = profile.user;
        // found keeps the first matching profile; later matches are passed over.
        if (found.empty() && SameServerAccount(reaches, *end.login))
            found = name;
    });
    // The profile's own session password: typed once for every copy that reaches it.
    PROFILE* profile = found.empty() ? nullptr : settings.profiles.Lookup(found);
    if (profile == nullptr || !EnsurePassword(*profile, settings.vault))
        return false;
    // The vault is passed only for profiles that save their password.
    end.login = LoginOf(*profile, links.trust, profile->savePassword != 0 ? settings.vault : nullptr);
    end.timeouts = CStatusSession::defaultTimeouts;
    return true;
}

void CSkerryApp::OfferKeptCopies()
{
    std::vector<CopyOrder> kept = TakeKeptCopies(m_keptCopies);
    // An empty list or a No ends the offer here.
    if (kept.empty() || !AskYesNo(kKeptCopiesOffer))
        return;
    std::string unreachable;
    bool queued = false;
    for (CopyOrder& order : kept) {
        // An order with either end unreachable is skipped and listed as, for example, "\nhost:/src
        // → /dst"; a local end has no host prefix.
        if (!ReachEnd(order.source) || !ReachEnd(order.target)) {
            unreachable += "\n" + (order.source.login ? order.source.login->host + ":" : std::string()) + order.from + " \u2192 " +
                           (order.target.login ? order.target.login->host + ":" : std::string()) + order.into;
            continue;
        }
        // Each order takes the engine settings in force now.
        order.settings = EngineSettings(settings);
        m_transfers->Add(std::move(order));
        queued = true;
    }
    // The queue shows only if at least one order was added. All unreachable orders are reported
    // together in one message.
    if (queued)
        m_frame->ShowTransferQueue();
    if (!unreachable.empty())
        MessageBox(kKeptCopiesUnreachable + unreachable);
}

// The status-bar callback and the wait hook point into the window and the watch, so they are
// cleared before those are destroyed; settings are saved last.
int CSkerryApp::ExitInstance(int exitCode)
{
    StatusLog::Instance().SetStatusBar(nullptr);
    RemoteConnection::SetDefaultWaitHook(nullptr);
    m_waits.reset();
    m_frame.reset();
    MessageBox(settings.SaveSettings());
    return exitCode;
}

std::string CSkerryApp::FrameworkKey() const { return settings.keyPath.BuildPath("MFC Setting", ""); }

void CSkerryApp::SaveBarState()
{
    const QByteArray state = m_frame->BarState();
    // Stored as binary and flushed at once, so the state survives an exit that skips the usual
    // saving.
    m_store.SetValue(FrameworkKey(), StoredValue{"CtrlBar", RegBinary, state.toStdString()});
    m_store.Flush();
}

void CSkerryApp::RestoreBarState()
{
    StoredValue saved;
    // A missing value leaves the defaults; bytes that RestoreBarState does not know are ignored.
    if (m_store.QueryValue(FrameworkKey(), "CtrlBar", saved))
        m_frame->RestoreBarState(QByteArray::fromStdString(saved.data));
}

void CSkerryApp::SaveWindowState()
{
    const QByteArray state = m_frame->WindowState();
    m_store.SetValue(FrameworkKey(), StoredValue{"Window", RegBinary, state.toStdString()});
    m_store.Flush();  // with the places each selection kept
}

void CSkerryApp::RestoreWindowState()
{
    StoredValue saved;
    if (m_store.QueryValue(FrameworkKey(), "Window", saved))
        m_frame->RestoreWindowState(QByteArray::fromStdString(saved.data));
}

void CSkerryApp::RememberPlace(int region)
{
    const CBrowserView* tree = m_frame->Tree(region);
    const std::string path = tree->SelectedPath();
    // An empty selection, or a remote tree with no profile, has no place to remember.
    if (path.empty() || (!tree->IsLocal() && tree->profileName().empty()))
        return;
    // Local places are stored under an empty profile name.
    settings.RememberDirectory(tree->IsLocal() ? std::string() : tree->profileName(), path);
}

void CSkerryApp::SetUpRegions()
{
    // The user may have closed the window while the splash showed or a dialog ran.
    if (closedDuringStart())
        return;
    // Local-remote: the upper region is this machine and the lower one remote. Remote-remote: both
    // regions connect.
    if (settings.connectionType == LocalRemote) {
        CBrowserView* upper = m_frame->Tree(0);
        // Where the user was last, else at home; as deep as still exists. Read before the new
        // tree's root is selected and remembered in its place.
        const std::string last = settings.LastDirectory("");
        // A remote upper region of the other arrangement is closed; its profile keeps its place.
        upper->setProfileName(std::string());
        upper->setTitle(kLocalMachine);
        upper->BuildRoot(nullptr);
        // A connection left in region 0 by the remote-remote arrangement is closed, along with its
        // root listing.
        if (links.connections[0]) {
            links.connections[0]->Close();
            links.connections[0].reset();
            links.rootListings[0].reset();
        }
        upper->OpenPath(last.empty() ? HomeDirectory() : last, true);
        m_frame->ShowPlaces();
        // The Connect dialog waits until the splash has gone.
        WaitForSplash();
        if (closedDuringStart())
            return;  // no Connect dialog without a window
        currentRegion = 1;
        // A start address opens in the lower, remote region; without one the Connect dialog is
        // shown.
        if (!OpenStartAddress(1))
            ConnectAndShow();
    } else if (settings.connectionType == RemoteRemote) {
        WaitForSplash();
        // In remote-remote a start address goes to the upper region and replaces both dialogs.
        if (closedDuringStart() || OpenStartAddress(0))
            return;
        // Whatever the first dialog does, the second offers the other region.
        ConnectAndShow();
        // currentRegion flips, so whichever region the first dialog served, the second dialog
        // serves the other.
        currentRegion = 1 - currentRegion;
        ConnectAndShow();
    }
}

// True whenever a start address was given, whatever became of it, so the caller skips its Connect
// dialog; false only when there was none.
bool CSkerryApp::OpenStartAddress(int region)
{
    if (m_address.empty())
        return false;
    const std::string text = std::exchange(m_address, std::string());  // once, at the first start only
    std::string error;
    const std::optional<Location> address = ParseLocation(text, error);
    if (!address) {
        MessageBox(error);
        return true;
    }
    // Local file addresses are refused with a message.
    if (!address->remote) {
        MessageBox("The address " + Shown(text) + " cannot be opened: Tidewell opens ftp://, ftpes://, ftps:// and sftp:// addresses.");
        return true;
    }
    currentRegion = region;
    std::string start;
    if (!ConnectAddress(Regions(), region, *address, start))
        return true;  // the user was told why
    ShowRemoteRegion(Regions(), region);
    // A path is taken from the server's root, as typed into the path bar.
    if (start != "/")
        m_frame->Tree(region)->OpenPath(start, false);
    m_frame->ShowPlaces();
    return true;
}

// False before the frame exists; afterwards a hidden frame means that the user closed it.
bool CSkerryApp::closedDuringStart() const { return m_frame && !m_frame->isVisible(); }

void CSkerryApp::WaitForSplash()
{
    // Runs the event loop, blocking until events come, until the splash has closed.
    while (CSplashWindow::Current() != nullptr)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// After the handler runs, an idle update is scheduled, so the command's effect shows in the
// enabled states.
void CSkerryApp::On(Command id, void (CSkerryApp::*handler)())
{
    connect(m_frame->action(id), &QAction::triggered, this, [this, handler] {
        (this->*handler)();
        m_frame->ScheduleIdle();
    });
}

void CSkerryApp::ConnectCommands()
{
    connect(m_frame.get(), &CMainFrame::idle, this, &CSkerryApp::UpdateCommandUI);
    // Both saves run on closing, window state first, and each flushes the store.
    connect(m_frame.get(), &CMainFrame::closing, this, &CSkerryApp::SaveWindowState);
    connect(m_frame.get(), &CMainFrame::closing, this, &CSkerryApp::SaveBarState);
    for (int region : {0, 1})
        connect(m_frame->Tree(region), &QTreeWidget::itemSelectionChanged, this, [this, region] { RememberPlace(region); });
    connect(m_frame.get(), &CMainFrame::closing, this, [] { CSplashWindow::HideSplash(); });
    // The bars' state is kept as soon as it changes, not only at a clean exit.
    connect(m_frame->action(Command::ViewToolbar), &QAction::triggered, this, &CSkerryApp::SaveBarState);
    connect(m_frame->action(Command::ViewStatusBar), &QAction::triggered, this, &CSkerryApp::SaveBarState);
    m_frame->SetDragState(&dragState);
    connect(m_frame.get(), &CMainFrame::copyRequested, this, &CSkerryApp::RunDrop);
    // Stops a foreground copy, if there is one, and any network wait; the window then closes when
    // SetBusy(false) runs.
    connect(m_frame.get(), &CMainFrame::closeWhileBusy, this, [this] {
        if (m_copy != nullptr)
            m_copy->Cancel();
        m_waits->Cancel();
    });
    On(Command::Option, &CSkerryApp::OnOption);
    On(Command::Connect, &CSkerryApp::OnConnect);
    On(Command::SessionStatus, &CSkerryApp::OnSessionStatus);
    On(Command::NewFolder, &CSkerryApp::OnNewFolder);
    On(Command::Delete, &CSkerryApp::OnDelete);
    On(Command::CopyToOtherRegion, &CSkerryApp::OnCopyToOtherRegion);
    On(Command::Rename, &CSkerryApp::OnRename);
    On(Command::About, &CSkerryApp::OnAbout);
    On(Command::HelpTopics, &CSkerryApp::OnHelpTopics);
    On(Command::ContextHelp, &CSkerryApp::OnContextHelp);
    On(Command::RefreshFolder, &CSkerryApp::OnRefreshFolder);
    On(Command::RefreshAll, &CSkerryApp::OnRefreshAll);
    On(Command::ExpandAllSubDirs, &CSkerryApp::OnExpandAllSubDirs);
    connect(m_frame->action(Command::ArrangeByName), &QAction::triggered, this, [this] { OnArrange(SortedBy::Name); });
    connect(m_frame->action(Command::ArrangeByDate), &QAction::triggered, this, [this] { OnArrange(SortedBy::Date); });
    connect(m_frame->action(Command::ArrangeByType), &QAction::triggered, this, [this] { OnArrange(SortedBy::Type); });
    connect(m_frame->action(Command::ArrangeBySize), &QAction::triggered, this, [this] { OnArrange(SortedBy::Size); });
    for (int region : {0, 1}) {
        // Queued, so the sort runs after the header click is done; turnRound true lets a repeated
        // click on the current column reverse the order.
        connect(m_frame->List(region), &FileView::orderClicked, this, [this](SortedBy sortedBy) { OnArrange(sortedBy, true); },
                Qt::QueuedConnection);
        connect(m_frame->Tree(region), &CBrowserView::listingIncomplete, this, [](const QString& text) {
            StatusLog::Instance().AppendLine(text, LogKind::Error);
            StatusLog::Instance().ShowInStatusBar(text);
        });
    }
}

// qobject_cast gives null for a pane of the other kind, so at most one of ActiveTree and
// ActiveList is non-null.
CBrowserView* CSkerryApp::ActiveTree() const { return qobject_cast<CBrowserView*>(m_frame->activeView()); }

FileView* CSkerryApp::ActiveList() const { return qobject_cast<FileView*>(m_frame->activeView()); }

void CSkerryApp::Enable(Command id, bool enabled) { m_frame->action(id)->setEnabled(enabled); }

void CSkerryApp::Check(Command id, bool checked) { m_frame->action(id)->setChecked(checked); }

void CSkerryApp::UpdateCommandUI()
{
    // The idle signal may arrive when there is no frame.
    if (!m_frame)
        return;
    m_frame->ShowPlaces();
    const CBrowserView* tree = ActiveTree();
    const FileView* list = ActiveList();
    const DirItem* selected = tree != nullptr ? tree->SelectedItem() : nullptr;
    const std::size_t rows = list != nullptr ? list->SelectedRows().size() : 0;
    // False when nothing is selected.
    const bool notRoot = selected != nullptr && selected != tree->rootItem();
    // On the local machine the root cannot be refreshed or receive a folder; a remote root
    // (the host's root directory) can.
    const bool treeDirectory =
        tree != nullptr && tree->populated() && selected != nullptr && (tree->connection() != nullptr || notRoot);

    Enable(Command::NewFolder, treeDirectory);
    Enable(Command::RefreshFolder, treeDirectory);
    Enable(Command::ExpandAllSubDirs, treeDirectory);
    Enable(Command::RefreshAll, tree != nullptr && tree->populated());
    // With a list active, Delete needs at least one selected row and Rename exactly one; with a
    // tree active, any selected directory except the root. With neither, notRoot is false and both
    // are off.
    Enable(Command::Delete, list != nullptr ? rows >= 1 : notRoot);
    Enable(Command::Rename, list != nullptr ? rows == 1 : notRoot);
    // On whenever a keyboard copy from the active pane would not be refused.
    Enable(Command::CopyToOtherRegion, KeyboardCopyNow().action != DropAction::Refuse);
    for (Command id : {Command::Connect, Command::Option, Command::SessionStatus, Command::About, Command::HelpTopics,
                       Command::ContextHelp, Command::ArrangeByName, Command::ArrangeByDate, Command::ArrangeByType,
                       Command::ArrangeBySize, Command::Exit, Command::ViewToolbar, Command::ViewStatusBar})
        Enable(id, true);

    Check(Command::ArrangeByName, settings.sortedBy == SortedBy::Name);
    Check(Command::ArrangeByDate, settings.sortedBy == SortedBy::Date);
    Check(Command::ArrangeByType, settings.sortedBy == SortedBy::Type);
    Check(Command::ArrangeBySize, settings.sortedBy == SortedBy::Size);
    Check(Command::ViewToolbar, !m_frame->toolBar()->isHidden());
    Check(Command::ViewStatusBar, !m_frame->statusBar()->isHidden());

    // Nothing may disturb a running copy: no command until it ends.
    if (m_frame->busy()) {
        for (const CommandInfo& info : CommandTable())
            Enable(info.id, false);
    }
}

void CSkerryApp::OnRefreshFolder()
{
    WaitCursor wait;
    if (CBrowserView* tree = ActiveTree())
        tree->RefreshFolder();
}

void CSkerryApp::OnRefreshAll()
{
    WaitCursor wait;
    if (CBrowserView* tree = ActiveTree())
        tree->RefreshAll();
}

void CSkerryApp::OnExpandAllSubDirs()
{
    // Asked first because expanding every subdirectory can take long.
    if (!AskYesNo(kLengthyProcess))
        return;
    WaitCursor wait;
    if (CBrowserView* tree = ActiveTree())
        tree->ExpandAllSubDirs();
}

CopyHost CSkerryApp::copyHost()
{
    CopyHost host(m_frame.get());
    // Called with the copy when it starts and with null when it ends; m_copy and the busy state
    // follow it.
    host.running = [this](ParallelCopy* copy, CopyProgressDialog*) {
        m_copy = copy;
        m_frame->SetBusy(copy != nullptr);
    };
    host.trust = &links.trust;
    return host;
}

void CSkerryApp::RunDrop()
{
    CBrowserView* target = dragState.dropTree;
    // Without a drop target, or while a foreground copy runs, the drop is ignored.
    if (target == nullptr || m_copy != nullptr)
        return;
    // A copy in the foreground never runs beside the queue's: it waits its turn there.
    if (!settings.copyInDialog || m_transfers->queue().Unfinished() > 0) {
        // Also taken when the settings send copies to the background.
        QueueDrop();
        m_frame->ScheduleIdle();
        return;
    }
    // A region whose connection was lost connects again first.
    CBrowserView* source = qobject_cast<CBrowserView*>(dragState.source.data());
    // A drag from a list acts for that list's tree.
    if (const auto* list = qobject_cast<const FileView*>(dragState.source.data()))
        source = list->treeView();
    for (CBrowserView* tree : {source, target}) {
        // Only remote trees reconnect; a failed reconnect drops the copy.
        if (tree != nullptr && tree->connection() != nullptr && !tree->ReachMachine())
            return;  // the reconnect told the user why
    }
    // Any other action only schedules the update.
    if (dragState.action == DropAction::CopyFiles)
        CopyFiles(*target, dragState, settings, copyHost());
    else if (dragState.action == DropAction::CopyDirectory)
        CopyDirectoryTree(*target, dragState, settings, copyHost());
    m_frame->ScheduleIdle();
}

namespace {

// The end of a copy that tree's region is: its connection's login, or this machine.
CopyEnd EndOf(const CBrowserView& tree)
{
    // A local tree gives an end without a login.
    CopyEnd end;
    if (const RemoteConnection* connection = tree.connection()) {
        end.login = connection->login();
        end.timeouts = connection->timeouts();
    }
    return end;
}

} // namespace

void CSkerryApp::QueueDrop()
{
    CBrowserView* target = dragState.dropTree;
    CBrowserView* source = qobject_cast<CBrowserView*>(dragState.source.data());
    if (const auto* list = qobject_cast<const FileView*>(dragState.source.data()))
        source = list->treeView();
    DirItem* sourceItem = DirItem::From(dragState.sourceItem);
    DirItem* targetItem = DirItem::From(dragState.dropTarget);
    const bool tree = dragState.action == DropAction::CopyDirectory;
    // An incomplete drag record, an action other than the two copies, or a file copy without names
    // is dropped without a word.
    if (target == nullptr || source == nullptr || sourceItem == nullptr || targetItem == nullptr ||
        (!tree && dragState.action != DropAction::CopyFiles) || (!tree && dragState.fileNames.empty()))
        return;
    // Without a connection a remote path would name a place on the local disk.
    if (!RegionHasMachine(*source) || !RegionHasMachine(*target))
        return Prompt().Beep();
    CopyOrder order;
    order.source = EndOf(*source);
    order.target = EndOf(*target);
    order.tree = tree;
    order.from = source->ItemPath(sourceItem);
    // Names are kept only for a file copy; a tree copy takes the source directory itself.
    if (!tree)
        order.names = dragState.fileNames;
    order.into = target->ItemPath(targetItem);
    order.sourceRegion = source->regionIndex();
    order.targetRegion = target->regionIndex();
    order.settings = EngineSettings(settings);
    m_transfers->Add(std::move(order));
    m_frame->ShowTransferQueue();
}

void CSkerryApp::OnCopyEnded(const QueueItem& item)
{
    QString text;
    switch (item.state) {
    case QueueItem::State::Done:
        text = QStringLiteral("Copied ") + DisplayText(item.source) + QStringLiteral(" to ") + DisplayText(item.target);
        break;
    case QueueItem::State::Cancelled:
        text = QStringLiteral("Cancelled: ") + DisplayText(item.source) +
               (item.outcome.empty() ? QString() : QStringLiteral(" \u2014 ") + DisplayText(item.outcome.substr(0, item.outcome.find('\n'))));
        break;
    // Any end other than done or cancelled lands here.
    default:
        // What it left out stays with its row; the queue shows itself for the user to read it.
        text = QStringLiteral("Not everything was copied: ") + DisplayText(item.source) + QStringLiteral(" (see the transfer queue)");
        StatusLog::Instance().AppendLine(DisplayText(item.outcome), LogKind::Error);
        m_frame->ShowTransferQueue();
        break;
    }
    StatusLog::Instance().ShowInStatusBar(text);
}

DragState CSkerryApp::KeyboardCopyNow() const
{
    QWidget* pane = m_frame->activeView();
    int region = 0;
    if (const auto* list = qobject_cast<const FileView*>(pane))
        region = list->paneId() - 2;
    else if (const auto* tree = qobject_cast<const CBrowserView*>(pane))
        region = tree->regionIndex();
    else
        return DragState{};
    // The target is always the other region's tree.
    CBrowserView* other = m_frame->Tree(1 - region);
    return other != nullptr ? KeyboardCopy(pane, *other) : DragState{};
}

void CSkerryApp::OnCopyToOtherRegion()
{
    if (m_copy != nullptr)
        return;
    DragState copy = KeyboardCopyNow();
    if (copy.action == DropAction::Refuse)
        return Prompt().Beep();
    // The keyboard copy takes the same path as a mouse drop; afterwards the record is cleared so
    // no later drop sees it.
    dragState = copy;
    RunDrop();
    dragState.Reset();
}

void CSkerryApp::OnNewFolder()
{
    WaitCursor wait;
    if (CBrowserView* tree = ActiveTree())
        tree->NewFolder();
}

void CSkerryApp::OnDelete()
{
    WaitCursor wait;
    if (FileView* list = ActiveList())
        list->DeleteFiles();
    else if (CBrowserView* tree = ActiveTree())
        tree->DeleteDirectory();
}

void CSkerryApp::OnRename()
{
    WaitCursor wait;
    if (FileView* list = ActiveList())
        list->StartRename();
    else if (CBrowserView* tree = ActiveTree())
        tree->StartRename();
}

void CSkerryApp::OnAbout()
{
    CAboutBox box(settings.keyPath, m_frame.get());
    box.DoModal();
}

namespace {

// Whether the desktop has a program for web pages: $BROWSER, the default for HTML that
// xdg-mime names, or one of the browsers xdg-open falls back to.
bool HasWebBrowser()
{
    // A non-empty BROWSER variable is enough on its own.
    if (const char* browser = std::getenv("BROWSER"); browser != nullptr && *browser != '\0')
        return true;
    // Without xdg-open the page could not be handed to the desktop at all.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // Waits at most 2 seconds; a timeout or an empty answer falls through to the list of known
    // browser programs.
    if (query.waitForFinished(2000) && !query.readAllStandardOutput().trimmed().isEmpty())
        return true;
    for (const char* fallback : {"x-www-browser", "www-browser", "firefox", "chromium", "google-chrome", "epiphany", "konqueror",
                                 "falkon", "links2", "elinks", "links", "lynx", "w3m"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(fallback)).isEmpty())
            return true;
    }
    return false;
}

} // namespace

void CSkerryApp::OnHelpTopics()
{
    // Beside the program in a build, in the documentation directory once installed.
    const std::string program = QCoreApplication::applicationDirPath().toStdString();
    // Empty when neither place has the guide. The message then names the first two places
    // GuidePlaces gives.
    const std::string guide = FindGuide(program);
    if (guide.empty()) {
        const std::vector<std::string> places = GuidePlaces(program);
        return MessageBox("The help guide is missing: neither " + places[0] + " nor " + places[1] + " was found.");
    }
    StatusLog::Instance().ShowInStatusBar(QString::fromStdString("Opening the guide, " + guide + ", in the web browser."));
    // xdg-open starts happily without a browser to hand the page to, and then nothing shows.
    if (!HasWebBrowser() || !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(guide))))
        MessageBox("The help guide could not be opened: no program to show web pages was found. It is the file " + guide +
                   "; open it in any web browser.");
}

// The next click on a widget shows its What's This text, such as the text the main window gives
// each pane.
void CSkerryApp::OnContextHelp() { QWhatsThis::enterWhatsThisMode(); }

void CSkerryApp::OnArrange(SortedBy sortedBy, bool turnRound)
{
    WaitCursor wait;
    // Another order starts ascending; the order in force, asked for again, sorts again as it
    // is, or turns round when its column was clicked.
    settings.sortDescending = sortedBy == settings.sortedBy && (settings.sortDescending != turnRound);
    settings.sortedBy = sortedBy;
    m_frame->List(0)->SortList();
    m_frame->List(1)->SortList();
    settings.MarkSettingsModified();  // also when the order did not change
    settings.SaveValues();            // only what differs is written
}

void CSkerryApp::OnConnect() { ConnectAndShow(); }

// A fresh context each call, from the settings, the links, both trees and the window.
RegionContext CSkerryApp::Regions() { return RegionContext{settings, links, {m_frame->Tree(0), m_frame->Tree(1)}, m_frame.get()}; }

void CSkerryApp::ConnectAndShow()
{
    // In local-remote the remote region shown is always 1; in remote-remote it is the region just
    // connected.
    if (ConnectRegion(Regions(), currentRegion))
        ShowRemoteRegion(Regions(), settings.connectionType == LocalRemote ? 1 : currentRegion);
}

void CSkerryApp::OnSessionStatus()
{
    CSessionStatusDialog dialog(m_frame.get());
    dialog.DoModal();
}

void CSkerryApp::OnOption()
{
    CSheet sheet(QStringLiteral("Option Setting"), m_frame.get());
    auto* transfer = new TransferType;
    transfer->choice = settings.transferType;
    auto* preference = new Preference;
    preference->email = settings.email;
    preference->confirmDelete = settings.confirmDelete;
    preference->directServerCopy = settings.directServerCopy;
    preference->transfersAtOnce = settings.transfersAtOnce;
    preference->copyInDialog = settings.copyInDialog;
    auto* connection = new Ftpcontype;
    connection->choice = settings.connectionType;
    // Pages in order: connection type, transfer type, preferences; the page last left open is
    // shown again.
    sheet.AddPage(connection);
    sheet.AddPage(transfer);
    sheet.AddPage(preference);
    sheet.SetActivePage(lastOptionPage);
    // Cancel leaves the settings and the remembered page unchanged.
    if (sheet.DoModal() != QDialog::Accepted)
        return;
    lastOptionPage = sheet.activePage();
    settings.MarkSettingsModified();
    settings.email = preference->email;
    settings.confirmDelete = preference->confirmDelete;
    settings.directServerCopy = preference->directServerCopy;
    settings.transfersAtOnce = preference->transfersAtOnce;
    settings.copyInDialog = preference->copyInDialog;
    settings.transferType = transfer->choice;
    // Compared before the assignment; only a change of arrangement sets the regions up again.
    const bool newConnectionType = connection->choice != settings.connectionType;
    settings.connectionType = connection->choice;
    settings.SaveValues();
    if (newConnectionType)
        SetUpRegions();
}
