/*
 * Holds one global pointer to the installed prompt, which ScopedPrompt sets and restores in stack
 * order, and routes every helper through Prompt. ScriptedPrompt records each box shown, answers
 * from queued plans and counts the questions and dialogs it met with no plan left.
 */
#include "platform/prompt/UserPrompt.h"

#include <cstdio>
#include <cstdlib>

namespace {
UserPrompt* installed = nullptr;
}

UserPrompt& Prompt()
{
    if (installed == nullptr) {
        std::fputs("tidewell: a prompt was shown before any was installed\n", stderr);
        std::abort();
    }
    return *installed;
}

// Guards must end in reverse order of creation; otherwise a later guard restores a prompt that an
// earlier guard had already taken away.
ScopedPrompt::ScopedPrompt(UserPrompt& prompt) : m_previous(installed) { installed = &prompt; }

ScopedPrompt::~ScopedPrompt() { installed = m_previous; }

void MessageBox(const std::string& text) { Prompt().Show(text, PromptButtons::Ok, PromptIcon::Exclamation); }

void MessageBox(const Result& result)
{
    // A successful result shows nothing.
    if (!result)
        MessageBox(result.reason());
}

bool AskYesNo(const std::string& text)
{
    return Prompt().Show(text, PromptButtons::YesNo, PromptIcon::Exclamation) == PromptAnswer::Yes;
}

PromptAnswer ScriptedPrompt::Show(const std::string& text, PromptButtons buttons, PromptIcon icon)
{
    m_shown.push_back({text, buttons, icon});
    // OK boxes consume no planned answer, so the plan queue serves only boxes that offer a choice.
    if (buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    if (m_planned.empty()) {
        ++m_unplanned;
        // With the plan used up, a YesNo box gets No and an OkCancel box gets Cancel.
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
    const PromptAnswer answer = m_planned.front();
    m_planned.pop_front();
    return answer;
}

int ScriptedPrompt::RunDialog(ModalDialog& dialog)
{
    // With no dialog step queued, a dialog that has question text goes through Show as a YesNo
    // box: it is recorded there and takes the next planned answer, or No.
    if (m_dialogSteps.empty() && !dialog.QuestionText().empty())
        return dialog.AnswerPlainly(Show(dialog.QuestionText(), PromptButtons::YesNo, PromptIcon::Exclamation));
    if (m_dialogSteps.empty()) {
        ++m_unplanned;
        return 0;
    }
    // The step is moved out and popped before it runs, so any dialog it opens takes the following
    // step.
    const std::function<int(ModalDialog&)> step = std::move(m_dialogSteps.front());
    m_dialogSteps.pop_front();
    return step(dialog);
}

std::vector<std::string> ScriptedPrompt::texts() const
{
    std::vector<std::string> out;
    out.reserve(m_shown.size());
    for (const Shown& s : m_shown)
        out.push_back(s.text);
    return out;
}

void ScriptedPrompt::Clear()
{
    m_planned.clear();
    m_dialogSteps.clear();
    m_shown.clear();
    m_beeps = 0;
    m_unplanned = 0;
}
