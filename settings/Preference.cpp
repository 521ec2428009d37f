#include "settings/Preference.h"

#include "core/settings/AppSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

Preference::Preference()
    : PropertyPage(QStringLiteral("Email")), m_email(new QLineEdit),
      m_confirmDelete(new QCheckBox(QStringLiteral("&Ask before deleting files"))),
      m_directServerCopy(new QCheckBox(QStringLiteral("Let two FTP servers copy &between themselves (FXP) where they allow it")))
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Your &Email Address:"));
    label->setBuddy(m_email);
    layout->addWidget(label);
    layout->addWidget(m_email);
    layout->addSpacing(12);
    layout->addWidget(m_confirmDelete);
    layout->addWidget(m_directServerCopy);
    layout->addStretch();
}

void Preference::BeforeFirstShow()
{
    if (email.empty())
        email = kDefaultEmail;
}

void Preference::LoadControls()
{
    m_email->setText(QString::fromStdString(email));
    m_confirmDelete->setChecked(confirmDelete);
    m_directServerCopy->setChecked(directServerCopy);
}

bool Preference::StoreControls()
{
    email = m_email->text().toStdString();
    confirmDelete = m_confirmDelete->isChecked();
    directServerCopy = m_directServerCopy->isChecked();
    return true;
}
