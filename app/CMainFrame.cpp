/*
 * Builds the main window and keeps its panes and commands in step. The constructor makes the two
 * region rows of path bar, tree and list, then the actions from the command table, which the
 * menus, toolbar and context menu share, then the status bar with its lock-key indicators. Focus
 * changes, F6 and selections set the active pane and schedule a zero-interval single-shot timer
 * whose timeout emits idle, so command states are refreshed once per pass through the event loop
 * however many changes arrive. Window and bar layout go out and come back as versioned byte
 * streams. SetBusy and closeEvent hold the window open while a copy runs.
 */
#include "app/CMainFrame.h"

#include "panes/ActivePaneMark.h"
#include "panes/CBrowserView.h"
#include "panes/DragState.h"
#include "panes/FileView.h"
#include "panes/PathBar.h"
#include "platform/keyboard/LockKeys.h"
#include "app/DisplayLockKeys.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QDataStream>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QDockWidget>
#include <QStatusBar>
#include <QToolBar>

CMainFrame::CMainFrame(const AppSettings& settings)
{
    resize(960, 680);
    // Restarting a pending zero-interval single-shot timer only starts it again, so many
    // ScheduleIdle calls in one pass give a single idle signal.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, &CMainFrame::idle);

    CreateClient(settings);
    // action() uses map::at, which throws for an id it does not hold, so the actions must exist
    // before the menu, toolbar and context-menu builders below look them up.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateContextMenu();

    // Any focus change in the application is checked against the four panes; focus moving anywhere
    // else leaves the active pane as it was.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
    auto* nextPane = new QShortcut(QKeySequence(Qt::Key_F6), this);
    // F6 steps forward through upper tree, upper list, lower tree, lower list, wrapping round;
    // Shift+F6 steps back.
    connect(nextPane, &QShortcut::activated, this, [this] { MovePaneFocus(+1); });
    auto* previousPane = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previousPane, &QShortcut::activated, this, [this] { MovePaneFocus(-1); });
    // Ctrl+L, as in browsers and file managers: the active region's path, ready to be typed over.
    auto* typePath = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(typePath, &QShortcut::activated, this, [this] {
        // Either lower pane means region 1; anything else, a null active pane included, means
        // region 0.
        const int region = m_activeView == Tree(1) || m_activeView == List(1) ? 1 : 0;
        // A disabled path bar takes no focus, so the key does nothing then.
        if (PathBar(region)->isEnabled()) {
            PathBar(region)->setFocus(Qt::ShortcutFocusReason);
            PathBar(region)->selectAll();
        }
    });
    // Title and path bars start in step with the regions before any selection change calls this.
    ShowPlaces();
    // Installed on the whole application, so lock-key releases are seen whichever widget has the
    // focus; the destructor removes it first.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    // The panes die in the base destructor; nothing they or the application send on the
    // way may reach this half-destroyed window.
    qApp->removeEventFilter(this);
    // Cuts every connection from the application object to this window, the focusChanged lambda
    // included.
    disconnect(qApp, nullptr, this, nullptr);
    for (QWidget* pane : Panes())
        pane->disconnect(this);
}

