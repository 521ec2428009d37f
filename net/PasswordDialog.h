#pragma once
// Asks for the password of a profile that does not save it (or whose keyring holds none), or
// for another secret such as the passphrase of an SSH key.

#include "platform/prompt/UserPrompt.h"

#include <QDialog>
#include <string>

class QLineEdit;

class PasswordDialog final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    PasswordDialog(const std::string& user, const std::string& host, QWidget* parent = nullptr);
    /// label: what is asked for, with the mnemonic of the box ("&Passphrase of ...:").
    PasswordDialog(const QString& title, const QString& label, QWidget* parent = nullptr);

    int RunModal() override { return exec(); }

    std::string password() const;
    QLineEdit* passwordBox() const { return m_password; }

private:
    QLineEdit* m_password;
};
