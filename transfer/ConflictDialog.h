#pragma once
// What to do with a file a copy finds in its way: both files with their places, sizes and
// times (the newer one marked), the choices of Decide, a name for Rename, and "Apply to all
// remaining conflicts in this copy". It opens beside the copy's progress dialog, whose lines
// stay readable.

#include "platform/prompt/UserPrompt.h"
#include "core/transfer/Conflict.h"

#include <QDialog>
#include <map>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class ConflictDialog final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    /// beside: the window to stand next to (nullptr: centred over parent).
    ConflictDialog(const Conflict& conflict, QWidget* beside, QWidget* parent = nullptr);

    int RunModal() override { return exec(); }
    std::string QuestionText() const override { return ConflictQuestion(m_conflict); }
    /// Yes overwrites, No skips.
    int AnswerPlainly(PromptAnswer answer) override;

    /// The choice made; rejected: the copy is to stop.
    ConflictAnswer answer() const;

    QRadioButton* choiceButton(ConflictChoice choice) const { return m_buttons.at(choice); }
    QCheckBox* applyToAll() const { return m_all; }
    QLineEdit* newName() const { return m_newName; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Conflict m_conflict;
    QWidget* m_beside;
    std::map<ConflictChoice, QRadioButton*> m_buttons;
    QCheckBox* m_all;
    QLineEdit* m_newName;
    bool m_plain = false;  // answered by AnswerPlainly
    ConflictChoice m_plainChoice = ConflictChoice::Skip;
};

/// Runs ConflictDialog for conflict through the prompt seam.
ConflictAnswer AskInDialog(const Conflict& conflict, QWidget* beside, QWidget* parent);