void CMainFrame::CreateClient(const AppSettings& settings)
{
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Regions"));
    // Children cannot collapse to zero, so both regions always stay visible.
    m_splitter->setChildrenCollapsible(false);
    // The local file system's directories, for the path bars to complete.
    auto* folders = new QFileSystemModel(this);
    // Only directories, hidden ones included, since the path bars complete directory paths.
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders->setRootPath(QString());
    // Each region gets one horizontal row: a column holding the path bar over the tree, then the
    // file list. Both path bars share the one directory model.
    for (int region = 0; region < 2; ++region) {
        auto* row = new QSplitter(Qt::Horizontal, m_splitter);
        row->setChildrenCollapsible(false);
        auto* treeColumn = new QWidget(row);
        auto* tree = new CBrowserView(treeColumn);
        // The leading :: names the class; inside CMainFrame a plain PathBar would be the member
        // function of that name.
        auto* pathBar = new ::PathBar(tree, folders, treeColumn);
        auto* treeLayout = new QVBoxLayout(treeColumn);
        treeLayout->setContentsMargins(0, 0, 0, 0);
        treeLayout->setSpacing(2);
        treeLayout->addWidget(pathBar);
        // Stretch 1 gives the tree all the height the path bar does not need.
        treeLayout->addWidget(tree, 1);
        auto* list = new FileView(settings, row);
        m_pathBars[static_cast<std::size_t>(region)] = pathBar;
        // Opening a typed path makes that region's tree the active pane, which also gives it the
        // focus.
        connect(pathBar, &::PathBar::opened, this, [this, tree] { SetActiveView(tree); });
        tree->setTitle(region == 0 ? kLocalMachine : kRemoteHost);
        tree->setWhatsThis(QStringLiteral("The directories of this region's machine. Select one to see its files; drag one "
                                          "onto a directory of either tree to copy it there."));
        list->setWhatsThis(QStringLiteral("The files of the directory selected in the tree. Drag them onto a directory or "
                                          "onto the other region's list to copy them; click a header to sort."));
        // Tree and list are linked both ways. The list's pane id is region + 2 (2 upper, 3 lower);
        // KeyboardCopyNow turns it back into a region by subtracting 2.
        tree->setRegionIndex(region);
        tree->setListView(list);
        list->setTreeView(tree);
        list->setPaneId(region + 2);
        m_rows[static_cast<std::size_t>(region)] = row;
        m_trees[static_cast<std::size_t>(region)] = tree;
        m_lists[static_cast<std::size_t>(region)] = list;

        // A selection in either pane schedules an idle update; a tree selection also brings the
        // title and path bars up to date at once.
        connect(tree, &QTreeWidget::itemSelectionChanged, this, &CMainFrame::ScheduleIdle);
        connect(tree, &QTreeWidget::itemSelectionChanged, this, &CMainFrame::ShowPlaces);
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMainFrame::ScheduleIdle);
        connect(tree, &CBrowserView::contextMenuRequested, this, &CMainFrame::ShowContextMenu);
        connect(tree, &CBrowserView::copyRequested, this, &CMainFrame::copyRequested);
        connect(list, &FileView::copyRequested, this, &CMainFrame::copyRequested);
        connect(list, &FileView::contextMenuRequested, this, &CMainFrame::ShowContextMenu);
        // A header click reaches the command like a posted message: after the click is done.
        connect(list, &FileView::commandPosted, this, [this](Command id) { action(id)->trigger(); }, Qt::QueuedConnection);
    }
    // One column divider for both rows, as in a 2 x 2 grid.
    for (std::size_t i = 0; i < 2; ++i) {
        // Dragging one row's divider copies its sizes to the other row. setSizes emits no
        // splitterMoved, so the two connections do not feed each other.
        QSplitter* other = m_rows[1 - i];
        connect(m_rows[i], &QSplitter::splitterMoved, other, [row = m_rows[i], other] { other->setSizes(row->sizes()); });
    }
    // The dividers start in the middle until a kept window state says otherwise.
    for (QSplitter* row : m_rows)
        row->setSizes({width() / 2, width() / 2});
    // These are halves of the 960 x 680 set at the start: 480/480 per row and 340/340 for the
    // regions.
    m_splitter->setSizes({height() / 2, height() / 2});
    setCentralWidget(m_splitter);
    // The upper list starts active. The mark is created before MarkActivePane uses it.
    m_activeView = m_lists[0];
    m_activeMark = new ActivePaneMark;
    MarkActivePane();
}

