/*
 * Covers the shell around the window. It checks each command's enable rule for each active pane
 * and selection, that Delete and Rename go to the active pane, the splash window's lifetime and
 * its command-line suppression, the About box lines, and how the help guide is found and opened.
 * Most tests use the Started fixture. The splash tests build their own CSkerryApp with a scripted
 * prompt and settings files in a temporary tree, and call InitInstance and ExitInstance
 * themselves.
 */
#include "app/CAboutBox.h"
#include "app/CommandLine.h"
#include "app/CSplashWindow.h"
#include "panes/CBrowserView.h"
#include "panes/FileView.h"
#include "platform/version/VersionInfo.h"

#include "../support/StartedApp.h"
#include "../support/TempTree.h"
#include "../support/TreeHelpers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <functional>

TEST_F(Started, CommandsAreEnabledByTheirRules)
{
    home.File("dir/a.txt", "a");
    home.File("dir/b.txt", "b");
    CBrowserView* upper = frame->Tree(0);
    FileView* list = frame->List(0);
    DirItem* dir = Reach(*upper, home.path("dir"));
    upper->setCurrentItem(dir);

    // Each case names a state, gives a lambda that puts the window in it, and lists the expected
    // enablement in the order of the commands array.
    struct Case {
        const char* state;
        std::function<void()> arrange;
        // New Folder, Delete, Rename, Refresh Folder, Refresh All, Expand All, Copy to Other Region
        // (never here: the other region is a remote host not connected)
        std::array<bool, 7> enabled;
    };
    // The cases run in order and build on each other: the row-selection cases rely on the list
    // that the first case made active.
    const Case cases[] = {
        {"list, nothing selected", [&] { frame->SetActiveView(list); list->clearSelection(); }, {false, false, false, false, false, false, false}},
        {"list, one row", [&] { list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows); },
         {false, true, true, false, false, false, false}},
        {"list, two rows", [&] { list->selectAll(); }, {false, true, false, false, false, false, false}},
        {"local tree, a directory", [&] { frame->SetActiveView(upper); upper->setCurrentItem(dir); }, {true, true, true, true, true, true, false}},
        {"local tree, its root", [&] { upper->setCurrentItem(upper->rootItem()); }, {false, false, false, false, true, false, false}},
        {"remote tree never built", [&] { frame->SetActiveView(frame->Tree(1)); }, {false, false, false, false, false, false, false}},
    };
    const Command commands[] = {Command::NewFolder, Command::Delete,     Command::Rename,
                                Command::RefreshFolder, Command::RefreshAll, Command::ExpandAllSubDirs,
                                Command::CopyToOtherRegion};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.arrange();
        for (std::size_t i = 0; i < std::size(commands); ++i)
            EXPECT_EQ(Enabled(commands[i]), c.enabled[i]) << InfoOf(commands[i]).label;
        // These commands are enabled in every state.
        for (Command always : {Command::Connect, Command::Option, Command::SessionStatus, Command::About, Command::ArrangeByDate})
            EXPECT_TRUE(Enabled(always)) << InfoOf(always).label;
    }
}

TEST_F(Started, DeleteAndRenameReachTheActivePane)
{
    home.File("dir/a.txt", "a");
    CBrowserView* upper = frame->Tree(0);
    upper->setCurrentItem(Reach(*upper, home.path("dir")));
    FileView* list = frame->List(0);
    frame->SetActiveView(list);
    list->selectAll();
    ASSERT_TRUE(Enabled(Command::Delete));
    prompt.Plan(PromptAnswer::Yes);
    frame->action(Command::Delete)->trigger();
    // Only a.txt is in dir, so selecting all gives the "1 file" question.
    EXPECT_EQ(prompt.texts().back(), "Delete 1 file from Local Machine?");
    EXPECT_FALSE(std::filesystem::exists(home.path("dir/a.txt"))) << "the list deletes after one question";

    frame->SetActiveView(upper);
    ASSERT_TRUE(Enabled(Command::Rename));
    frame->action(Command::Rename)->trigger();
    auto* editor = upper->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the tree's label is being edited";
    // Escape cancels the edit and keeps the name.
    QTest::keyClick(editor, Qt::Key_Escape);

    prompt.Plan(PromptAnswer::No);
    frame->action(Command::Delete)->trigger();
    ASSERT_FALSE(prompt.texts().empty());
    // A tree delete asks its own question, and answering No keeps the directory.
    EXPECT_EQ(prompt.texts().back().substr(0, 37), "Are you sure want to delete directory");
}

