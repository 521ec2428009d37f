/*
 * Maps the prompt's icons and button sets onto a modal QMessageBox parented to the active window,
 * then maps its result back to a PromptAnswer.
 */
#include "app/MessageBoxPrompt.h"

#include "resources/Strings.h"

#include <QApplication>
#include <QMessageBox>

PromptAnswer MessageBoxPrompt::Show(const std::string& text, PromptButtons buttons, PromptIcon icon)
{
    // Warning also covers any icon value outside the four cases below.
    QMessageBox::Icon boxIcon = QMessageBox::Warning;
    switch (icon) {
    case PromptIcon::Exclamation:
        boxIcon = QMessageBox::Warning;
        break;
    case PromptIcon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case PromptIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case PromptIcon::Stop:
        boxIcon = QMessageBox::Critical;
        break;
    }
    // Ok alone for PromptButtons::Ok or any other set.
    QMessageBox::StandardButtons choice = QMessageBox::Ok;
    if (buttons == PromptButtons::OkCancel)
        choice = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == PromptButtons::YesNo)
        choice = QMessageBox::Yes | QMessageBox::No;

    QMessageBox box(boxIcon, QString::fromUtf8(kAppTitle), QString::fromStdString(text), choice,
                    QApplication::activeWindow());
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    default:
        // Ok lands here. For Yes/No, any result other than Yes or No, such as the box being closed
        // another way, counts as No.
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
    }
}

void MessageBoxPrompt::Beep() { QApplication::beep(); }
