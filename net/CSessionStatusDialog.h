#pragma once
// "FTP Session Status": the whole session log, read-only, opened at its newest line and
// following the lines that come while it is open; "&Clear" empties it, "Save &As..." writes
// it to a file the user names.

#include "platform/prompt/UserPrompt.h"

#include <QDialog>
#include <QFileDialog>

class QPlainTextEdit;

/// Asks where the log goes; run through the prompt, so tests name the file.
class LogFileDialog final : public QFileDialog, public ModalDialog {
    Q_OBJECT
public:
    explicit LogFileDialog(QWidget* parent = nullptr);
    int RunModal() override { return exec(); }
    /// The file chosen, once accepted.
    QString chosenFile() const;
};

class CSessionStatusDialog final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    explicit CSessionStatusDialog(QWidget* parent = nullptr);

    int DoModal() { return Prompt().RunDialog(*this); }
    int RunModal() override { return exec(); }

    QPlainTextEdit* logBox() const { return m_log; }
    /// Empties the log and the box; the dialog stays open.
    void OnClear();
    /// Asks for a file and writes the log there, whole or not at all; the user is told when
    /// it could not be written.
    void OnSaveAs();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Follow(const QString& line);

    QPlainTextEdit* m_log;
};
