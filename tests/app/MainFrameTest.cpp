/*
 * Checks the main window that the Started fixture builds. It has two regions, and each pairs a
 * tree pane with a file list. The tests cover the labels on the menus, toolbar and status bar, how
 * command enablement follows the active view and selection, how header clicks and Arrange commands
 * share one sort order, F6 moving between panes, and the bar toggles and Exit. Every test drives
 * the frame through its actions and panes, then reads the state that those calls leave behind
 * through Enabled and the scripted prompt. The last test stands apart from the fixture: it presses
 * Caps Lock with xdotool, reads the change back from the X display, and presses it again.
 */
#include "app/CMainFrame.h"
#include "app/DisplayLockKeys.h"
#include "app/CSkerryApp.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"
#include "platform/prompt/UserPrompt.h"

#include "../support/StartedApp.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include <QToolBar>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Turns actions into their visible texts and writes "-" for each separator, so a whole menu,
// separator positions included, compares against one string list.
QStringList Labels(const QList<QAction*>& actions)
{
    QStringList labels;
    for (const QAction* a : actions)
        labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return labels;
}

// Finds a top-level menu by its exact text, '&' mnemonic included, and returns null when no title
// matches.
QMenu* MenuNamed(QMenuBar* bar, const QString& title)
{
    for (QAction* a : bar->actions()) {
        if (a->text() == title)
            return a->menu();
    }
    return nullptr;
}

} // namespace

TEST_F(Started, ShowsFourLinkedPanesAndTheLocalMachine)
{
    EXPECT_EQ(frame->windowTitle(), "Remote Host \u2014 Local Machine \u2014 Tidewell");
    // Region 0 is the upper region and region 1 the lower; in each, pane 0 is a tree and pane 1 a
    // list, and the two point at each other.
    for (int region = 0; region < 2; ++region) {
        SCOPED_TRACE(region);
        auto* tree = qobject_cast<CBrowserView*>(frame->GetPane(region, 0));
        auto* list = qobject_cast<FileView*>(frame->GetPane(region, 1));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(tree->regionIndex(), region);
        EXPECT_EQ(tree->listView(), list);
        EXPECT_EQ(list->treeView(), tree);
        // A list's pane id is its region plus 2, so the upper list is 2 and the lower list is 3,
        // the source id that QueueWindowTest's drop uses.
        EXPECT_EQ(list->paneId(), region + 2);
        EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "File Name");
        EXPECT_EQ(list->header()->sectionResizeMode(0), QHeaderView::Stretch) << "the name takes the room left";
    }
    EXPECT_EQ(frame->activeView(), frame->List(0)) << "the upper file list is active at first";

    CBrowserView* upper = frame->Tree(0);
    EXPECT_EQ(upper->title(), "Local Machine");
    EXPECT_EQ(upper->rootItem()->text(0), "Local Machine");
    EXPECT_GT(upper->rootItem()->childCount(), 0) << "the root directory is listed at start";
    // The local tree starts with home selected and expanded down to it, and the upper path bar
    // shows the same path.
    EXPECT_EQ(upper->SelectedPath(), home.path()) << "the local region opens at home, expanded down to it";
    EXPECT_EQ(frame->PathBar(0)->text().toStdString(), home.path());
    EXPECT_GT(frame->List(0)->rows().rowCount(), 0) << "home's files are shown";
    // The lower path bar stays disabled until the lower region has something to browse.
    EXPECT_FALSE(frame->PathBar(1)->isEnabled()) << "nothing to browse yet below";

    CBrowserView* lower = frame->Tree(1);
    EXPECT_EQ(lower->title(), "Remote Host");
    ASSERT_EQ(lower->topLevelItemCount(), 1);
    EXPECT_EQ(lower->rootItem()->text(0), "Remote Host");
    // The remote root has no children and is not populated until a Connect builds it.
    EXPECT_EQ(lower->rootItem()->childCount(), 0);
    EXPECT_FALSE(lower->populated());
}

