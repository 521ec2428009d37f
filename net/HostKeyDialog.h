#pragma once
// Asks the user about an SSH server's host key that known_hosts does not hold yet: its type and
// SHA-256 fingerprint, to trust for this run or always (then added to known_hosts).

#include "net/RunTrust.h"
#include "platform/prompt/UserPrompt.h"
#include "platform/remote/RemoteConnection.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

class HostKeyDialog final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    explicit HostKeyDialog(const HostKey& key, QWidget* parent = nullptr);

    int RunModal() override { return exec(); }

    const HostKey& key() const { return m_key; }
    /// What the dialog says, as shown.
    QString text() const;
    QCheckBox* alwaysBox() const { return m_always; }
    QPushButton* trustButton() const { return m_trust; }

private:
    HostKey m_key;
    QString m_text;
    QCheckBox* m_always;
    QPushButton* m_trust;
};

/// Asks the user, through the prompt, about each host key known_hosts does not hold. A key
/// trusted once is not asked about again in this run (a copy's second connection to the host),
/// which run remembers.
HostKeyCheck AskAboutHostKeys(RunTrust& run);