void CMainFrame::ShowPlaces()
{
    QStringList remote;
    QStringList local;
    for (int region = 0; region < 2; ++region) {
        PathBar(region)->ShowPlace();
        (Tree(region)->IsLocal() ? local : remote) << Tree(region)->Describe();
    }
    // What is remote comes first: it tells one window from another.
    setWindowTitle((remote + local).join(QStringLiteral(" \u2014 ")) + QStringLiteral(" \u2014 ") + QString::fromUtf8(kAppTitle));
}

// m_activeView is a QPointer, so a deleted pane gives null here rather than a dangling pointer.
void CMainFrame::MarkActivePane() { m_activeMark->Mark(m_activeView.data()); }

void CMainFrame::CreateActions()
{
    // Each table entry becomes one action keyed by its id; an empty tool tip or icon string is
    // skipped. A repeated id would replace the earlier entry in the map.
    for (const CommandInfo& info : CommandTable()) {
        auto* act = new QAction(QString::fromUtf8(info.label), this);
        act->setStatusTip(QString::fromUtf8(info.prompt));
        if (*info.toolTip != '\0')
            act->setToolTip(QString::fromUtf8(info.toolTip));
        if (*info.icon != '\0')  // drawn as SVG: sharp at any scale
            act->setIcon(QIcon(QStringLiteral(":/icons/commands/%1.svg").arg(QLatin1String(info.icon))));
        m_actions[info.id] = act;
    }
    // The arrange checks are set by the application's idle update. The two View toggles start
    // checked because toolbar and status bar start shown.
    for (Command id : {Command::ArrangeByName, Command::ArrangeByDate, Command::ArrangeByType, Command::ArrangeBySize, Command::ViewToolbar,
                       Command::ViewStatusBar})
        action(id)->setCheckable(true);
    action(Command::ViewToolbar)->setChecked(true);
    action(Command::ViewStatusBar)->setChecked(true);
    action(Command::ContextHelp)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    action(Command::HelpTopics)->setShortcut(QKeySequence(Qt::Key_F1));
    // The keys file commanders have taught: F5 copies across, Delete deletes.
    action(Command::CopyToOtherRegion)->setShortcut(QKeySequence(Qt::Key_F5));
    // QKeySequence::Delete is the platform's standard delete key.
    action(Command::Delete)->setShortcut(QKeySequence(QKeySequence::Delete));

    connect(action(Command::Exit), &QAction::triggered, this, &QWidget::close);
    // triggered carries the new checked state, which shows or hides the bar directly.
    connect(action(Command::ViewToolbar), &QAction::triggered, this, [this](bool on) { m_toolBar->setVisible(on); });
    connect(action(Command::ViewStatusBar), &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
}

// Every menu, including submenus and the context menu, emits idle just before it shows. Its
// entries are then current even when no change scheduled an update.
QMenu* CMainFrame::AddMenu(QMenu* menu)
{
    // Command states are evaluated before any menu opens.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::idle);
    return menu;
}

void CMainFrame::CreateMenus()
{
    QMenu* file = AddMenu(menuBar()->addMenu(QStringLiteral("&File")));
    file->addAction(action(Command::CopyToOtherRegion));
    file->addAction(action(Command::NewFolder));
    file->addAction(action(Command::Delete));
    file->addAction(action(Command::Rename));
    file->addSeparator();
    file->addAction(action(Command::ExpandAllSubDirs));
    file->addSeparator();
    file->addAction(action(Command::RefreshFolder));
    file->addAction(action(Command::RefreshAll));
    file->addSeparator();
    file->addAction(action(Command::Exit));

    QMenu* server = AddMenu(menuBar()->addMenu(QStringLiteral("&Server")));
    server->addAction(action(Command::Connect));
    server->addAction(action(Command::Option));

    QMenu* view = AddMenu(menuBar()->addMenu(QStringLiteral("&View")));
    // Kept so that AddTransferQueue can later insert its toggle into this menu.
    m_viewMenu = view;
    view->addAction(action(Command::ViewToolbar));
    view->addAction(action(Command::ViewStatusBar));
    view->addSeparator();
    // The arrange submenu goes through AddMenu too, so it refreshes when it opens.
    QMenu* arrange = AddMenu(view->addMenu(QStringLiteral("&Arrange File")));
    arrange->addAction(action(Command::ArrangeByName));
    arrange->addAction(action(Command::ArrangeByDate));
    arrange->addAction(action(Command::ArrangeByType));
    arrange->addAction(action(Command::ArrangeBySize));
    view->addSeparator();
    view->addAction(action(Command::SessionStatus));

    QMenu* help = AddMenu(menuBar()->addMenu(QStringLiteral("&Help")));
    help->addAction(action(Command::HelpTopics));
    help->addSeparator();
    help->addAction(action(Command::About));
}

void CMainFrame::CreateToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Standard"));
    m_toolBar->setObjectName(QStringLiteral("StandardToolBar"));
    m_toolBar->setIconSize(QSize(24, 23));
    m_toolBar->addAction(action(Command::Connect));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(Command::CopyToOtherRegion));
    m_toolBar->addAction(action(Command::NewFolder));
    m_toolBar->addAction(action(Command::Delete));
    m_toolBar->addAction(action(Command::Rename));
    m_toolBar->addAction(action(Command::RefreshFolder));
    m_toolBar->addAction(action(Command::RefreshAll));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(Command::About));
    m_toolBar->addAction(action(Command::ContextHelp));
    // Hiding the toolbar by its own handle as well as by the menu schedules an update, so the View
    // toggle follows.
    connect(m_toolBar, &QToolBar::visibilityChanged, this, &CMainFrame::ScheduleIdle);
}

