/*
 * Drives the profile chooser that opens before a region connects, against settings that hold four
 * profiles whose names differ in case and prefix. The fixture fills settings.profiles and points
 * profileFile into a temporary tree. Open builds a CConnectDialog over those settings, sets the
 * offered region and shows it. The tests check sorting and the first selection, that connecting
 * needs a selection, and that Add, Edit and Delete reach the store and the profile file at once,
 * answered by scripted sheets and prompts that TearDown requires to be used up. A last test checks
 * that a password typed during a login is asked once and kept by copies of the login.
 */
#include "net/CConnectDialog.h"
#include "net/PasswordDialog.h"
#include "net/RegionConnection.h"
#include "net/RunTrust.h"
#include "core/settings/AppSettings.h"
#include "settings/ProfilePage.h"

#include "../support/Mnemonics.h"
#include "../support/ScriptedSheet.h"
#include "../support/TempTree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <set>
#include <gtest/gtest.h>

namespace {

// Reads the labels in row order, so a comparison checks the order as shown, not the order of the
// store.
QStringList Names(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

class ConnectDialog : public ::testing::Test {
protected:
    // The four names test a sort that ignores case: "Alpha" and "alphabet" share a prefix and
    // differ in case from "beta" and "gamma". Each host is the name plus ".example.org", which is
    // how a renamed profile is recognised later.
    void SetUp() override
    {
        settings.profileFile = files.path("profile.orv");
        for (const char* name : {"beta", "Alpha", "gamma", "alphabet"}) {
            auto profile = std::make_unique<PROFILE>();
            profile->name = name;
            profile->host = std::string(name) + ".example.org";
            settings.profiles.SetAt(name, std::move(profile));
        }
    }
    // A planned sheet or prompt that the dialog never opened is left unused, so this check fails
    // the test.
    void TearDown() override { EXPECT_TRUE(prompt.exhausted()); }

    /// A dialog opened as ConnectRegion opens it, offering region.
    std::unique_ptr<CConnectDialog> Open(int region)
    {
        auto dialog = std::make_unique<CConnectDialog>(settings);
        dialog->regionChoice = region;
        dialog->show();
        return dialog;
    }

    TempTree files;
    AppSettings settings;
    ScriptedPrompt prompt;
    // Members are built in order, so prompt exists before ScopedPrompt installs it and is
    // destroyed after it.
    ScopedPrompt installed{prompt};
};

} // namespace

TEST_F(ConnectDialog, ListsProfilesSortedAndSelectsTheRememberedOne)
{
    // RemoteRemote lets either region be chosen, so the region buttons are enabled, and offering
    // region 0 ticks the upper one.
    settings.connectionType = RemoteRemote;
    auto dialog = Open(0);
    EXPECT_EQ(Names(dialog->profileList()), (QStringList{"Alpha", "alphabet", "beta", "gamma"}));
    EXPECT_TRUE(dialog->upperButton()->isChecked());
    EXPECT_TRUE(dialog->upperButton()->isEnabled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(QApplication::focusWidget(), dialog->profileList()) << "arrows choose a profile, Enter connects";
    EXPECT_EQ(Mnemonics(dialog.get()).size(), 7u) << "a key for each control but Cancel, none twice";

    struct Case {
        const char* remembered;  // for the region offered
        const char* other;       // for the other region
        int row;
    };
    // Nothing remembered (a first start) or nothing found: the other region's, else the first.
    for (const Case& c : {Case{"beta", "", 2}, Case{"ALPHA", "", 0}, Case{"alphab", "", 1}, Case{"Gam", "", 3},
                          Case{"delta", "", 0}, Case{"", "", 0}, Case{"", "gamma", 3}, Case{"delta", "beta", 2}}) {
        SCOPED_TRACE(std::string(c.remembered) + "/" + c.other);
        // profileName is indexed by region, so [1] belongs to the offered region 1 and [0] to the
        // other one.
        settings.profileName[1] = c.remembered;
        settings.profileName[0] = c.other;
        auto second = Open(1);
        const auto selected = second->profileList()->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(second->profileList()->row(selected.first()), c.row);
        EXPECT_TRUE(second->connectButton()->isEnabled());
        EXPECT_TRUE(second->editButton()->isEnabled());
        EXPECT_TRUE(second->lowerButton()->isChecked());
    }
    // With no profiles nothing can be selected, so the buttons that act on a selection are
    // disabled.
    settings.profiles.RemoveAll();
    auto empty = Open(1);
    EXPECT_FALSE(empty->connectButton()->isEnabled()) << "no profile, nothing selected";
    EXPECT_FALSE(empty->deleteButton()->isEnabled());
}

TEST_F(ConnectDialog, ConnectsOnlyWithASelection)
{
    auto dialog = Open(1);
    EXPECT_FALSE(dialog->upperButton()->isEnabled()) << "Local - Remote always uses the lower region";
    EXPECT_FALSE(dialog->lowerButton()->isEnabled());
    dialog->profileList()->clearSelection();
    // Return goes to the dialog as a whole. Connecting is its Enter action, and without a
    // selection the dialog must stay open.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "Enter without a selection does nothing";

    // Row 2 is beta in the sorted list. The click selects it and the double click then connects,
    // as Enter would.
    const QRect rect = dialog->profileList()->visualItemRect(dialog->profileList()->item(2));
    QTest::mouseClick(dialog->profileList()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dialog->profileList()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->selectedProfile, "beta");
    // The choice is remembered under the region the dialog was offered for, which is 1 here.
    EXPECT_EQ(settings.profileName[1], "beta");
    EXPECT_EQ(dialog->regionChoice, 1);
    EXPECT_FALSE(settings.profilesDirty);
}

TEST_F(ConnectDialog, AddEditAndDeleteReachTheProfilesAtOnce)
{
    settings.connectionType = RemoteRemote;
    auto dialog = Open(0);
    // The sheet runs modally inside the Add click. The planned handler fills the first page's name
    // and host and accepts.
    PlanSheet(prompt, [](CSheet& sheet) {
        PageOf<Profile>(sheet, 0).nameBox()->setText("Beta two");
        PageOf<Profile>(sheet, 0).hostBox()->setText("b2.example.org");
        sheet.accept();
    });
    dialog->addButton()->click();
    // "Beta two" sorts after "beta" because case is ignored and "beta" is its prefix.
    EXPECT_EQ(Names(dialog->profileList()), (QStringList{"Alpha", "alphabet", "beta", "Beta two", "gamma"}));
    ASSERT_EQ(dialog->profileList()->selectedItems().size(), 1);
    EXPECT_EQ(dialog->profileList()->selectedItems().first()->text(), "Alpha") << "Add leaves the selection alone";
    ASSERT_NE(settings.profiles.Lookup("Beta two"), nullptr) << "committed at once";
    EXPECT_EQ(settings.profiles.Lookup("Beta two")->host, "b2.example.org");
    // Loads the profile file into a separate AppSettings, so the names show what was written
    // rather than the store in memory. The result of LoadSettings is not checked.
    const auto onDisk = [this] {
        AppSettings reader;
        reader.profileFile = settings.profileFile;
        (void)reader.LoadSettings();
        return reader.profiles.Names();
    };
    const auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(onDisk(), "Beta two")) << "in the profile file at once, not only at a clean exit";

    // A rename keeps the list position and the selection; the store files it under its new name.
    dialog->profileList()->setCurrentRow(0);
    PlanSheet(prompt, [](CSheet& sheet) {
        EXPECT_EQ(PageOf<Profile>(sheet, 0).nameBox()->text(), "Alpha");
        PageOf<Profile>(sheet, 0).nameBox()->setText("zeta");
        sheet.accept();
    });
    dialog->editButton()->click();
    EXPECT_EQ(Names(dialog->profileList()), (QStringList{"zeta", "alphabet", "beta", "Beta two", "gamma"}));
    EXPECT_EQ(dialog->profileList()->currentRow(), 0);
    EXPECT_EQ(settings.profiles.Lookup("Alpha"), nullptr);
    ASSERT_NE(settings.profiles.Lookup("zeta"), nullptr);
    // The host is still Alpha's, which shows that the renamed entry is the old profile under a new
    // key and not a new one.
    EXPECT_EQ(settings.profiles.Lookup("zeta")->host, "Alpha.example.org");

    // Cancelling the sheet changes nothing.
    PlanSheet(prompt, [](CSheet& sheet) { sheet.reject(); });
    dialog->editButton()->click();
    EXPECT_NE(settings.profiles.Lookup("zeta"), nullptr);

    // Deleting asks first; No keeps the profile.
    prompt.Plan(PromptAnswer::No);
    dialog->deleteButton()->click();
    EXPECT_NE(settings.profiles.Lookup("zeta"), nullptr);
    EXPECT_EQ(prompt.texts().back(), "Delete the profile \"zeta\"? Its saved password goes with it.");
    prompt.Plan(PromptAnswer::Yes);
    dialog->deleteButton()->click();
    EXPECT_EQ(Names(dialog->profileList()), (QStringList{"alphabet", "beta", "Beta two", "gamma"}));
    EXPECT_EQ(settings.profiles.Lookup("zeta"), nullptr);
    EXPECT_FALSE(has(onDisk(), "zeta"));
    EXPECT_TRUE(has(onDisk(), "alphabet"));
    // Once zeta is deleted nothing is selected, so Connect and Delete turn off.
    EXPECT_FALSE(dialog->connectButton()->isEnabled());
    EXPECT_FALSE(dialog->deleteButton()->isEnabled());
    dialog->reject();
    // Four is the five profiles after Add minus the deleted one.
    EXPECT_EQ(settings.profiles.size(), 4u) << "changes stay after Cancel";
}

// A password typed while a region logs in is asked once: the login keeps it past the moment
// of connecting, for logging in again and for a copy's own logins.
TEST(LoginOfProfile, APasswordTypedOnceOutlivesTheConnectingAndIsNotAskedAgain)
{
    ScriptedPrompt prompt;
    ScopedPrompt installed(prompt);
    PROFILE profile;
    profile.host = "example.net";
    profile.user = "alice";
    profile.setProtocol(RemoteProtocol::Sftp);
    RunTrust run;
    RemoteLogin login;
    {
        // typed goes out of scope when this block ends, so every later ask can only be answered
        // from what the login keeps itself.
        const auto typed = std::make_shared<std::string>();
        login = LoginOf(profile, run, nullptr, typed);
        prompt.PlanDialog([](ModalDialog& modal) {
            dynamic_cast<PasswordDialog&>(modal).passwordBox()->setText("typed once");
            return 1;
        });
        ASSERT_TRUE(login.askPassword);
        EXPECT_EQ(login.askPassword("the password of alice at example.net"), "typed once");
        EXPECT_EQ(*typed, "typed once");
    }
    // Only one dialog was planned and the first ask used it. The copy's ask must be answered
    // without a dialog, and unplanned() counts any dialog that opened with no plan left.
    const RemoteLogin copied = login;  // as a copy's lane takes it
    EXPECT_EQ(copied.askPassword("the password of alice at example.net"), "typed once");
    EXPECT_TRUE(prompt.exhausted());
    EXPECT_EQ(prompt.unplanned(), 0);
}
