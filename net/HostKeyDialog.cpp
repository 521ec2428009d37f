/*
 * Builds the question asked about an SSH host key missing from known_hosts, and the host key check
 * handed to connections. The check returns Once for a host and fingerprint trusted earlier in this
 * run, and Refuse when the user cancels. Otherwise it returns Once or Always as the checkbox says;
 * adding the key to known_hosts is left to whoever receives Always.
 */
#include "net/HostKeyDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <set>
#include <utility>

HostKeyDialog::HostKeyDialog(const HostKey& key, QWidget* parent)
    : QDialog(parent), m_key(key),
      m_always(new QCheckBox(QStringLiteral("&Always trust this key (add it to known_hosts)"))),
      m_trust(new QPushButton(QStringLiteral("&Trust")))
{
    setWindowTitle(QStringLiteral("Unknown Host Key"));
    m_text = QStringLiteral("The authenticity of %1 cannot be established: its host key is not in known_hosts.\n\n"
                            "Key type:\t%2\nFingerprint:\t%3\n\n"
                            "Trust it only if the fingerprint is the one the server's administrator gave you.")
                 .arg(QString::fromStdString(key.host), QString::fromStdString(key.type), QString::fromStdString(key.sha256));
    auto* text = new QLabel(m_text);
    // Plain text format keeps host names and key types from being read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(m_trust, QDialogButtonBox::AcceptRole);
    // Cancel is the default button, so Enter refuses the key.
    buttons->addButton(QDialogButtonBox::Cancel)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* icon = new QLabel;
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_always);
    layout->addWidget(buttons);
}

QString HostKeyDialog::text() const { return m_text; }

HostKeyCheck AskAboutHostKeys(RunTrust& run)
{
    return [&run](const HostKey& key) {
        std::set<std::pair<std::string, std::string>>& trustedThisRun = run.hostKeys;
        // A pair remembered here answers Once even when the user chose Always the first time, so
        // Always is returned at most once per host and fingerprint in a run.
        if (trustedThisRun.count({key.host, key.sha256}) != 0)
            return HostKeyTrust::Once;
        HostKeyDialog dialog(key);
        if (Prompt().RunDialog(dialog) != QDialog::Accepted)
            return HostKeyTrust::Refuse;
        trustedThisRun.insert({key.host, key.sha256});
        return dialog.alwaysBox()->isChecked() ? HostKeyTrust::Always : HostKeyTrust::Once;
    };
}
