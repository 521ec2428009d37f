#pragma once
// Playing the user's part in a property sheet run through the prompt seam.

#include "platform/prompt/UserPrompt.h"
#include "settings/CSheet.h"

#include <functional>

/// Plans the next modal dialog as a sheet: it is shown, act does what the user does, and the
/// sheet's result is what the dialog returns (act ends with accept() or reject(), or leaves
/// the sheet open, which counts as a cancel).
inline void PlanSheet(ScriptedPrompt& prompt, std::function<void(CSheet&)> act)
{
    prompt.PlanDialog([act = std::move(act)](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<CSheet&>(dialog);
        sheet.show();
        act(sheet);
        const int result = sheet.isVisible() ? QDialog::Rejected : sheet.result();
        sheet.hide();
        return result;
    });
}

template <typename Page>
Page& PageOf(CSheet& sheet, int index)
{
    return dynamic_cast<Page&>(*sheet.page(index));
}
