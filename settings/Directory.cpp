/*
 * Edits a single text, rootDir, in a line edit. The text is loaded when the page is first shown
 * and stored as typed when the page is left.
 */
#include "settings/Directory.h"

#include "platform/fs/Paths.h"
#include "settings/ProfilePage.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

Directory::Directory() : PropertyPage(QStringLiteral("Initial Root Directory")), m_directory(new QLineEdit)
{
    auto* note = new QLabel(QStringLiteral("The directory starts with a forward slash, for example /pub/linux. "
                                           "Leave it blank when no particular directory is wanted."));
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Initial &Remote Root Directory:"));
    label->setBuddy(m_directory);
    layout->addWidget(label);
    layout->addWidget(m_directory);
    layout->addWidget(note);
    layout->addStretch();
}

void Directory::LoadControls() { m_directory->setText(QString::fromStdString(rootDir)); }

bool Directory::StoreControls()
{
    rootDir = m_directory->text().toStdString();
    return true;
}

// Trimming waits for OK, so the box keeps exactly what was typed while the user moves between
// pages.
void Directory::OnOK() { rootDir = TrimSpace(rootDir); }
