/*
 * Holds five options as public members. They are copied into the widgets when the page is first
 * shown and copied back when it is left; StoreControls never refuses.
 */
#include "settings/Preference.h"

#include "core/settings/AppSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

Preference::Preference()
    : PropertyPage(QStringLiteral("Email")), m_email(new QLineEdit),
      m_confirmDelete(new QCheckBox(QStringLiteral("&Ask before deleting files"))),
      m_directServerCopy(new QCheckBox(QStringLiteral("Let two FTP servers copy &between themselves (FXP) where they allow it"))),
      m_transfersAtOnce(new QSpinBox),
      m_copyInDialog(new QCheckBox(QStringLiteral("Copy in the &foreground with the \"Copying...\" dialog, not in the transfer queue")))
{
    // setValue clamps to this range, so a stored 0 shows as 1 and is stored back as 1 once the
    // page is left.
    m_transfersAtOnce->setRange(1, 10);
    m_transfersAtOnce->setAccessibleName(QStringLiteral("Files copied at once"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Your &Email Address:"));
    label->setBuddy(m_email);
    layout->addWidget(label);
    layout->addWidget(m_email);
    layout->addSpacing(12);
    layout->addWidget(m_confirmDelete);
    layout->addWidget(m_directServerCopy);
    auto* atOnce = new QHBoxLayout;
    auto* atOnceLabel = new QLabel(QStringLiteral("Files copied at &once, each over a login of its own:"));
    atOnceLabel->setBuddy(m_transfersAtOnce);
    atOnce->addWidget(atOnceLabel);
    atOnce->addWidget(m_transfersAtOnce);
    atOnce->addStretch();
    layout->addLayout(atOnce);
    layout->addWidget(m_copyInDialog);
    layout->addStretch();
}

void Preference::BeforeFirstShow()
{
    // This changes the member itself, even if the sheet is later cancelled.
    if (email.empty())
        email = kDefaultEmail;
}

void Preference::LoadControls()
{
    m_email->setText(QString::fromStdString(email));
    m_confirmDelete->setChecked(confirmDelete);
    m_directServerCopy->setChecked(directServerCopy);
    m_transfersAtOnce->setValue(transfersAtOnce);
    m_copyInDialog->setChecked(copyInDialog);
}

bool Preference::StoreControls()
{
    // The address is taken untrimmed, and may be empty.
    email = m_email->text().toStdString();
    confirmDelete = m_confirmDelete->isChecked();
    directServerCopy = m_directServerCopy->isChecked();
    transfersAtOnce = m_transfersAtOnce->value();
    copyInDialog = m_copyInDialog->isChecked();
    return true;
}
