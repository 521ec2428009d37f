/*
 * Implements the General page of a host profile. Members hold the profile and the controls mirror
 * them. The encryption and protocol combos are filled from two tables whose order is the combo
 * index, so index i maps to entry i in both directions. The Anonymous and Use Default boxes
 * rewrite other boxes when clicked, and a change in either combo updates the SFTP-dependent boxes
 * and the default port. StoreControls refuses only a port that ParsePort rejects, and OnOK trims
 * the texts.
 */
#include "settings/ProfilePage.h"

#include "platform/fs/Paths.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
std::string FromQ(const QString& text) { return text.toStdString(); }

} // namespace

// Walks the text in order: leading blanks, an optional "+", digits, trailing blanks, then the end.
// " +8080 " gives 8080. "", "+" and "80x" fail, and so does "70000" as soon as its fifth digit
// passes 65535.
bool ParsePort(const QString& typed, std::uint16_t& value)
{
    // Characters past the 31st are never examined.
    const std::string text = typed.left(31).toStdString();
    std::size_t at = 0;
    auto blank = [&text](std::size_t i) { return i < text.size() && (text[i] == ' ' || text[i] == '\t'); };
    while (blank(at))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    long number = 0;
    const std::size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        number = number * 10 + (text[at++] - '0');
        // Checked on every digit, so number never goes past 655359. Leading zeros are accepted:
        // "00021" gives 21.
        if (number > 65535)
            return false;
    }
    // No digit was read.
    if (at == digits)
        return false;
    while (blank(at))
        ++at;
    if (at != text.size())
        return false;
    value = static_cast<std::uint16_t>(number);
    return true;
}

// Entry order is combo order, which LoadControls, StoreControls and DefaultPort rely on.
const std::pair<FtpSecurity, const char*> kSecurityChoices[4] = {
    {FtpSecurity::TlsIfAvailable, "Use explicit FTP over TLS if available"},
    {FtpSecurity::RequireExplicitTls, "Require explicit FTP over TLS"},
    {FtpSecurity::ImplicitTls, "Require implicit FTP over TLS"},
    {FtpSecurity::PlainOnly, "Only use plain FTP (insecure)"},
};

const std::pair<RemoteProtocol, const char*> kProtocolChoices[2] = {
    {RemoteProtocol::Ftp, "FTP"},
    {RemoteProtocol::Sftp, "SFTP (over SSH)"},
};

Profile::Profile(std::string email, bool noKeyring)
    : PropertyPage(QStringLiteral("General")), m_email(std::move(email)), m_name(new QLineEdit), m_host(new QLineEdit),
      m_port(new QLineEdit), m_user(new QLineEdit), m_password(new QLineEdit),
      m_useDefault(new QCheckBox(QStringLiteral("Use &Default"))), m_savePassword(new QCheckBox(QStringLiteral("&Save Password"))),
      m_anonymous(new QCheckBox(QStringLiteral("&Anonymous"))), m_passive(new QCheckBox(QStringLiteral("Pass&ive Connection"))),
      m_security(new QComboBox), m_protocol(new QComboBox), m_portLabel(new QLabel(QStringLiteral("FTP Server &Port:"))),
      m_keyringNote(new QLabel(QStringLiteral("No keyring answers on this desktop: a saved password is kept in the "
                                              "profile file, readable by whoever can read your files.")))
{
    m_keyringNote->setWordWrap(true);
    // The note appears only when no keyring can take the password.
    m_keyringNote->setVisible(noKeyring);
    for (const auto& [value, text] : kSecurityChoices)
        m_security->addItem(QString::fromUtf8(text));
    for (const auto& [value, text] : kProtocolChoices)
        m_protocol->addItem(QString::fromUtf8(text));
    m_password->setEchoMode(QLineEdit::Password);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_port);
    portRow->addWidget(m_useDefault);
    // Each box has its key (Alt and the underlined letter); the label of a row names its box.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Profile &Name: "), m_name);
    form->addRow(QStringLiteral("&Host Name/IP Address: "), m_host);
    form->addRow(QStringLiteral("P&rotocol:"), m_protocol);
    m_portLabel->setBuddy(m_port);
    form->addRow(m_portLabel, portRow);
    form->addRow(QStringLiteral("&Encryption:"), m_security);
    form->addRow(QStringLiteral("&User ID: "), m_user);
    form->addRow(QStringLiteral("Pass&word: "), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_savePassword);
    layout->addWidget(m_keyringNote);
    layout->addWidget(m_anonymous);
    layout->addWidget(m_passive);
    layout->addStretch();

    connect(m_anonymous, &QCheckBox::clicked, this, &Profile::OnAnonymousClicked);
    connect(m_useDefault, &QCheckBox::clicked, this, &Profile::OnUseDefaultClicked);
    const auto choiceChanged = [this] {
        ShowProtocol();
        // While Use Default is checked, changing either combo rewrites the port: choosing SFTP
        // shows 22, and implicit TLS shows 990.
        if (m_useDefault->isChecked())
            m_port->setText(DefaultPort());
    };
    connect(m_security, &QComboBox::currentIndexChanged, this, choiceChanged);
    connect(m_protocol, &QComboBox::currentIndexChanged, this, choiceChanged);
}

