/*
 * Holds one row per command, with its menu label, status-bar prompt, tool tip and icon name.
 * Callers can list all rows or look one up by id. The table is a constant array, so the span and
 * the references handed out stay valid for the whole run.
 */
#include "resources/Commands.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// An empty icon name marks a command with no image.
constexpr const char* kNoIcon = "";

// Rows are not in id order, and the lookup scans linearly, so a new row can go anywhere. Several
// rows have an empty prompt and tool tip.
constexpr std::array kCommands{
    CommandInfo{Command::Connect, "&Connect...", "Connect to remote FTP server", "Connect", "connect"},
    CommandInfo{Command::Option, "&Option...", "", "", kNoIcon},
    CommandInfo{Command::NewFolder, "&New Folder", "Create a new directory", "Create a new directory",
                "new-folder"},
    CommandInfo{Command::Delete, "&Delete", "Delete a directory or files from a selected directory",
                "Delete files or a directory", "delete"},
    CommandInfo{Command::Rename, "&Rename", "Rename a directory or a file from a selected directory",
                "Rename a file or a directory", "rename"},
    CommandInfo{Command::ExpandAllSubDirs, "&Expand All Sub Dir", "", "", kNoIcon},
    CommandInfo{Command::CopyToOtherRegion, "&Copy to Other Region", "Copy the selection into the directory selected in the other region",
                "Copy to the other region (F5)", "copy-to-other-region"},
    CommandInfo{Command::RefreshFolder, "Refresh &Folder", "Fresh folder", "Refresh folder", "refresh-folder"},
    CommandInfo{Command::RefreshAll, "Refresh &All", "Fresh the whole tree", "Refresh tree", "refresh-all"},
    CommandInfo{Command::ArrangeByName, "by &Name", "", "", kNoIcon},
    CommandInfo{Command::ArrangeByDate, "by &Date", "", "", kNoIcon},
    CommandInfo{Command::ArrangeByType, "by &Type", "", "", kNoIcon},
    CommandInfo{Command::ArrangeBySize, "by &Size", "", "", kNoIcon},
    CommandInfo{Command::SessionStatus, "Session Stat&us...", "Ftp session status information", "Status", kNoIcon},
    CommandInfo{Command::About, "&About Tidewell...", "Display program information, version number and copyright",
                "About", "about"},
    CommandInfo{Command::Exit, "E&xit", "Quit the application", "Exit", kNoIcon},
    CommandInfo{Command::HelpTopics, "&Help Topics", "List Help topics", "Help Topics", kNoIcon},
    CommandInfo{Command::ContextHelp, "What's &This?", "Display help for clicked on buttons, menus and windows",
                "Help", "context-help"},
    CommandInfo{Command::ViewToolbar, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar", kNoIcon},
    CommandInfo{Command::ViewStatusBar, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar", kNoIcon},
};

} // namespace

// The span views the static array directly, so it never dangles.
std::span<const CommandInfo> CommandTable() { return kCommands; }

const CommandInfo& InfoOf(Command id)
{
    // Returns the first row whose id matches.
    const auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const CommandInfo& c) { return c.id == id; });
    if (it == kCommands.end())
        std::abort();  // every Command has a row; a missing one is a build mistake
    return *it;
}