TEST_F(Started, MenusToolbarAndStatusBarCarryTheirLabels)
{
    QMenuBar* bar = frame->menuBar();
    // The titles keep their '&' markers because QAction::text returns them unstripped.
    EXPECT_EQ(Labels(bar->actions()), (QStringList{"&File", "&Server", "&View", "&Help"}));
    EXPECT_EQ(Labels(MenuNamed(bar, "&File")->actions()),
              (QStringList{"&Copy to Other Region", "&New Folder", "&Delete", "&Rename", "-", "&Expand All Sub Dir", "-", "Refresh &Folder",
                           "Refresh &All", "-", "E&xit"}));
    EXPECT_EQ(Labels(MenuNamed(bar, "&Server")->actions()), (QStringList{"&Connect...", "&Option..."}));
    QMenu* view = MenuNamed(bar, "&View");
    EXPECT_EQ(Labels(view->actions()),
              (QStringList{"&Toolbar", "&Status Bar", "Transfer &Queue", "-", "&Arrange File", "-", "Session Stat&us..."}));
    // Index 4 of View, after the separator at 3, is the Arrange File submenu.
    EXPECT_EQ(Labels(view->actions()[4]->menu()->actions()), (QStringList{"by &Name", "by &Date", "by &Type", "by &Size"}));
    EXPECT_EQ(Labels(MenuNamed(bar, "&Help")->actions()), (QStringList{"&Help Topics", "-", "&About Tidewell..."}));
    // The context menu repeats the File menu's tree commands, names the refreshes Resynch, and has
    // no Exit.
    EXPECT_EQ(Labels(frame->contextMenu()->actions()),
              (QStringList{"&Copy to Other Region", "-", "&New Folder", "&Delete", "&Rename", "-", "&Expand All Sub Dir", "-", "Resynch &Folder",
                           "Resynch &All"}));

    const QList<QAction*> tools = frame->toolBar()->actions();
    // There are eleven toolbar entries, with separators at 1 and 8; only some indices are checked
    // for tooltip, status tip and shortcut.
    ASSERT_EQ(tools.size(), 11);
    EXPECT_EQ(tools[0]->toolTip(), "Connect");
    EXPECT_EQ(tools[2]->toolTip(), "Copy to the other region (F5)");
    EXPECT_EQ(tools[2]->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(tools[4]->toolTip(), "Delete files or a directory");
    EXPECT_EQ(tools[4]->statusTip(), "Delete a directory or files from a selected directory");
    EXPECT_EQ(tools[4]->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_EQ(tools[6]->statusTip(), "Fresh folder");
    EXPECT_EQ(tools[7]->toolTip(), "Refresh tree");
    EXPECT_TRUE(tools[1]->isSeparator() && tools[8]->isSeparator());

    EXPECT_EQ(frame->messagePane()->text(), "For Help, press F1");
    // The lock-key indicators are found by their object names.
    EXPECT_NE(frame->findChild<QLabel*>("CAP"), nullptr);
    EXPECT_NE(frame->findChild<QLabel*>("NUM"), nullptr);
    EXPECT_NE(frame->findChild<QLabel*>("SCRL"), nullptr);
}

TEST_F(Started, TreeCommandsFollowTheActiveViewAndSelection)
{
    // At start the active view is the upper list, so the tree-only commands are off.
    EXPECT_FALSE(Enabled(Command::RefreshFolder)) << "the active view is a list";
    EXPECT_FALSE(Enabled(Command::RefreshAll));
    EXPECT_FALSE(Enabled(Command::ExpandAllSubDirs));
    EXPECT_FALSE(Enabled(Command::Delete)) << "not available yet";

    CBrowserView* upper = frame->Tree(0);
    frame->SetActiveView(upper);
    // With the local root current, Refresh All is on and Refresh Folder stays off.
    upper->setCurrentItem(upper->rootItem());
    EXPECT_TRUE(Enabled(Command::RefreshAll));
    EXPECT_FALSE(Enabled(Command::RefreshFolder)) << "the local root cannot be refreshed on its own";
    EXPECT_FALSE(frame->contextMenu()->actions()[6]->isEnabled()) << "Resynch follows Refresh";

    DirItem* child = upper->rootItem()->childItem(0);
    upper->setCurrentItem(child);
    EXPECT_TRUE(Enabled(Command::RefreshFolder));
    EXPECT_TRUE(Enabled(Command::ExpandAllSubDirs));
    EXPECT_TRUE(frame->contextMenu()->actions()[6]->isEnabled());

    // No to the question changes nothing.
    const bool wasListed = child->node()->listed;
    frame->action(Command::ExpandAllSubDirs)->trigger();
    ASSERT_EQ(prompt.texts(), (std::vector<std::string>{"This is a lengthy process, do you want to continue."}));
    EXPECT_EQ(prompt.shown()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(child->node()->listed, wasListed);
    // Clear empties the recorded prompts before the next check.
    prompt.Clear();

    frame->SetActiveView(frame->Tree(1));
    // A remote tree that was never built has nothing to refresh.
    EXPECT_FALSE(Enabled(Command::RefreshAll)) << "a remote tree that was never built";
}

TEST_F(Started, HeaderClicksArrangeBothListsReverseAndShowTheArrow)
{
    EXPECT_TRUE(Enabled(Command::ArrangeByName));
    EXPECT_TRUE(frame->action(Command::ArrangeByName)->isChecked());

    QHeaderView* header = frame->List(1)->header();
    // Clicks 5 px inside section 1 of the lower list's header, the File Size column.
    const auto clickSize = [&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5)); };
    clickSize();
    // The sort is driven by events, so qWaitFor spins the event loop for up to 2000 ms until the
    // shared settings show Size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->settings.sortedBy == SortedBy::Size; }, 2000)) << "File Size sorts by size";
    EXPECT_FALSE(app->settings.sortDescending);
    clickSize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->settings.sortDescending; }, 2000)) << "the same column again reverses";
    EXPECT_EQ(app->settings.sortedBy, SortedBy::Size);
    // A click in one list's header sorts both lists, so both headers show section 1 descending.
    for (int region : {0, 1}) {
        EXPECT_EQ(frame->List(region)->header()->sortIndicatorSection(), 1) << "both lists: " << region;
        EXPECT_EQ(frame->List(region)->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    // The Arrange actions' check marks are updated on idle, so the signal is emitted by hand
    // before reading them.
    emit frame->idle();
    EXPECT_TRUE(frame->action(Command::ArrangeBySize)->isChecked());
    EXPECT_FALSE(frame->action(Command::ArrangeByName)->isChecked());
    // The checked order chosen again sorts again as it is: only its column turns it round.
    frame->action(Command::ArrangeBySize)->trigger();
    EXPECT_TRUE(app->settings.sortDescending);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Another order starts ascending; the type order has no column and so no arrow.
    frame->action(Command::ArrangeByDate)->trigger();
    EXPECT_EQ(app->settings.sortedBy, SortedBy::Date);
    EXPECT_FALSE(app->settings.sortDescending);
    // Date order is section 2 and starts ascending.
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    frame->action(Command::ArrangeByType)->trigger();
    // A section of -1 means the header shows no sort arrow, because Type has no column.
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(Started, F6MovesBetweenPanesAndARightClickOnEmptyTreeKeepsTheActiveView)
{
    // Key clicks reach the focused window, so the frame is activated and awaited first.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // F6 from the upper list goes to the lower tree, and Shift+F6 goes back.
    QTest::keyClick(frame, Qt::Key_F6);
    EXPECT_EQ(frame->activeView(), frame->Tree(1)) << "after the upper list comes the lower tree";
    QTest::keyClick(frame, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(frame->activeView(), frame->List(0));

    // The context menu opens (and is closed here at once) without activating the tree.
    bool menuShown = false;
    // The zero-delay timer fires once the event loop runs again, which happens while the menu is
    // open, so it can see the popup and close it so the test can go on.
    QTimer::singleShot(0, [&] {
        menuShown = QApplication::activePopupWidget() == frame->contextMenu();
        frame->contextMenu()->close();
    });
    CBrowserView* lower = frame->Tree(1);
    // The click lands 5 px above the bottom of the lower tree's viewport, below its single root
    // row, so it hits no item.
    QTest::mouseClick(lower->viewport(), Qt::RightButton, {}, QPoint(20, lower->viewport()->height() - 5));
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(frame->activeView(), frame->List(0));
    EXPECT_TRUE(lower->selectedItems().isEmpty());
}

TEST_F(Started, ViewTogglesBarsAndExitCloses)
{
    frame->action(Command::ViewToolbar)->trigger();
    EXPECT_TRUE(frame->toolBar()->isHidden());
    // The signal is emitted again so the unchecked state is refreshed before it is read.
    emit frame->idle();
    EXPECT_FALSE(frame->action(Command::ViewToolbar)->isChecked());
    frame->action(Command::ViewToolbar)->trigger();
    EXPECT_FALSE(frame->toolBar()->isHidden());

    frame->action(Command::Exit)->trigger();
    // Exit closes the frame, which hides it.
    EXPECT_FALSE(frame->isVisible());
}

// Run by CTest under Xvfb (see tests/CMakeLists.txt); elsewhere there is no display keyboard.
TEST(DisplayKeyboard, LockKeysAreReadFromTheDisplay)
{
    // Only the xcb platform has an X keyboard to query.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString() << ")";
    // command -v returns nonzero when xdotool is absent, and the test is skipped.
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs xdotool";
    const std::optional<LockKeys> before = DisplayLockKeys();
    ASSERT_TRUE(before.has_value()) << "the display's keyboard answers";
    ASSERT_EQ(std::system("xdotool key Caps_Lock"), 0);
    // The read is polled for up to 2000 ms; value_or a default LockKeys keeps the poll going if
    // one read returns nothing.
    const bool toggled = QTest::qWaitFor([&] { return DisplayLockKeys().value_or(LockKeys{}).caps != before->caps; }, 2000);
    // The key is pressed a second time to restore Caps Lock, and it runs whether or not the toggle
    // was seen.
    EXPECT_EQ(std::system("xdotool key Caps_Lock"), 0);  // as it was
    EXPECT_TRUE(toggled) << "Caps Lock as the display has it";
}
