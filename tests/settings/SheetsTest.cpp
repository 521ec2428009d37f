/*
 * Drives the host-profile property sheet as a user would and checks what it writes into a PROFILE.
 * Each fixture test plans a run with PlanSheet, whose action gets page 0 and the sheet once it is
 * up. RunHostProfileSheet then edits the profile in place, returning false when the sheet is
 * rejected or the name is blank. Messages the sheet shows go to the scripted prompt, which must be
 * used up by the end of each fixture test. ParsePort and TrimSpace are tested on their own.
 */
#include "settings/Directory.h"
#include "settings/HostProfileSheet.h"
#include "core/settings/ProfileRecord.h"
#include "platform/fs/Paths.h"
#include "settings/ProfilePage.h"

#include "../support/Mnemonics.h"
#include "../support/ScriptedSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HostProfileSheet : public ::testing::Test {
protected:
    // Every planned prompt step must have been used, so a message that was expected but never
    // shown fails the test.
    void TearDown() override { EXPECT_TRUE(prompt.exhausted()); }

    /// Runs the sheet with act as the user; returns RunHostProfileSheet's result.
    bool Run(PROFILE& profile, bool isNew, std::function<void(Profile&, CSheet&)> act)
    {
        // The act callback gets the first page, as a Profile, together with the sheet itself.
        PlanSheet(prompt, [&](CSheet& sheet) { act(PageOf<Profile>(sheet, 0), sheet); });
        // The address passed here is what an anonymous login puts in the password box.
        return RunHostProfileSheet(profile, isNew, "ann@example.com", nullptr);
    }

    ScriptedPrompt prompt;
    ScopedPrompt installed{prompt};
};

} // namespace

