/*
 * Builds the about dialog: a version line from the program's version information, the free memory,
 * and the free disk space where the current directory is. Each query that yields nothing shows
 * "Unavailable". The lines sit in a column beside a 64-pixel program icon, with an OK button
 * spanning the row below them.
 */
#include "app/CAboutBox.h"

#include "app/ProgramIcon.h"
#include "platform/system/SystemInfo.h"
#include "platform/version/VersionInfo.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

QString VersionLine(const RegistryKeyPath& keyPath)
{
    std::string version;
    // A failed read still gives the label with nothing after it, so the dialog always has a
    // version line.
    if (!keyPath.ReadVersionString("ProductVersion", version))
        return QStringLiteral("Tidewell Version ");
    for (char& c : version)
        c = c == ',' ? '.' : c;
    return QStringLiteral("Tidewell Version ") + QString::fromStdString(version);
}

CAboutBox::CAboutBox(const RegistryKeyPath& keyPath, QWidget* parent)
    : QDialog(parent), m_version(new QLabel(VersionLine(keyPath))), m_memory(new QLabel), m_disk(new QLabel)
{
    setWindowTitle(QStringLiteral("About Tidewell"));
    if (const auto memory = AvailableMemoryKiB())
        m_memory->setText(QStringLiteral("%1 KB free memory available").arg(*memory));
    else
        m_memory->setText(QStringLiteral("Unavailable"));
    if (const auto disk = FreeDiskSpace("."))
        m_disk->setText(QStringLiteral("%1 KB Free on %2").arg(disk->freeKiB).arg(QString::fromStdString(disk->mountPoint)));
    else
        m_disk->setText(QStringLiteral("Unavailable"));

    auto* icon = new QLabel;
    icon->setPixmap(ProgramIcon().pixmap(QSize(64, 64)));  // at the screen's pixel ratio
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    int row = 0;
    // Each line takes the next row of column 1. Afterwards row is one past the last line, so the
    // OK button spans both columns beneath them.
    for (QLabel* line : {m_version, new QLabel(QStringLiteral("Copyright (C) 2026 Orvane Inc. All rights reserved.")),
                         new QLabel(QStringLiteral("https://www.orvane.example/tidewell")),
                         new QLabel(QStringLiteral("support@orvane.example")), m_memory, m_disk})
        grid->addWidget(line, row++, 1);
    grid->addWidget(ok, row, 0, 1, 2);
}
