#pragma once
// The "General" page of the Host Profile sheet: name, host, port and login of one profile.
// "Anonymous" fills in and locks the user and offers the e-mail address as the password;
// "Use Default" fills in and locks the protocol's port (21, 990 for implicit TLS, 22 for SFTP).
// SFTP has no encryption choice (SSH encrypts everything) and no passive mode.

#include "platform/ftp/FtpSecurity.h"
#include "platform/remote/RemoteConnection.h"
#include "settings/CSheet.h"

#include <cstdint>
#include <string>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class Profile final : public PropertyPage {
    Q_OBJECT
public:
    /// email is the address offered as the anonymous password; noKeyring: a saved password
    /// can only go to the profile file, which the page says.
    explicit Profile(std::string email, bool noKeyring = true);

    std::string name;
    std::string host;
    std::string user;
    std::string password;
    std::int32_t anonymous = 0;
    std::int32_t savePassword = 0;
    std::int32_t useDefaultPort = 1;
    std::int32_t passive = 1;  ///< new profiles: active mode fails behind most NAT and firewalls
    std::uint16_t port = 21;
    FtpSecurity security = FtpSecurity::TlsIfAvailable;
    RemoteProtocol protocol = RemoteProtocol::Ftp;

    bool StoreControls() override;
    /// Trims the texts; an empty name is reported (the sheet still closes).
    void OnOK() override;

    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* hostBox() const { return m_host; }
    QLineEdit* portBox() const { return m_port; }
    QLineEdit* userBox() const { return m_user; }
    QLineEdit* passwordBox() const { return m_password; }
    QCheckBox* useDefaultBox() const { return m_useDefault; }
    QCheckBox* anonymousBox() const { return m_anonymous; }
    QComboBox* securityBox() const { return m_security; }
    QComboBox* protocolBox() const { return m_protocol; }
    QCheckBox* passiveBox() const { return m_passive; }
    /// What the page says about where a saved password goes; hidden while a keyring takes it.
    QLabel* keyringNote() const { return m_keyringNote; }

protected:
    void LoadControls() override;
    void AfterFirstShow() override;

private:
    void OnAnonymousClicked();
    void OnUseDefaultClicked();
    void ShowAnonymous();
    RemoteProtocol ChosenProtocol() const;
    /// The boxes that mean nothing to SFTP are disabled while it is chosen.
    void ShowProtocol();
    /// The port "Use Default" stands for: 22 for SFTP, 990 with implicit TLS, else 21.
    QString DefaultPort() const;

    std::string m_email;
    QLineEdit* m_name;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_useDefault;
    QCheckBox* m_savePassword;
    QCheckBox* m_anonymous;
    QCheckBox* m_passive;
    QComboBox* m_security;
    QComboBox* m_protocol;
    QLabel* m_portLabel;
    QLabel* m_keyringNote;
};

/// The choices of the Encryption box, in its order.
extern const std::pair<FtpSecurity, const char*> kSecurityChoices[4];
/// The choices of the Protocol box, in its order.
extern const std::pair<RemoteProtocol, const char*> kProtocolChoices[2];

/// Reads a port as typed: at most 31 characters, blanks or tabs around it, an optional "+".
/// False for anything else or a value outside 0..65535.
bool ParsePort(const QString& text, std::uint16_t& value);

