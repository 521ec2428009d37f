#pragma once
// The prompt the running program installs: real message boxes captioned "Tidewell".

#include "platform/prompt/UserPrompt.h"

class MessageBoxPrompt final : public UserPrompt {
public:
    PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon icon) override;
    void Beep() override;
    int RunDialog(ModalDialog& dialog) override { return dialog.RunModal(); }
};