void CMainFrame::CreateStatusBar()
{
    m_messagePane = new QLabel(QString::fromUtf8(kIdleMessage));
    // Stretch 1 lets the message pane take all the width the permanent lock indicators on the
    // right leave over.
    statusBar()->addWidget(m_messagePane, 1);
    const char* names[] = {"CAP", "NUM", "SCRL"};
    // The indicators are CAP, NUM, SCRL in that order, matching the flag order in
    // UpdateLockIndicators. Each is as wide as "SCRL" plus 8 pixels, so it keeps its width while
    // blank.
    for (std::size_t i = 0; i < m_lockIndicators.size(); ++i) {
        auto* label = new QLabel;
        // The object name doubles as the text shown while the key is on.
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
        label->setFrameShape(QFrame::StyledPanel);
        statusBar()->addPermanentWidget(label);
        m_lockIndicators[i] = label;
    }
    UpdateLockIndicators();
}

void CMainFrame::CreateContextMenu()
{
    m_contextMenu = AddMenu(new QMenu(this));
    m_contextMenu->addAction(action(Command::CopyToOtherRegion));
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(action(Command::NewFolder));
    m_contextMenu->addAction(action(Command::Delete));
    m_contextMenu->addAction(action(Command::Rename));
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(action(Command::ExpandAllSubDirs));
    m_contextMenu->addSeparator();
    // The refresh commands under their context-menu labels: same command, same enabling.
    for (auto [id, label] : {std::pair{Command::RefreshFolder, kResynchFolder}, std::pair{Command::RefreshAll, kResynchAll}}) {
        QAction* command = action(id);
        QAction* alias = m_contextMenu->addAction(QString::fromUtf8(label));
        alias->setStatusTip(command->statusTip());
        connect(alias, &QAction::triggered, command, &QAction::trigger);
        connect(command, &QAction::changed, alias, [command, alias] { alias->setEnabled(command->isEnabled()); });
    }
}

void CMainFrame::SetDragState(DragState* drag)
{
    // One record for all four panes, so a drag started in one is seen by the pane it is dropped
    // on.
    for (int region = 0; region < 2; ++region) {
        Tree(region)->setDragState(drag);
        List(region)->setDragState(drag);
    }
}

