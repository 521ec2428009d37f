#pragma once
// A copy's questions put through the prompt seam, so that a test's ScriptedPrompt plays the user:
// a conflict as the plain question (Yes overwrites, No skips), a question as Yes/No, a message
// as a box.

#include "platform/prompt/UserPrompt.h"
#include "core/transfer/CopyObserver.h"

class PromptingObserver : public CopyObserver {
public:
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        ConflictAnswer answer;
        if (AskYesNo(ConflictQuestion(conflict)))
            answer.choice = ConflictChoice::Overwrite;
        return answer;
    }
    bool Confirm(const std::string& question) override { return AskYesNo(question); }
    void Tell(const std::string& message) override { MessageBox(message); }
};
