// Finding one's way: the path bar, where each region starts, a window that comes back as it
// was left, which region is which, and the active pane marked.
#include "net/CConnectDialog.h"
#include "panes/ActivePaneMark.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"

#include "../support/FtpServerProcess.h"
#include "../support/ServerProfile.h"
#include "../support/StartedApp.h"
#include "../support/TreeHelpers.h"

#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

namespace {

class Browsing : public Started {
protected:
    void SetUp() override
    {
        remote.File("pub/readme.txt", "read me");
        remote.File("pub/linux/kernel.tar", "kernel");
        remote.Dir("empty");
        home.File("a/b/leaf.txt", "leaf");
        home.File("a/file.txt", "f");
        Started::SetUp();
        app->settings.profiles.SetAt("demo server", ProfileFor("demo server", server));
        app->settings.profilesDirty = true;
        EXPECT_TRUE(app->settings.SaveProfiles());  // there after a restart
    }

    /// The next Connect dialog chooses profile for the lower region.
    void PlanConnect(const QString& profile = QStringLiteral("demo server"))
    {
        prompt.PlanDialog([profile](ModalDialog& modal) {
            auto& dialog = dynamic_cast<CConnectDialog&>(modal);
            dialog.show();
            dialog.profileList()->setCurrentItem(dialog.profileList()->findItems(profile, Qt::MatchExactly).first());
            dialog.OnConnect();
            return dialog.result();
        });
    }
    void Connect()
    {
        PlanConnect();
        frame->action(Command::Connect)->trigger();
        ASSERT_NE(frame->Tree(1)->connection(), nullptr);
    }
    /// Types text into region's path bar and presses Enter.
    void Type(int region, const std::string& text)
    {
        QLineEdit* bar = frame->PathBar(region);
        bar->setFocus();
        bar->selectAll();
        QTest::keyClicks(bar, QString::fromStdString(text));
        QTest::keyClick(bar, Qt::Key_Return);
    }
    QSplitter* Regions() const { return qobject_cast<QSplitter*>(frame->centralWidget()); }
    QSplitter* Row(int region) const { return qobject_cast<QSplitter*>(Regions()->widget(region)); }

    TempTree remote;
    FtpServerProcess server{remote.path()};
};

} // namespace