QWidget* CMainFrame::GetPane(int row, int column) const
{
    // Either index outside 0..1 gives null.
    if (row < 0 || row > 1 || column < 0 || column > 1)
        return nullptr;
    return column == 0 ? static_cast<QWidget*>(Tree(row)) : static_cast<QWidget*>(List(row));
}

// This order is the one F6 steps through.
std::array<QWidget*, 4> CMainFrame::Panes() const { return {m_trees[0], m_lists[0], m_trees[1], m_lists[1]}; }

void CMainFrame::SetActiveView(QWidget* pane)
{
    // The pane is set before the focus moves, so OnFocusChanged finds it already active.
    m_activeView = pane;
    MarkActivePane();
    pane->setFocus(Qt::OtherFocusReason);
    ScheduleIdle();
}

void CMainFrame::OnFocusChanged(QWidget* now)
{
    for (QWidget* pane : Panes()) {
        // A widget inside a pane also makes that pane active. A null focus, or focus outside all
        // four panes, changes nothing.
        if (now != nullptr && (pane == now || pane->isAncestorOf(now))) {
            m_activeView = pane;
            MarkActivePane();
            ScheduleIdle();
            return;
        }
    }
}

void CMainFrame::MovePaneFocus(int step)
{
    const std::array<QWidget*, 4> panes = Panes();
    const auto at = std::find(panes.begin(), panes.end(), m_activeView.data());
    // An active pane not among the four counts as position 0.
    const int current = at == panes.end() ? 0 : static_cast<int>(at - panes.begin());
    // Adding 4 keeps the index non-negative: from position 0 with step -1, (0 - 1 + 4) % 4 = 3,
    // the lower list.
    SetActiveView(panes[static_cast<std::size_t>((current + step + 4) % 4)]);
}

// exec blocks until the menu closes.
void CMainFrame::ShowContextMenu(const QPoint& globalPos) { m_contextMenu->exec(globalPos); }

namespace {
// Written first; RestoreBarState refuses any other value.
constexpr quint8 kBarStateFormat = 1;
}

QByteArray CMainFrame::BarState() const
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    // The order is the format byte, whether the status bar shows, then QMainWindow's toolbar and
    // dock state; RestoreBarState reads the same order.
    out << kBarStateFormat << !statusBar()->isHidden() << saveState();
    return state;
}

bool CMainFrame::RestoreBarState(const QByteArray& state)
{
    QDataStream in(state);
    quint8 format = 0;
    bool statusVisible = true;
    QByteArray docking;
    in >> format >> statusVisible >> docking;
    // A short stream, another format, or docking bytes that restoreState refuses all return false
    // before the status bar or the toggles are touched.
    if (in.status() != QDataStream::Ok || format != kBarStateFormat || !restoreState(docking))
        return false;
    statusBar()->setVisible(statusVisible);
    // The toggles follow what was restored, since restoreState may have hidden the toolbar.
    action(Command::ViewToolbar)->setChecked(!m_toolBar->isHidden());
    action(Command::ViewStatusBar)->setChecked(statusVisible);
    return true;
}

namespace {
constexpr quint8 kWindowStateFormat = 1;
}

QByteArray CMainFrame::WindowState() const
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    // The order is the format byte, geometry and the regions splitter, then for each region its
    // row splitter and its list header.
    out << kWindowStateFormat << saveGeometry() << m_splitter->saveState();
    for (int region = 0; region < 2; ++region)
        out << m_rows[static_cast<std::size_t>(region)]->saveState() << List(region)->header()->saveState();
    return state;
}

