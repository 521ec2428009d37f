#include "settings/Preference.h"

#include "settings/AppSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

Preference::Preference() : PropertyPage(QStringLiteral("Email")), m_email(new QLineEdit)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Your Email Address:")));
    layout->addWidget(m_email);
    layout->addStretch();
}

void Preference::BeforeFirstShow()
{
    if (email.empty())
        email = kDefaultEmail;
}

void Preference::LoadControls() { m_email->setText(QString::fromStdString(email)); }

bool Preference::StoreControls()
{
    email = m_email->text().toStdString();
    return true;
}
