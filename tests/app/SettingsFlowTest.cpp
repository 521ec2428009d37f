/*
 * Follows settings from the window to values.txt and back. Exiting after only browsing writes
 * nothing, while Arrange, bar visibility and an accepted Option sheet are written at once, survive
 * Exit and Start, and come back in app->settings. PlanSheet drives each Option sheet: its callback
 * inspects and edits the pages, then accepts or rejects, and the test reads app->settings and the
 * file. Changing the connection type rebuilds the regions and can open the Connect dialog, which a
 * planned dialog answers.
 */
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"
#include "platform/fs/AtomicFile.h"
#include "settings/ChoicePage.h"
#include "settings/Preference.h"

#include "../support/ScriptedSheet.h"
#include "../support/StartedApp.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolBar>
#include <filesystem>

namespace {

// Reads home's values.txt whole, for substring checks on its keys.
std::string Values(const TempTree& home)
{
    std::string text;
    ReadWholeFile(home.path("values.txt"), text);
    return text;
}

} // namespace

TEST_F(Started, ExitAfterOnlyBrowsingWritesNoSettings)
{
    Exit();
    // After only browsing there is no Sorted By key and no profile file.
    EXPECT_EQ(Values(home).find("Sorted By"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.path("profile.orv")));
}

TEST_F(Started, ArrangeIsRememberedAcrossARestart)
{
    frame->action(Command::ArrangeByDate)->trigger();
    // The date order is stored as dword:1.
    EXPECT_NE(Values(home).find("\"Sorted By\" = dword:1"), std::string::npos) << "kept at once, before any exit";
    Exit();
    EXPECT_NE(Values(home).find("\"Sorted By\" = dword:1"), std::string::npos) << Values(home);
    EXPECT_NE(Values(home).find("\"Version\" = dword:3"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.path("profile.orv")));
    Start();
    EXPECT_EQ(app->settings.sortedBy, SortedBy::Date);
}