TEST(Splash, TakesTheFirstKeyAndGoes)
{
    QLineEdit field;
    field.show();
    field.setFocus();
    CSplashWindow::ShowSplash("Tidewell Version 1.2.0", &field);
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    // A second call while a splash is up adds no second one.
    CSplashWindow::ShowSplash("again", &field);  // at most one
    QTest::keyClick(&field, Qt::Key_A);
    // The key that ends the splash is swallowed, so the field stays empty.
    EXPECT_EQ(field.text(), "") << "the key that ends the splash has no other effect";
    // The splash goes away later, so the test waits up to 1 s.
    ASSERT_TRUE(QTest::qWaitFor([] { return CSplashWindow::Current() == nullptr; }, 1000));
    QTest::keyClick(&field, Qt::Key_B);
    EXPECT_EQ(field.text(), "b");
}

TEST(Splash, BelongsToTheWindowAndAShortcutOrClosingEndsIt)
{
    TempTree home;
    ScriptedPrompt prompt;
    ScopedPrompt installed(prompt);
    const SettingsLocation location{home.path("values.txt"), home.path("profile.orv")};
    {
        // A key that is a shortcut (F1, help) ends the splash and does nothing else.
        CSkerryApp app({"tidewell"}, location);
        prompt.PlanDialog([](ModalDialog&) { return 0; });  // the Connect dialog, once the splash is gone
        bool above = false;
        // The timer fires 50 ms into InitInstance, while the splash is up, to check where it is
        // placed and to press F1.
        QTimer::singleShot(50, [&] {
            const CSplashWindow* splash = CSplashWindow::Current();
            above = splash != nullptr && splash->isVisible() && splash->parentWidget() == app.frame() && app.frame()->isVisible();
            QTest::keyClick(app.frame(), Qt::Key_F1);
        });
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(above) << "shown after the window, belonging to it";
        EXPECT_EQ(CSplashWindow::Current(), nullptr);
        // An empty prompt record shows that F1 only ended the splash and help never ran.
        EXPECT_TRUE(prompt.texts().empty()) << "help ran: " << prompt.texts().front();
        EXPECT_TRUE(prompt.exhausted()) << "the Connect dialog came once the splash was gone";
        app.frame()->close();
        app.ExitInstance(0);
    }
    {
        // Closing the window while the splash is up ends both, and the start: no Connect dialog.
        CSkerryApp app({"tidewell"}, location);
        QTimer::singleShot(50, [&] { app.frame()->close(); });
        ASSERT_TRUE(app.InitInstance());
        // InitInstance still returns true, but closedDuringStart reports that the window was
        // closed.
        EXPECT_TRUE(app.closedDuringStart());
        EXPECT_EQ(CSplashWindow::Current(), nullptr);
        // unplanned counts prompts shown without a planned answer.
        EXPECT_EQ(prompt.unplanned(), 0) << "no dialog without a window";
        app.ExitInstance(0);
    }
}

