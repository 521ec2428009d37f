#pragma once
// The only top-level window: menus, toolbar, status bar, the context menu the panes share, and
// the 2 x 2 arrangement of panes. Rows are regions (0 upper, 1 lower); in each row the tree
// is column 0, under the region's path bar, and the file list column 1. The title names what
// each region shows, and the pane commands act on is marked. Command handlers live with the
// application object.

#include "resources/Strings.h"
#include "resources/Commands.h"
#include "panes/PathBar.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <map>

struct AppSettings;
struct DragState;
class ActivePaneMark;
class CBrowserView;
class FileView;
class QLabel;
class QMenu;
class QSplitter;
class QDockWidget;
class QToolBar;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(const AppSettings& settings);
    ~CMainFrame() override;

    /// The pane at row (region) and column (0 tree, 1 list).
    QWidget* GetPane(int row, int column) const;
    CBrowserView* Tree(int region) const { return m_trees[static_cast<std::size_t>(region)]; }
    FileView* List(int region) const { return m_lists[static_cast<std::size_t>(region)]; }
    /// The line above the region's tree that shows the selected directory's path and opens
    /// a path typed into it.
    ::PathBar* PathBar(int region) const { return m_pathBars[static_cast<std::size_t>(region)]; }
    /// Brings the path bars and the window title up to what the regions show.
    void ShowPlaces();

    /// The pane commands act on: the last pane to take the focus or be made active.
    QWidget* activeView() const { return m_activeView; }
    /// The frame drawn around the active pane.
    const ActivePaneMark* activePaneMark() const { return m_activeMark; }
    void SetActiveView(QWidget* pane);

    QAction* action(Command id) const { return m_actions.at(id); }
    /// Hands the program's drag record to the four panes.
    void SetDragState(DragState* drag);
    QMenu* contextMenu() const { return m_contextMenu; }
    QToolBar* toolBar() const { return m_toolBar; }
    /// The status bar's first pane: menu prompts, the idle text and connection events.
    QLabel* messagePane() const { return m_messagePane; }

    void ShowContextMenu(const QPoint& globalPos);

    /// Toolbar placement and the visibility of toolbar and status bar, as bytes to keep.
    QByteArray BarState() const;
    /// Puts back what BarState gave; false (changing nothing) for bytes it does not know.
    bool RestoreBarState(const QByteArray& state);
    /// Size and place of the window, maximized or not, the dividers, and the lists' column
    /// widths and order, as bytes to keep.
    QByteArray WindowState() const;
    /// Puts back what WindowState gave; false (changing nothing) for bytes it does not know.
    bool RestoreWindowState(const QByteArray& state);
    /// While a copy (or a long wait) runs the panes, menus and toolbar take no input, and
    /// closing the window first asks stopQuestion, then asks the work to stop
    /// (closeWhileBusy), closing once it has ended.
    void SetBusy(bool busy, const char* stopQuestion = kStopCopyAndQuit);
    bool busy() const { return m_busy; }

    /// Puts pane (the transfer queue) in a dock under the regions, hidden until ShowTransferQueue,
    /// with a View menu entry to show or hide it.
    void AddTransferQueue(QWidget* pane);
    void ShowTransferQueue();
    QDockWidget* transferDock() const { return m_transferDock; }
    /// Asked before the window closes (when no copy holds it busy): false keeps it open.
    void SetCloseCheck(std::function<bool()> check) { m_closeCheck = std::move(check); }

    /// Command states are brought up to date once control is back in the event loop.
    void ScheduleIdle() { m_idleTimer.start(); }

signals:
    /// Time to bring every command's enabled and checked state up to date.
    void idle();
    /// The user closes the window; the bar state is saved now.
    void closing();
    /// The user closes the window while a copy runs.
    void closeWhileBusy();
    /// A drag between the panes was dropped for copying.
    void copyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateContextMenu();
    void CreateClient(const AppSettings& settings);
    QMenu* AddMenu(QMenu* menu);
    void OnFocusChanged(QWidget* now);
    void MovePaneFocus(int step);
    /// The active pane's frame takes the highlight colour; the others lose it.
    void MarkActivePane();
    void UpdateLockIndicators();
    std::array<QWidget*, 4> Panes() const;

    QMenu* m_contextMenu = nullptr;
    QLabel* m_messagePane = nullptr;
    std::array<QLabel*, 3> m_lockIndicators{};
    QToolBar* m_toolBar = nullptr;
    QSplitter* m_splitter = nullptr;
    std::array<QSplitter*, 2> m_rows{};
    std::array<::PathBar*, 2> m_pathBars{};
    std::array<CBrowserView*, 2> m_trees{};
    std::array<FileView*, 2> m_lists{};
    QPointer<QWidget> m_activeView;
    ActivePaneMark* m_activeMark = nullptr;  // a child of the active pane
    std::map<Command, QAction*> m_actions;
    QTimer m_idleTimer;
    bool m_busy = false;
    bool m_closeWhenIdle = false;
    const char* m_stopQuestion = kStopCopyAndQuit;
    QDockWidget* m_transferDock = nullptr;
    QMenu* m_viewMenu = nullptr;
    std::function<bool()> m_closeCheck;
};
