/*
 * Builds the modal question shown when the FTP layer meets a server certificate it does not trust,
 * and turns it into the certificate check a connection calls. The check consults the file of
 * always-trusted certificates and the run's set of certificates trusted once. It asks only when
 * neither holds the certificate, and records the answer as the user chose. The changed flag
 * decides the wording, icon and default button, so that a replaced certificate is harder to accept
 * by accident.
 */
#include "net/CertificateDialog.h"

#include <QCheckBox>
#include <cstring>
#include <set>
#include <tuple>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CertificateDialog::CertificateDialog(const FtpCertificate& certificate, bool changed, QWidget* parent)
    : QDialog(parent), m_certificate(certificate), m_changed(changed), m_headline(new QLabel), m_details(new QLabel),
      m_always(new QCheckBox(QStringLiteral("&Always trust this certificate for this server"))),
      m_trust(new QPushButton(QStringLiteral("&Trust this certificate")))
{
    const QString host = QString::fromStdString(certificate.host);
    const QString server = host + QStringLiteral(" (port ") + QString::number(certificate.port) + QStringLiteral(")");
    setWindowTitle(changed ? QStringLiteral("Certificate Changed") : QStringLiteral("Unknown Certificate"));
    // Both headlines escape the server and the problem, and the changed one carries bold markup,
    // so a name holding < or & shows as written.
    if (changed) {
        m_headline->setText(QStringLiteral("<b>WARNING: the certificate of %1 has CHANGED since you trusted it.</b><br>"
                                           "Someone may be intercepting the connection to read your password and files. "
                                           "Trust the new certificate only if the server's administrator told you "
                                           "it was replaced.")
                                .arg(server.toHtmlEscaped()));
    } else {
        m_headline->setText(QStringLiteral("The certificate of %1 cannot be verified: %2.")
                                .arg(server.toHtmlEscaped(), QString::fromStdString(certificate.problem).toHtmlEscaped()));
    }
    m_headline->setWordWrap(true);
    // The details stay plain text with tab-aligned fields, selectable so that the fingerprint can
    // be copied and compared.
    m_details->setText(QStringLiteral("Subject:\t%1\nIssuer:\t%2\nValid from:\t%3\nValid until:\t%4\nSHA-256 fingerprint:\n%5")
                           .arg(QString::fromStdString(certificate.subject), QString::fromStdString(certificate.issuer),
                                QString::fromStdString(certificate.validFrom), QString::fromStdString(certificate.validUntil),
                                QString::fromStdString(certificate.sha256)));
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setWordWrap(true);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(m_trust, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    (changed ? cancel : m_trust)->setDefault(true);
    if (changed) {
        // Enter, and Space on whatever has the focus, must never trust a changed certificate:
        // that takes a click or the button's mnemonic.
        m_trust->setAutoDefault(false);
        m_trust->setFocusPolicy(Qt::NoFocus);
        cancel->setFocus();
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* icon = new QLabel;
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(changed ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning).pixmap(size));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(m_headline, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_details);
    layout->addWidget(m_always);
    layout->addWidget(buttons);
}

QString CertificateDialog::text() const { return m_headline->text() + QStringLiteral("\n") + m_details->text(); }

FtpCertificateCheck AskAboutCertificates(RunTrust& run, const TrustedCertificates& trusted)
{
    // run is captured by reference and must outlive every connection that uses this check; trusted
    // is copied into the closure.
    return [&run, trusted](const FtpCertificate& certificate) {
        // Trusted once holds for the rest of the run: a reconnect does not ask again.
        std::set<std::tuple<std::string, std::uint16_t, std::string>>& trustedThisRun = run.certificates;
        // The once-trusted key includes the fingerprint, so a different certificate for the same
        // host and port is asked about again.
        const auto which = std::make_tuple(certificate.host, certificate.port, certificate.sha256);
        const TrustedCertificates::Verdict verdict = trusted.Check(certificate);
        if (verdict == TrustedCertificates::Verdict::Trusted || trustedThisRun.count(which) != 0)
            return true;
        // Only a Changed verdict gives the warning form; any other untrusted verdict shows the
        // unknown-certificate wording with its problem.
        CertificateDialog dialog(certificate, verdict == TrustedCertificates::Verdict::Changed);
        if (Prompt().RunDialog(dialog) != QDialog::Accepted)
            return false;
        trustedThisRun.insert(which);
        // Trusting always also stores the certificate. A nonzero result from Add is an errno value
        // shown through strerror, and the connection still goes ahead because the certificate was
        // trusted above.
        if (dialog.alwaysBox()->isChecked()) {
            if (const int error = trusted.Add(certificate))
                MessageBox("The certificate is trusted for this connection, but it could not be remembered in " +
                           trusted.file() + ": " + std::strerror(error) + ".");
        }
        return true;
    };
}
