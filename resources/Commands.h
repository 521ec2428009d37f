#pragma once
// The program's commands: their ids, menu labels, status-bar prompts and tool tips.

#include <span>

enum class Command {
    Connect = 32771,
    Delete = 32772,
    Rename = 32773,
    Option = 32774,
    ArrangeByDate = 32778,
    NewFolder = 32779,
    RefreshFolder = 32784,
    RefreshAll = 32785,
    SessionStatus = 32791,
    ExpandAllSubDirs = 32792,
    CopyToOtherRegion = 32800,
    ArrangeBySize = 32801,
    ArrangeByType = 32793,
    ArrangeByName = 59413,
    About = 57664,
    Exit = 57665,
    HelpTopics = 57667,
    ContextHelp = 57669,
    ViewToolbar = 59392,
    ViewStatusBar = 59393,
};

struct CommandInfo {
    Command id;
    const char* label;    ///< menu text, "&" before the mnemonic
    const char* prompt;   ///< shown in the status bar while the item is highlighted
    const char* toolTip;  ///< for toolbar buttons
    const char* icon;     ///< toolbar and menu image: resources/icons/ICON.svg; "" for none
};

/// Every command, once. Labels, prompts and tool tips are exact.
std::span<const CommandInfo> CommandTable();

const CommandInfo& InfoOf(Command id);
