#pragma once
// Shows a server certificate the system does not trust and lets the user trust it for this
// connection or always. A certificate that changed for a server trusted before is shown as a
// warning, with Cancel as the default.

#include "net/RunTrust.h"
#include "platform/ftp/FtpSecurity.h"
#include "platform/ftp/TrustedCertificates.h"
#include "platform/prompt/UserPrompt.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class CertificateDialog final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    CertificateDialog(const FtpCertificate& certificate, bool changed, QWidget* parent = nullptr);

    int RunModal() override { return exec(); }

    const FtpCertificate& certificate() const { return m_certificate; }
    bool changed() const { return m_changed; }
    /// The headline and the details, as shown.
    QString text() const;
    QCheckBox* alwaysBox() const { return m_always; }
    QPushButton* trustButton() const { return m_trust; }

private:
    FtpCertificate m_certificate;
    bool m_changed;
    QLabel* m_headline;
    QLabel* m_details;
    QCheckBox* m_always;
    QPushButton* m_trust;
};

/// Asks the user, through the prompt, about each certificate the system does not trust;
/// those trusted always go to trusted, and are accepted from there without asking; one
/// trusted once is not asked about again in this run (run remembers it).
FtpCertificateCheck AskAboutCertificates(RunTrust& run, const TrustedCertificates& trusted = TrustedCertificates());