// An empty combo reports -1, which reads here as the first entry, FTP.
RemoteProtocol Profile::ChosenProtocol() const { return kProtocolChoices[std::max(0, m_protocol->currentIndex())].first; }

void Profile::ShowProtocol()
{
    // The disabled boxes keep their values, and StoreControls still takes them.
    const bool sftp = ChosenProtocol() == RemoteProtocol::Sftp;
    m_security->setEnabled(!sftp);
    m_passive->setEnabled(!sftp);
    m_portLabel->setText(sftp ? QStringLiteral("SFTP Server &Port:") : QStringLiteral("FTP Server &Port:"));
}

QString Profile::DefaultPort() const
{
    if (ChosenProtocol() == RemoteProtocol::Sftp)
        return QStringLiteral("22");
    return kSecurityChoices[m_security->currentIndex()].first == FtpSecurity::ImplicitTls ? QStringLiteral("990")
                                                                                         : QStringLiteral("21");
}

void Profile::LoadControls()
{
    m_anonymous->setChecked(anonymous != 0);
    m_host->setText(ToQ(host));
    m_password->setText(ToQ(password));
    m_name->setText(ToQ(name));
    m_savePassword->setChecked(savePassword != 0);
    m_user->setText(ToQ(user));
    // Use Default is checked before the combos are set. A combo change below therefore runs
    // choiceChanged with it in effect, which can replace the port just loaded with the default.
    m_port->setText(QString::number(port));
    m_useDefault->setChecked(useDefaultPort != 0);
    m_passive->setChecked(passive != 0);
    // A value found in neither table leaves its combo at the index it already had.
    for (int i = 0; i < 4; ++i)
        if (kSecurityChoices[i].first == security)
            m_security->setCurrentIndex(i);
    for (int i = 0; i < 2; ++i)
        if (kProtocolChoices[i].first == protocol)
            m_protocol->setCurrentIndex(i);
    // Called directly because setCurrentIndex emits nothing when the index does not change.
    ShowProtocol();
}

void Profile::ShowAnonymous()
{
    m_user->setText(QStringLiteral("anonymous"));
    m_user->setEnabled(false);
    // Shown in clear because the box now holds an e-mail address.
    m_password->setEchoMode(QLineEdit::Normal);
}

void Profile::AfterFirstShow()
{
    // A new profile starts with its name; a profile edited, with the host it reaches.
    (name.empty() ? m_name : m_host)->setFocus(Qt::OtherFocusReason);
    // The password loaded by LoadControls is kept; ShowAnonymous replaces only the user.
    if (anonymous != 0) {
        ShowAnonymous();
        // A stored password is shown as it is; only an empty one is replaced by the address.
        if (password.empty())
            m_password->setText(ToQ(m_email));
    }
    if (useDefaultPort != 0) {
        // A stored custom port is not shown while Use Default is set. The disabled box is still
        // parsed by StoreControls.
        m_port->setText(DefaultPort());
        m_port->setEnabled(false);
    }
}

void Profile::OnAnonymousClicked()
{
    if (m_anonymous->isChecked()) {
        ShowAnonymous();
        // Unlike AfterFirstShow, checking the box always replaces the password with the address.
        m_password->setText(ToQ(m_email));
        return;
    }
    m_user->setEnabled(true);
    // Normal echo is the sign that the anonymous view is showing. If it is not, the password box
    // is left alone.
    if (m_password->echoMode() == QLineEdit::Password)
        return;
    // Back to the password of the last data exchange, not the address shown meanwhile.
    m_password->setEchoMode(QLineEdit::Password);
    // The member holds the value from the last StoreControls, or from LoadControls if the page has
    // not been left yet.
    m_password->setText(ToQ(password));
}

void Profile::OnUseDefaultClicked()
{
    if (m_useDefault->isChecked())
        m_port->setText(DefaultPort());
    // Unchecking keeps the default number in the box, which becomes editable.
    m_port->setEnabled(!m_useDefault->isChecked());
}

bool Profile::StoreControls()
{
    // In this order, so that a bad port is reported after the texts above it were taken.
    anonymous = m_anonymous->isChecked() ? 1 : 0;
    host = FromQ(m_host->text());
    password = FromQ(m_password->text());
    name = FromQ(m_name->text());
    savePassword = m_savePassword->isChecked() ? 1 : 0;
    user = FromQ(m_user->text());
    // On refusal, the members above are already overwritten while those below keep their values.
    // port itself is unchanged, because ParsePort writes only on success.
    if (!ParsePort(m_port->text(), port)) {
        MessageBox(kEnterInteger);
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    useDefaultPort = m_useDefault->isChecked() ? 1 : 0;
    passive = m_passive->isChecked() ? 1 : 0;
    // An empty combo stores the first entry.
    security = kSecurityChoices[std::max(0, m_security->currentIndex())].first;
    protocol = ChosenProtocol();
    return true;
}

void Profile::OnOK()
{
    host = TrimSpace(host);
    password = TrimSpace(password);
    user = TrimSpace(user);
    name = TrimSpace(name);
    // A name made only of blanks is empty by now and is reported; RunHostProfileSheet then returns
    // false.
    if (name.empty())
        MessageBox(kProfileDiscarded);
}
