/*
 * A small modal dialog with one masked line edit that asks either for a user's password at a host
 * or for any secret whose title and label the caller gives. password() returns the typed text as a
 * UTF-8 string.
 */
#include "net/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(const std::string& user, const std::string& host, QWidget* parent)
    : PasswordDialog(QStringLiteral("Password"),
                     QStringLiteral("&Password for %1 at %2:")
                         .arg(QString::fromStdString(user).toHtmlEscaped(), QString::fromStdString(host).toHtmlEscaped()),
                     parent)
{
}

PasswordDialog::PasswordDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), m_password(new QLineEdit)
{
    setWindowTitle(title);
    auto* label = new QLabel(text);
    // The label's mnemonic moves to the masked box, which also takes the first focus below.
    label->setBuddy(m_password);
    m_password->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_password);
    layout->addWidget(buttons);
    m_password->setFocus();
}

std::string PasswordDialog::password() const { return m_password->text().toStdString(); }