TEST_F(Browsing, ThePathBarOpensATypedPathLevelByLevelAndTellsWhereTheWayEnds)
{
    Connect();
    CBrowserView* upper = frame->Tree(0);
    CBrowserView* lower = frame->Tree(1);
    QCompleter* completer = frame->PathBar(0)->completer();
    ASSERT_NE(completer, nullptr) << "local paths complete";
    EXPECT_EQ(frame->PathBar(1)->completer(), nullptr) << "remote ones do not: they would come from this machine";
    // Level by level, as a hand types: each folder is read while the next name is typed.
    const std::string typed = home.path("a/");
    for (std::size_t slash = typed.find('/', 1); slash != std::string::npos; slash = typed.find('/', slash + 1)) {
        for (const std::size_t end : {slash, slash + 1}) {  // the name, then its "/"
            const QString prefix = QString::fromStdString(typed.substr(0, end));
            EXPECT_TRUE(QTest::qWaitFor([&] {
                completer->setCompletionPrefix(prefix);
                return completer->completionCount() > 0;
            }, 5000)) << prefix.toStdString();
        }
    }
    EXPECT_EQ(completer->completionCount(), 1) << "folders only: not a/file.txt";
    EXPECT_EQ(completer->currentCompletion().toStdString(), home.path("a/b"));
    // What is being typed stays while the window brings its places up to date.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    frame->PathBar(0)->setFocus();
    frame->PathBar(0)->selectAll();
    QTest::keyClicks(frame->PathBar(0), "/half");
    frame->ShowPlaces();
    emit frame->idle();
    EXPECT_EQ(frame->PathBar(0)->text(), "/half");
    QTest::keyClick(frame->PathBar(0), Qt::Key_Escape);

    struct Case {
        int region;
        std::string typed;
        std::string opened;   // the path selected afterwards
        std::string message;  // what the user is told; empty: nothing
    };
    const std::string h = home.path();
    const Case cases[] = {
        {0, "~/a/b", h + "/a/b", ""},
        {0, h + "/a/./b/../b//", h + "/a/b", ""},
        {0, h + "/a/nothing/deeper", h + "/a/b", "The directory " + h + "/a/nothing/deeper could not be opened:\n" + h + "/a/nothing does not exist."},
        {0, h + "/a/file.txt", h + "/a/b", "The directory " + h + "/a/file.txt could not be opened:\n" + h + "/a/file.txt is a file, not a directory."},
        {0, "a/b", h + "/a/b", "The directory a/b could not be opened:\nType a whole path, beginning with \"/\"."},
        {1, "/pub/linux", "/pub/linux", ""},
        {1, "/pub/../empty", "/empty", ""},
        {1, "/pub/missing", "/empty", "The directory /pub/missing could not be opened:\n/pub/missing does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompt.Clear();
        Type(c.region, c.typed);
        EXPECT_EQ(prompt.texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        CBrowserView* tree = c.region == 0 ? upper : lower;
        EXPECT_EQ(tree->SelectedPath(), c.opened);
        EXPECT_EQ(frame->PathBar(c.region)->text().toStdString(), c.opened) << "the bar shows where the region is";
        if (c.message.empty()) {
            EXPECT_EQ(frame->activeView(), tree) << "the region's tree takes the focus";
        }
    }
    EXPECT_EQ(frame->List(1)->rows().rowCount(), 0) << "the files of /empty";

    // A directory the tree still shows but that has gone: the last level cannot be read.
    home.Dir("a/gone");
    Type(0, home.path("a"));
    upper->RefreshFolder();  // a is read with gone in it (the command may wait for the window's idle time)
    ASSERT_NE(ChildNamed(upper->SelectedItem(), "gone"), nullptr);
    std::filesystem::remove(home.path("a/gone"));
    Type(0, home.path("a/b"));
    prompt.Clear();
    Type(0, home.path("a/gone"));
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_EQ(prompt.texts()[0].rfind("The directory " + h + "/a/gone could not be opened:\n" + h + "/a/gone could not be read: ", 0), 0u)
        << prompt.texts()[0];
    EXPECT_EQ(upper->SelectedPath(), h + "/a/b") << "the selection stays";
    // Deleting a remote directory asks about the server, not a disk drive.
    prompt.Clear();
    prompt.Plan(PromptAnswer::No);
    frame->SetActiveView(lower);
    ASSERT_TRUE(Enabled(Command::Delete));
    frame->action(Command::Delete)->trigger();
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Delete the directory /empty and everything in it from 127.0.0.1?"});

    // A directory made since its parent was read is found: the parent is read once more.
    remote.File("pub/new/inside.txt", "x");
    Type(1, "/pub/new");
    EXPECT_EQ(lower->SelectedPath(), "/pub/new");
    EXPECT_EQ(frame->List(1)->rows().rowCount(), 1);

    // Below a profile's root directory only.
    auto rooted = ProfileFor("pub only", server);
    rooted->rootDir = "/pub";
    app->settings.profiles.SetAt("pub only", std::move(rooted));
    PlanConnect("pub only");
    prompt.Plan(PromptAnswer::Ok);  // the old connection closes
    frame->action(Command::Connect)->trigger();
    EXPECT_EQ(lower->SelectedPath(), "/pub") << "a new profile opens at its root";
    prompt.Clear();
    Type(1, "/empty");
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"The directory /empty could not be opened:\nIt lies outside this region's root directory /pub."});
    Type(1, "/pub/linux");
    EXPECT_EQ(lower->SelectedPath(), "/pub/linux");
}

