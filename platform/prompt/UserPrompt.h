#pragma once
// The one door through which the program shows message boxes, asks questions, beeps and
// runs modal dialogs. Production installs a box-showing implementation; tests install
// ScriptedPrompt, which answers from a plan and records what was shown.

#include "platform/fs/Failure.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

enum class PromptButtons { Ok, OkCancel, YesNo };
enum class PromptIcon { Exclamation, Question, Information, Stop };
enum class PromptAnswer { Ok, Cancel, Yes, No };

/// A modal dialog, run through the prompt so that tests can play the user's part.
class ModalDialog {
public:
    virtual ~ModalDialog() = default;
    /// Shows the dialog and waits until the user closes it; returns its result (accepted
    /// dialogs give 1, cancelled ones 0).
    virtual int RunModal() = 0;
    /// A dialog that stands for a question with more answers than Yes and No: its text, and
    /// its result for a plain Yes or No, so that a script of Yes and No answers it too. Empty
    /// for other dialogs.
    virtual std::string QuestionText() const { return {}; }
    virtual int AnswerPlainly(PromptAnswer answer)
    {
        (void)answer;
        return 0;
    }
};

class UserPrompt {
public:
    virtual ~UserPrompt() = default;

    /// Shows text in a box captioned with the application title and waits for an answer.
    virtual PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon icon) = 0;

    /// The short warning sound of a refused action.
    virtual void Beep() = 0;

    /// Runs dialog modally and returns its result.
    virtual int RunDialog(ModalDialog& dialog) = 0;
};

/// The installed prompt. Showing anything while none is installed is a programming error
/// (it aborts), so a test can never fall through to a real modal box.
UserPrompt& Prompt();

/// Installs prompt for the life of this guard and restores the previous one afterwards.
class ScopedPrompt {
public:
    explicit ScopedPrompt(UserPrompt& prompt);
    ~ScopedPrompt();
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;

private:
    UserPrompt* m_previous;
};

/// Shorthand for the common case: an OK box with the exclamation icon.
void MessageBox(const std::string& text);

/// Shows why result failed, when it did.
void MessageBox(const Result& result);

/// Shorthand for a Yes/No question; true for Yes.
bool AskYesNo(const std::string& text);

/// Scripted stand-in for tests: answers from a queue and records every text shown.
class ScriptedPrompt final : public UserPrompt {
public:
    struct Shown {
        std::string text;
        PromptButtons buttons;
        PromptIcon icon;
    };

    /// Queues the answer for the next box that offers a choice (OkCancel or YesNo).
    void Plan(PromptAnswer answer) { m_planned.push_back(answer); }

    /// Queues what the user does with the next modal dialog: the step gets the dialog
    /// (to be cast to its class) and returns the dialog's result.
    void PlanDialog(std::function<int(ModalDialog&)> step) { m_dialogSteps.push_back(std::move(step)); }

    PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon icon) override;
    void Beep() override { ++m_beeps; }
    /// Plays the next planned step; without one a question dialog takes the next planned Yes
    /// or No (recorded like a box of its text), and any other counts as unplanned and is
    /// cancelled.
    int RunDialog(ModalDialog& dialog) override;

    const std::vector<Shown>& shown() const { return m_shown; }
    std::vector<std::string> texts() const;
    int beeps() const { return m_beeps; }
    /// Questions asked and dialogs run with no plan left (each was answered No or Cancel).
    int unplanned() const { return m_unplanned; }
    bool exhausted() const { return m_planned.empty() && m_dialogSteps.empty(); }
    void Clear();

private:
    std::deque<PromptAnswer> m_planned;
    std::deque<std::function<int(ModalDialog&)>> m_dialogSteps;
    std::vector<Shown> m_shown;
    int m_beeps = 0;
    int m_unplanned = 0;
};
