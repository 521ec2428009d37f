// What the user is asked about a certificate the system does not trust, and what is
// remembered: a certificate trusted always is taken without asking, one that changed is a
// warning whose default is Cancel, and a refusal leaves the remembered one in place.

#include "net/CertificateDialog.h"
#include "platform/prompt/UserPrompt.h"

#include "../support/TempTree.h"

#include <QCheckBox>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds a self-signed certificate for ftp.example.org whose fingerprint is 32 colon-separated
// pairs of digit, so 'A' gives "AA:AA:…:AA", 95 characters. Different digits give different
// certificates for the same server, and port selects another server.
FtpCertificate Certificate(char digit, std::uint16_t port = 21)
{
    FtpCertificate certificate;
    certificate.host = "ftp.example.org";
    certificate.port = port;
    certificate.subject = "CN=ftp.example.org";
    certificate.issuer = "CN=ftp.example.org";
    certificate.problem = "self-signed certificate";
    for (int i = 0; i < 32; ++i)
        certificate.sha256 += std::string(i == 0 ? "" : ":") + digit + digit;
    return certificate;
}

// What one planned dialog returns, and whether it ticks the always box before returning.
struct Answer {
    int result;   // 1 trusts, 0 cancels
    bool always;
};

} // namespace

TEST(CertificateTrust, AskedOnceTrustedAlwaysAndAChangeIsAWarning)
{
    TempTree home;
    const TrustedCertificates trusted(home.path("data/tidewell/trusted-certificates"));
    RunTrust run;
    // run carries trust given for this run only, so a second callback built over the same run
    // still accepts such a certificate.
    const FtpCertificateCheck check = AskAboutCertificates(run, trusted);
    ScriptedPrompt prompt;
    ScopedPrompt installed(prompt);
    std::vector<CertificateDialog*> shown;
    std::vector<QString> texts;
    std::vector<bool> changed;
    std::vector<bool> trustIsDefault;
    // Queues one answer for the next dialog. The handler records the text, the changed flag and
    // whether Trust is the default button, then sets the always box and returns. The size of texts
    // counts the dialogs shown.
    const auto plan = [&](Answer answer) {
        // answer is captured by value because plan returns before the dialog runs, and a reference
        // to it would dangle.
        prompt.PlanDialog([&, answer](ModalDialog& modal) {
            auto& dialog = dynamic_cast<CertificateDialog&>(modal);
            texts.push_back(dialog.text());
            changed.push_back(dialog.changed());
            trustIsDefault.push_back(dialog.trustButton()->isDefault());
            dialog.alwaysBox()->setChecked(answer.always);
            return answer.result;
        });
    };

    plan({1, true});
    EXPECT_TRUE(check(Certificate('A')));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].contains("cannot be verified: self-signed certificate")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(Certificate('A').sha256)));
    EXPECT_FALSE(changed[0]);
    EXPECT_TRUE(trustIsDefault[0]);
    // Trusting always writes the store file with read and write for its owner only, mode 0600.
    struct stat file {};
    ASSERT_EQ(::stat(trusted.file().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    EXPECT_TRUE(check(Certificate('A'))) << "trusted always: not asked again";
    EXPECT_EQ(texts.size(), 1u);

    // B has the same host and port as the remembered A, so the dialog is the changed warning.
    // Cancelling with always ticked must store nothing.
    plan({0, true});
    EXPECT_FALSE(check(Certificate('B'))) << "another certificate for the same server";
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(changed[1]);
    EXPECT_TRUE(texts[1].contains("has CHANGED")) << texts[1].toStdString();
    EXPECT_FALSE(trustIsDefault[1]) << "Enter must not accept a changed certificate";
    EXPECT_EQ(trusted.Check(Certificate('A')), TrustedCertificates::Verdict::Trusted) << "refused: the old one stays";

    // Port 990 is a different server to the store, so Check later gives Unknown rather than
    // Changed.
    plan({1, false});
    EXPECT_TRUE(check(Certificate('C', 990))) << "trusted once, on another port";
    EXPECT_EQ(trusted.Check(Certificate('C', 990)), TrustedCertificates::Verdict::Unknown) << "once is not remembered";
    EXPECT_TRUE(AskAboutCertificates(run, trusted)(Certificate('C', 990))) << "but holds for the rest of the run: a reconnect";
    EXPECT_EQ(texts.size(), 3u);

    // Once B is trusted always, A checks as Changed because the store now holds B for that server.
    plan({1, true});
    EXPECT_TRUE(check(Certificate('B')));
    EXPECT_EQ(trusted.Check(Certificate('B')), TrustedCertificates::Verdict::Trusted) << "the new one replaces the old";
    EXPECT_EQ(trusted.Check(Certificate('A')), TrustedCertificates::Verdict::Changed);
    // Every planned dialog was shown.
    EXPECT_TRUE(prompt.exhausted());
}

TEST(CertificateTrust, OnlyAClickOrTheMnemonicTrustsAChangedCertificate)
{
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        int result;
    };
    // Each key goes to whatever widget has focus when the dialog opens, which is not Trust. Space
    // leaves the result at -1, so no choice was made.
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, QDialog::Rejected},
        {"Enter", Qt::Key_Enter, Qt::NoModifier, QDialog::Rejected},
        {"Space", Qt::Key_Space, Qt::NoModifier, -1},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
        {"the mnemonic", Qt::Key_T, Qt::AltModifier, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CertificateDialog dialog(Certificate('E'), true);
        // -1 is neither Accepted nor Rejected, so a result still at -1 after the wait means the
        // key closed nothing.
        dialog.setResult(-1);
        dialog.show();
        dialog.activateWindow();
        // The window must be active before the key events can reach the focused widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(focused, dialog.trustButton());
        QTest::keyClick(focused, static_cast<Qt::Key>(c.key), c.modifiers);
        (void)QTest::qWaitFor([&] { return dialog.result() != -1; }, 400);  // a mnemonic clicks after a short flash
        EXPECT_EQ(dialog.result(), c.result);
    }
}