TEST_F(Started, BarsStayHiddenAcrossARestart)
{
    frame->action(Command::ViewToolbar)->trigger();
    frame->action(Command::ViewStatusBar)->trigger();
    EXPECT_NE(Values(home).find("\"CtrlBar\" = binary:"), std::string::npos) << "kept at once, before any exit";
    Exit();
    // The bars' state is stored as binary under its own section.
    EXPECT_NE(Values(home).find("[Orvane Inc\\Tidewell\\MFC Setting\\]\n\"CtrlBar\" = binary:"), std::string::npos)
        << Values(home);
    Start();
    EXPECT_TRUE(frame->toolBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    // The check marks only update on idle, so it is emitted before they are read.
    emit frame->idle();
    EXPECT_FALSE(frame->action(Command::ViewToolbar)->isChecked());
    EXPECT_FALSE(frame->action(Command::ViewStatusBar)->isChecked());
}

TEST_F(Started, OptionSheetTakesItsValuesOnOkOnly)
{
    EXPECT_TRUE(Enabled(Command::Option));
    // Cancel changes nothing, the start page included.
    PlanSheet(prompt, [](CSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Option Setting");
        EXPECT_EQ(sheet.page(0)->windowTitle(), "FTP Connection Type");
        EXPECT_EQ(sheet.page(1)->windowTitle(), "Transfer Method");
        EXPECT_EQ(sheet.page(2)->windowTitle(), "Email");
        sheet.SetActivePage(2);
        sheet.reject();
    });
    frame->action(Command::Option)->trigger();
    // Cancel leaves lastOptionPage at 0 even though Email was active, and leaves the registry
    // unmodified.
    EXPECT_EQ(app->lastOptionPage, 0);
    EXPECT_FALSE(app->settings.registry.modified());

    // OK on the Email page: the default address, ASCII, and the next sheet opens on Email.
    PlanSheet(prompt, [](CSheet& sheet) {
        EXPECT_EQ(PageOf<ChoicePage>(sheet, 0).buttons()->checkedId(), 0) << "Local - Remote";
        sheet.SetActivePage(1);
        // Button 1 on the transfer page is ASCII, which is saved as dword:1.
        PageOf<ChoicePage>(sheet, 1).buttons()->button(1)->click();
        sheet.SetActivePage(2);
        EXPECT_EQ(PageOf<Preference>(sheet, 2).emailBox()->text(), "guest@example.com");
        sheet.accept();
    });
    frame->action(Command::Option)->trigger();
    EXPECT_EQ(app->lastOptionPage, 2);
    EXPECT_EQ(app->settings.email, "guest@example.com");
    EXPECT_EQ(app->settings.transferType, TransferAscii);
    EXPECT_NE(Values(home).find("\"Transfer Type\" = dword:1"), std::string::npos) << "saved on OK, not at exit";

    PlanSheet(prompt, [](CSheet& sheet) {
        EXPECT_TRUE(sheet.page(2)->isVisible()) << "opens on the page last closed with OK";
        EXPECT_TRUE(PageOf<Preference>(sheet, 2).confirmDeleteBox()->isChecked()) << "deleting asks by default";
        EXPECT_TRUE(PageOf<Preference>(sheet, 2).directServerCopyBox()->isChecked()) << "servers copy between themselves by default";
        EXPECT_EQ(PageOf<Preference>(sheet, 2).transfersAtOnceBox()->value(), 4) << "four files at once by default";
        PageOf<Preference>(sheet, 2).confirmDeleteBox()->setChecked(false);
        PageOf<Preference>(sheet, 2).directServerCopyBox()->setChecked(false);
        // The spin box clamps 11 to its maximum of 10.
        PageOf<Preference>(sheet, 2).transfersAtOnceBox()->setValue(11);  // held to the most there is
        sheet.accept();
    });
    frame->action(Command::Option)->trigger();
    // exhausted confirms that every planned sheet ran.
    EXPECT_TRUE(prompt.exhausted());
    EXPECT_FALSE(app->settings.confirmDelete);
    EXPECT_FALSE(app->settings.directServerCopy);
    EXPECT_EQ(app->settings.transfersAtOnce, 10);

    // Kept across a restart.
    Exit();
    Start();
    EXPECT_FALSE(app->settings.confirmDelete);
    EXPECT_FALSE(app->settings.directServerCopy);
    EXPECT_EQ(app->settings.transfersAtOnce, 10);
}

TEST_F(Started, ChangingTheConnectionTypeSetsTheRegionsUpAgain)
{
    // An unknown stored type shows no choice; OK without one stores -1 and sets up again.
    app->settings.connectionType = 5;
    PlanSheet(prompt, [](CSheet& sheet) {
        EXPECT_EQ(PageOf<ChoicePage>(sheet, 0).buttons()->checkedId(), -1);
        sheet.accept();
    });
    frame->action(Command::Option)->trigger();
    EXPECT_EQ(app->settings.connectionType, -1);

    // Back to Local - Remote: the upper region is built for the local machine again.
    frame->Tree(0)->setTitle("Remote Host");
    frame->Tree(0)->BuildRoot(nullptr);
    PlanSheet(prompt, [](CSheet& sheet) {
        PageOf<ChoicePage>(sheet, 0).buttons()->button(0)->click();
        sheet.accept();
    });
    // Switching to Local - Remote opens Connect for the lower region; returning 0 dismisses it.
    prompt.PlanDialog([](ModalDialog&) { return 0; });  // the Connect dialog for the lower region
    frame->action(Command::Option)->trigger();
    EXPECT_TRUE(prompt.exhausted());
    EXPECT_EQ(app->settings.connectionType, LocalRemote);
    EXPECT_EQ(frame->Tree(0)->title(), "Local Machine");
    EXPECT_GT(frame->Tree(0)->rootItem()->childCount(), 0);

    // The same type again does not touch the regions.
    frame->Tree(0)->setTitle("Remote Host");
    PlanSheet(prompt, [](CSheet& sheet) { sheet.accept(); });
    frame->action(Command::Option)->trigger();
    EXPECT_EQ(frame->Tree(0)->title(), "Remote Host");
}