TEST(ProfilePage, ParsesPortsFrom0To65535)
{
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t value;
    };
    // The cases trace the rules. Surrounding spaces and tabs and one leading plus are allowed, and
    // 0 and 65535 bound the range. A lone sign, a minus, an inner space, a decimal point, 65536
    // and a 20-digit number are refused.
    const Case cases[] = {{"21", true, 21},       {" \t41895\t ", true, 41895}, {"+65535", true, 65535}, {"0", true, 0},
                          {"65536", false, 0},    {"-1", false, 0},            {"", false, 0},        {"2 1", false, 0},
                          {"x", false, 0},        {"+", false, 0},             {"99999999999999999999", false, 0},
                          {"1.5", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint16_t value = 0;
        EXPECT_EQ(ParsePort(QString::fromUtf8(c.text), value), c.ok);
        // The value is compared only when parsing succeeded.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Trims the C whitespace set, vertical tab and form feed included, from both ends.
    EXPECT_EQ(TrimSpace(" \t\r\n\v\fname \x0b"), "name");
    // The bytes of a multi-byte UTF-8 letter at the end are left intact.
    EXPECT_EQ(TrimSpace("caf\xc3\xa9 "), "caf\xc3\xa9");
}

TEST_F(HostProfileSheet, AddWithoutANameCreatesNothing)
{
    for (const char* typed : {"", "   \t"}) {
        SCOPED_TRACE(typed);
        // Cleared between cases so that each case checks only its own message.
        prompt.Clear();
        PROFILE profile;
        EXPECT_FALSE(Run(profile, true, [&](Profile& page, CSheet& sheet) {
            // A new profile starts on port 21, with the port box disabled while the default box is
            // checked.
            EXPECT_EQ(page.portBox()->text(), "21");
            EXPECT_FALSE(page.portBox()->isEnabled());
            EXPECT_TRUE(page.useDefaultBox()->isChecked());
            page.nameBox()->setText(QString::fromUtf8(typed));
            // Accepting with a blank or whitespace-only name discards the edit, shows one message
            // and leaves the profile unnamed.
            sheet.accept();
        }));
        EXPECT_EQ(prompt.texts(),
                  (std::vector<std::string>{"The profile or change was discarded since there was no profile name had been specified"}));
        EXPECT_EQ(profile.name, "");
    }
}

TEST_F(HostProfileSheet, AnonymousFillsAndLocksTheLogin)
{
    PROFILE profile;
    ASSERT_TRUE(Run(profile, true, [](Profile& page, CSheet& sheet) {
        page.nameBox()->setText("  Mirror ");
        page.hostBox()->setText(" ftp.example.org\t");
        // Checking anonymous fills and disables the user box and puts the address in the password
        // box, shown in clear.
        page.anonymousBox()->click();
        EXPECT_EQ(page.userBox()->text(), "anonymous");
        EXPECT_FALSE(page.userBox()->isEnabled());
        EXPECT_EQ(page.passwordBox()->text(), "ann@example.com");
        EXPECT_EQ(page.passwordBox()->echoMode(), QLineEdit::Normal) << "shown in clear";
        sheet.accept();
    }));
    // Name and host are stored trimmed.
    EXPECT_EQ(profile.name, "Mirror");
    EXPECT_EQ(profile.host, "ftp.example.org");
    EXPECT_EQ(profile.user, "anonymous");
    EXPECT_EQ(profile.password, "ann@example.com");
    EXPECT_EQ(profile.anonymous, 1);
    EXPECT_EQ(profile.port, 21);
    EXPECT_EQ(profile.useDefaultPort, 1);
}

TEST_F(HostProfileSheet, UncheckingAnonymousBringsBackTheStoredPassword)
{
    PROFILE profile;
    profile.name = "Work";
    profile.user = "ann";
    profile.password = "secret";
    profile.reserved = "kept";
    profile.rootDir = "/pub";
    ASSERT_TRUE(Run(profile, false, [](Profile& page, CSheet& sheet) {
        EXPECT_EQ(page.passwordBox()->echoMode(), QLineEdit::Password);
        // Checking anonymous puts the address in the password box; unchecking restores the stored
        // password and its hidden echo.
        page.anonymousBox()->click();
        EXPECT_EQ(page.passwordBox()->text(), "ann@example.com");
        page.anonymousBox()->click();
        EXPECT_EQ(page.passwordBox()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(page.passwordBox()->text(), "secret");
        EXPECT_EQ(page.userBox()->text(), "anonymous") << "the user box keeps its text";
        EXPECT_TRUE(page.userBox()->isEnabled());
        sheet.accept();
    }));
    // The user box text at accept is what is saved, so the user becomes anonymous although the box
    // was enabled again.
    EXPECT_EQ(profile.user, "anonymous");
    EXPECT_EQ(profile.password, "secret");
    EXPECT_EQ(profile.reserved, "kept;tls=if-available") << "what this version does not know is carried through";
    EXPECT_EQ(profile.rootDir, "/pub");
}

TEST_F(HostProfileSheet, AnAnonymousProfileShowsItsOwnPassword)
{
    PROFILE profile;
    profile.name = "Mirror";
    profile.anonymous = 1;
    profile.password = "me@example.net";
    profile.useDefaultPort = 0;
    profile.port = 65535;  // the field's 16 bits read as a port, not as -1
    // Rejecting returns false and leaves the profile's fields as they were.
    EXPECT_FALSE(Run(profile, false, [](Profile& page, CSheet& sheet) {
        // An anonymous profile shows its own stored password, not the address passed to the run.
        EXPECT_EQ(page.passwordBox()->text(), "me@example.net");
        EXPECT_EQ(page.passwordBox()->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(page.portBox()->text(), "65535");
        EXPECT_TRUE(page.portBox()->isEnabled());
        sheet.reject();
    }));
    EXPECT_EQ(profile.password, "me@example.net");
}

TEST_F(HostProfileSheet, PortRulesAndTheDirectoryPage)
{
    PROFILE profile;
    ASSERT_TRUE(Run(profile, true, [this](Profile& page, CSheet& sheet) {
        page.nameBox()->setText("Ports");
        // Unchecking the default port enables the box but leaves 21 in it.
        page.useDefaultBox()->click();
        EXPECT_EQ(page.portBox()->text(), "21") << "unchecking leaves the text";
        EXPECT_TRUE(page.portBox()->isEnabled());

        page.portBox()->setText("70000");
        // Accepting with 70000, outside 0 to 65535, is refused with a message.
        sheet.accept();
        EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open";
        EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Please enter an integer."}));
        // Switching pages is refused too while the port is invalid.
        sheet.SetActivePage(1);
        EXPECT_FALSE(sheet.page(1)->initialized()) << "an invalid port keeps the page";

        page.portBox()->setText("41895");
        sheet.SetActivePage(1);
        // The directory page's box is reached after switching to it, and its text is stored
        // trimmed.
        PageOf<Directory>(sheet, 1).directoryBox()->setText("  /pub/linux  ");
        sheet.accept();
    }));
    EXPECT_EQ(profile.port, 41895) << "a port Linux hands out";
    EXPECT_EQ(profile.useDefaultPort, 0);
    EXPECT_EQ(profile.rootDir, "/pub/linux");
}

TEST_F(HostProfileSheet, TheEncryptionChoiceIsShownAndKeptAndImplicitTlsDefaultsToPort990)
{
    PROFILE profile;
    profile.name = "Secure";
    profile.useDefaultPort = 1;
    profile.port = 21;
    profile.setSecurity(FtpSecurity::RequireExplicitTls);
    ASSERT_TRUE(Run(profile, false, [](Profile& page, CSheet& sheet) {
        EXPECT_EQ(page.securityBox()->currentText(), "Require explicit FTP over TLS");
        EXPECT_FALSE(page.keyringNote()->isHidden()) << "no keyring: the page says where a saved password goes";
        EXPECT_EQ(page.portBox()->text(), "21");
        // Index 2 is implicit TLS; since the default port is in use, the port box follows to 990.
        page.securityBox()->setCurrentIndex(2);
        EXPECT_EQ(page.portBox()->text(), "990") << "the default port follows the choice";
        sheet.accept();
    }));
    EXPECT_EQ(profile.security(), FtpSecurity::ImplicitTls);

    PROFILE fresh;
    ASSERT_TRUE(Run(fresh, true, [](Profile& page, CSheet& sheet) {
        // A new profile starts with the if-available choice and FTP.
        EXPECT_EQ(page.securityBox()->currentText(), "Use explicit FTP over TLS if available");
        page.nameBox()->setText("New");
        sheet.accept();
    }));
    EXPECT_EQ(fresh.security(), FtpSecurity::TlsIfAvailable);
    EXPECT_EQ(fresh.protocol(), RemoteProtocol::Ftp);
}

TEST_F(HostProfileSheet, SftpDefaultsToPort22AndHasNoFtpChoicesAndIsKept)
{
    PROFILE profile;
    profile.name = "Shell";
    profile.useDefaultPort = 1;
    profile.port = 21;
    profile.reserved = "kept";
    ASSERT_TRUE(Run(profile, false, [](Profile& page, CSheet& sheet) {
        EXPECT_EQ(page.protocolBox()->currentText(), "FTP");
        // Index 1 is SFTP: the default port becomes 22, and the encryption and passive controls
        // are disabled.
        page.protocolBox()->setCurrentIndex(1);
        EXPECT_EQ(page.protocolBox()->currentText(), "SFTP (over SSH)");
        EXPECT_EQ(page.portBox()->text(), "22");
        EXPECT_FALSE(page.securityBox()->isEnabled()) << "SSH encrypts everything";
        EXPECT_FALSE(page.passiveBox()->isEnabled());
        sheet.accept();
    }));
    EXPECT_EQ(profile.protocol(), RemoteProtocol::Sftp);
    EXPECT_EQ(profile.port, 22);
    // The protocol is appended to the reserved text after the TLS choice.
    EXPECT_EQ(profile.reserved, "kept;tls=if-available;protocol=sftp");

    ASSERT_TRUE(Run(profile, false, [](Profile& page, CSheet& sheet) {
        EXPECT_EQ(page.protocolBox()->currentText(), "SFTP (over SSH)");
        EXPECT_EQ(page.portBox()->text(), "22");
        page.protocolBox()->setCurrentIndex(0);
        EXPECT_EQ(page.portBox()->text(), "21") << "back to FTP, back to its port";
        EXPECT_TRUE(page.securityBox()->isEnabled());
        sheet.accept();
    }));
    EXPECT_EQ(profile.protocol(), RemoteProtocol::Ftp);
    // Switching back replaces the protocol entry rather than adding a second one.
    EXPECT_EQ(profile.reserved, "kept;tls=if-available;protocol=ftp");
}

TEST_F(HostProfileSheet, ANewProfileIsPassiveAndStartsAtItsNameAnEditedOneAtItsHost)
{
    // Finds the box by its label among the page's check boxes and returns null when none matches.
    const auto passiveBox = [](Profile& page) {
        for (QCheckBox* box : page.findChildren<QCheckBox*>())
            if (box->text() == "Pass&ive Connection")
                return box;
        return static_cast<QCheckBox*>(nullptr);
    };
    PROFILE added;
    EXPECT_TRUE(Run(added, true, [&](Profile& page, CSheet& sheet) {
        ASSERT_NE(passiveBox(page), nullptr);
        EXPECT_TRUE(passiveBox(page)->isChecked()) << "active mode fails behind most NAT";
        // A new profile puts focus in the name box; an edited one, below, puts it in the host box.
        EXPECT_EQ(sheet.focusWidget(), page.nameBox());
        EXPECT_EQ(Mnemonics(&page).size(), 11u) << "a key for each box, none twice";
        page.nameBox()->setText("new");
        sheet.accept();
    }));
    EXPECT_EQ(added.passive, 1);

    // Copies the accepted profile and clears passive, to check that a stored choice overrides the
    // new-profile default.
    PROFILE active = added;
    active.passive = 0;  // a stored profile keeps its choice
    EXPECT_TRUE(Run(active, false, [&](Profile& page, CSheet& sheet) {
        EXPECT_FALSE(passiveBox(page)->isChecked());
        EXPECT_EQ(sheet.focusWidget(), page.hostBox());
        sheet.accept();
    }));
    EXPECT_EQ(active.passive, 0);
}