TEST(Splash, EmbeddingAndAutomationSwitchesSuppressIt)
{
    struct Case {
        QStringList arguments;
        bool enabled;
    };
    // -Embedding and /automation turn the splash off, and any other switch leaves it on.
    for (const Case& c : {Case{{"tidewell"}, true}, Case{{"tidewell", "-Embedding"}, false}, Case{{"tidewell", "/automation"}, false},
                          Case{{"tidewell", "--other"}, true}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The settings paths do not exist, since only the constructor's reading of the arguments
        // is checked.
        CSkerryApp app(c.arguments, SettingsLocation{"/nonexistent/values.txt", "/nonexistent/profile.orv"});
        EXPECT_EQ(app.splashEnabled, c.enabled);
    }
}

TEST(About, VersionMemoryAndDiskLines)
{
    RegistryKeyPath keyPath;
    CAboutBox box(keyPath);
    EXPECT_EQ(box.windowTitle(), "About Tidewell");
    EXPECT_EQ(box.versionLine()->text(), "Tidewell Version 1.2.0");
    EXPECT_TRUE(box.memoryLine()->text().endsWith(" KB free memory available")) << box.memoryLine()->text().toStdString();
    EXPECT_TRUE(box.diskLine()->text().contains(QRegularExpression("^\\d+ KB Free on /"))) << box.diskLine()->text().toStdString();

    // Commas in ProductVersion become dots and the spaces stay, so "3, 0, 0, 0" gives "3. 0. 0.
    // 0"; with no version block the line ends after "Version ".
    const VersionBlock commas{{"ProductVersion", "3, 0, 0, 0"}};
    keyPath.version = &commas;
    EXPECT_EQ(VersionLine(keyPath), "Tidewell Version 3. 0. 0. 0");
    keyPath.version = nullptr;
    EXPECT_EQ(VersionLine(keyPath), "Tidewell Version ");
}

TEST(Guide, FoundBesideTheProgramElseInItsInstallationsDocumentation)
{
    TempTree root;
    root.Dir("usr/bin");
    // The program directory ends in a slash.
    const std::string program = root.path("usr/bin") + "/";
    const std::string beside = root.path("usr/bin/tidewell.html");
    const std::string installed = root.path("usr/share/doc/tidewell/tidewell.html");
    // The guide is looked for beside the program, then under the installed docs; FindGuide gives
    // an empty string when neither exists.
    EXPECT_EQ(GuidePlaces(program), (std::vector<std::string>{beside, installed}));
    EXPECT_EQ(FindGuide(program), "");
    EXPECT_NE(HelpText(program).find("The guide is not installed (neither " + beside + " nor " + installed + " exists).\n"),
              std::string::npos);

    root.File("usr/share/doc/tidewell/tidewell.html", "<html></html>");
    EXPECT_EQ(FindGuide(program), installed);
    EXPECT_NE(HelpText(program).find("\nThe guide: " + installed + "\n"), std::string::npos) << HelpText(program);
    root.File("usr/bin/tidewell.html", "<html></html>");
    // When both exist, the copy beside the program wins.
    EXPECT_EQ(FindGuide(program), beside) << "a build's own guide first";
}

TEST_F(Started, HelpSaysWhereTheGuideIsWhenItCannotBeShown)
{
    const std::vector<std::string> places = GuidePlaces(QCoreApplication::applicationDirPath().toStdString());
    const std::string guide = places[0];
    ASSERT_FALSE(std::filesystem::exists(guide)) << "the tests' own directory has no guide";
    frame->action(Command::HelpTopics)->trigger();
    EXPECT_EQ(prompt.texts(),
              (std::vector<std::string>{"The help guide is missing: neither " + guide + " nor " + places[1] + " was found."}));
    // There, but nothing to show it with: no program on the search path.
    prompt.Clear();
    std::ofstream(guide) << "<html></html>\n";
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", home.path().c_str(), 1);
    frame->action(Command::HelpTopics)->trigger();
    ::setenv("PATH", path.c_str(), 1);
    std::filesystem::remove(guide);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"The help guide could not be opened: no program to show web pages was "
                                                        "found. It is the file " + guide + "; open it in any web browser."}));

    // xdg-open is there, but no browser for it to start: said all the same.
    prompt.Clear();
    std::ofstream(guide) << "<html></html>\n";
    // Stub scripts that only exit 0 give a launcher with no browser behind it, and BROWSER is
    // unset so nothing overrides them.
    for (const char* tool : {"xdg-open", "xdg-mime"}) {
        std::ofstream(home.path(tool)) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(home.path(tool), std::filesystem::perms::owner_all);
    }
    const char* browser = std::getenv("BROWSER");
    const std::string keptBrowser = browser != nullptr ? browser : "";
    ::unsetenv("BROWSER");
    ::setenv("PATH", home.path().c_str(), 1);
    frame->action(Command::HelpTopics)->trigger();
    ::setenv("PATH", path.c_str(), 1);
    if (browser != nullptr)
        ::setenv("BROWSER", keptBrowser.c_str(), 1);
    std::filesystem::remove(guide);
    EXPECT_EQ(prompt.texts().size(), 1u);
    EXPECT_NE(prompt.texts().back().find("It is the file " + guide), std::string::npos);
    // The status bar message names the file as well.
    EXPECT_NE(frame->messagePane()->text().toStdString().find(guide), std::string::npos) << "the status bar names it too";
}
