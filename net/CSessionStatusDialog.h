#pragma once
// "FTP Session Status": the whole status log, read-only, with "&Clear" to empty it.

#include "platform/prompt/UserPrompt.h"

#include <QDialog>

class QPlainTextEdit;

class CSessionStatusDialog final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    explicit CSessionStatusDialog(QWidget* parent = nullptr);

    int DoModal() { return Prompt().RunDialog(*this); }
    int RunModal() override { return exec(); }

    QPlainTextEdit* logBox() const { return m_log; }
    /// Empties the log and the box; the dialog stays open.
    void OnClear();

private:
    QPlainTextEdit* m_log;
};