bool CMainFrame::RestoreWindowState(const QByteArray& state)
{
    QDataStream in(state);
    quint8 format = 0;
    QByteArray geometry;
    QByteArray regions;
    std::array<QByteArray, 2> rows;
    std::array<QByteArray, 2> columns;
    in >> format >> geometry >> regions >> rows[0] >> columns[0] >> rows[1] >> columns[1];
    // Too few bytes leave the stream status not Ok, so nothing is applied.
    if (in.status() != QDataStream::Ok || format != kWindowStateFormat)
        return false;
    restoreGeometry(geometry);
    m_splitter->restoreState(regions);
    for (std::size_t region = 0; region < 2; ++region) {
        m_rows[region]->restoreState(rows[region]);
        List(static_cast<int>(region))->header()->restoreState(columns[region]);
    }
    return true;
}

void CMainFrame::SetBusy(bool busy, const char* stopQuestion)
{
    m_busy = busy;
    // The pointer is kept, not the text, so the string must outlive the busy state.
    m_stopQuestion = stopQuestion;
    // Disabling the central widget takes input from all four panes and both path bars at once.
    centralWidget()->setEnabled(!busy);
    menuBar()->setEnabled(!busy);
    m_toolBar->setEnabled(!busy);
    ScheduleIdle();
    // A close asked for during the copy is carried out once the window is idle. It is queued, so
    // it happens after the caller returns.
    if (!busy && m_closeWhenIdle) {
        m_closeWhenIdle = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void CMainFrame::AddTransferQueue(QWidget* pane)
{
    m_transferDock = new QDockWidget(QStringLiteral("Transfers"), this);
    m_transferDock->setObjectName(QStringLiteral("TransferDock"));
    m_transferDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    // Only closable: the dock can be neither floated nor moved out of the bottom area.
    m_transferDock->setFeatures(QDockWidget::DockWidgetClosable);
    m_transferDock->setWidget(pane);
    addDockWidget(Qt::BottomDockWidgetArea, m_transferDock);
    // The dock starts hidden; ShowTransferQueue brings it up when work is queued.
    m_transferDock->hide();
    QAction* toggle = m_transferDock->toggleViewAction();
    toggle->setText(QStringLiteral("Transfer &Queue"));
    toggle->setStatusTip(QStringLiteral("Shows or hides the transfer queue"));
    if (m_viewMenu != nullptr)
        m_viewMenu->insertAction(m_viewMenu->actions().value(2), toggle);
}

void CMainFrame::ShowTransferQueue()
{
    // Only shows; a dock already shown is left alone.
    if (m_transferDock != nullptr && m_transferDock->isHidden())
        m_transferDock->show();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The close check runs only while idle; a busy window goes to the stop question instead.
    if (!m_busy && m_closeCheck && !m_closeCheck()) {
        event->ignore();
        return;
    }
    if (m_busy) {
        // A busy window always refuses the close here; it closes later, through SetBusy(false),
        // once the work has stopped.
        event->ignore();
        // A second close while a stop is already pending, or a No, just keeps the window open.
        if (m_closeWhenIdle || !AskYesNo(m_stopQuestion))
            return;
        // The work stops as Cancel stops it (a copy's partial file keeps its temporary name);
        // then the window closes.
        m_closeWhenIdle = true;
        emit closeWhileBusy();
        return;
    }
    // closing is emitted only for a close that goes through, so the state is saved once.
    emit closing();
    QMainWindow::closeEvent(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application object, so releases from any widget arrive here.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The LEDs change a moment after the key.
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            QTimer::singleShot(50, this, &CMainFrame::UpdateLockIndicators);
    } else if (event->type() == QEvent::WindowActivate && watched == this) {
        UpdateLockIndicators();
    }
    // The event is never consumed.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateLockIndicators()
{
    // The display's keyboard where it can say; the machine's own LEDs otherwise; blank where
    // neither answers.
    const LockKeys keys = DisplayLockKeys().value_or(ReadLockKeys());
    const bool on[] = {keys.caps, keys.num, keys.scroll};
    for (std::size_t i = 0; i < m_lockIndicators.size(); ++i)
        m_lockIndicators[i]->setText(on[i] ? m_lockIndicators[i]->objectName() : QString());
}