TEST_F(Browsing, TheWindowAndWhereEachRegionWasComeBackAfterARestart)
{
    Connect();
    Type(0, home.path("a/b"));
    Type(1, "/pub/linux");
    frame->resize(1000, 700);
    QApplication::processEvents();
    Regions()->setSizes({250, 450});
    Row(0)->setSizes({300, 700});
    Row(1)->setSizes({300, 700});
    QHeaderView* columns = frame->List(1)->header();
    columns->resizeSection(1, 140);
    columns->moveSection(2, 1);  // Modified before File Size
    frame->action(Command::ArrangeBySize)->trigger();
    emit frame->List(1)->orderClicked(SortedBy::Size);  // its column clicked: descending
    QApplication::processEvents();
    const QList<int> regions = Regions()->sizes();
    const QList<int> row = Row(1)->sizes();
    const QSize size = frame->size();

    Exit();
    PlanConnect();
    Start(false);
    EXPECT_EQ(frame->size(), size);
    EXPECT_EQ(Regions()->sizes(), regions);
    EXPECT_EQ(Row(1)->sizes(), row);
    EXPECT_EQ(Row(0)->sizes(), row) << "one column divider for both rows";
    columns = frame->List(1)->header();
    EXPECT_EQ(columns->sectionSize(1), 140);
    EXPECT_EQ(columns->visualIndex(2), 1) << "the column order";
    EXPECT_EQ(columns->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(app->settings.sortedBy, SortedBy::Size);
    EXPECT_TRUE(app->settings.sortDescending);
    EXPECT_EQ(columns->sortIndicatorSection(), 1);
    EXPECT_EQ(columns->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(frame->Tree(0)->SelectedPath(), home.path("a/b")) << "the local region where it was";
    EXPECT_EQ(frame->Tree(1)->SelectedPath(), "/pub/linux") << "the remote one where it was with this profile";
    EXPECT_EQ(frame->List(1)->rows().rowCount(), 1);
    EXPECT_EQ(frame->windowTitle(), "demo server \u2014 Local Machine \u2014 Tidewell");

    // Maximized comes back maximized; a place that no longer exists, as deep as still does.
    frame->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized(); }, 2000));
    std::filesystem::remove_all(home.path("a/b"));
    Exit();
    PlanConnect();
    Start(false);
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->Tree(0)->SelectedPath(), home.path("a"));
    EXPECT_TRUE(prompt.texts().empty()) << "quietly";

    // Bytes that are not a window state change nothing.
    EXPECT_FALSE(frame->RestoreWindowState(QByteArray("not a state")));
}

TEST_F(Browsing, TheActivePaneIsMarkedAndLeafFoldersLoseTheirArrow)
{
    // The mark lies on the pane's edge, above it, and leaves clicks and drops to it.
    const auto marked = [&] {
        const ActivePaneMark* mark = frame->activePaneMark();
        EXPECT_TRUE(mark->isVisible());
        EXPECT_EQ(mark->parentWidget(), mark->pane());
        EXPECT_EQ(mark->geometry(), mark->pane()->rect());
        const QPoint inside = mark->pane()->rect().center();
        EXPECT_NE(mark->pane()->childAt(inside), mark) << "the pane gets what happens inside it";
        return mark->pane();
    };
    frame->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(marked(), frame->List(0));
    frame->SetActiveView(frame->Tree(1));
    EXPECT_EQ(marked(), frame->Tree(1));
    frame->List(1)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(marked(), frame->List(1)) << "the focus moves the mark";
    frame->resize(700, 500);
    QApplication::processEvents();
    marked();  // and the pane's size

    // A folder known to hold no folders shows no arrow: from its link count where the file
    // system keeps one, else once it is read.
    CBrowserView* upper = frame->Tree(0);
    DirItem* a = Reach(*upper, home.path("a"));
    ASSERT_NE(a, nullptr);
    upper->ListNode(a, false);
    DirItem* b = ChildNamed(a, "b");
    ASSERT_NE(b, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(home.path("a/b").c_str(), &st), 0);
    EXPECT_EQ(b->childCount(), st.st_nlink == 2 ? 0 : 1);
    EXPECT_FALSE(b->node()->listed) << "its files are still to be read";
    upper->setCurrentItem(b);
    EXPECT_TRUE(b->node()->listed);
    EXPECT_EQ(b->childCount(), 0) << "read: no arrow";
    EXPECT_EQ(frame->List(0)->rows().rowCount(), 1) << "leaf.txt";
    EXPECT_EQ(a->childCount(), 1) << "a holds b: its arrow stays";
}
