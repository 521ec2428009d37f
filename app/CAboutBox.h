#pragma once
// "About Tidewell": the version from the program's version information, the free memory and
// the free space where the current directory is.

#include "platform/prompt/UserPrompt.h"

#include <QDialog>

class QLabel;
struct RegistryKeyPath;

class CAboutBox final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    CAboutBox(const RegistryKeyPath& keyPath, QWidget* parent = nullptr);

    int DoModal() { return Prompt().RunDialog(*this); }
    int RunModal() override { return exec(); }

    QLabel* versionLine() const { return m_version; }
    QLabel* memoryLine() const { return m_memory; }
    QLabel* diskLine() const { return m_disk; }

private:
    QLabel* m_version;
    QLabel* m_memory;
    QLabel* m_disk;
};

/// "Tidewell Version " and the product version with its commas made full stops.
QString VersionLine(const RegistryKeyPath& keyPath);
