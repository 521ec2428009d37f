#include "app/CSkerryApp.h"
#include "app/CommandLine.h"
#include "app/MessageBoxPrompt.h"
#include "platform/fs/Paths.h"
#include "platform/version/VersionInfo.h"
#include "resources/Strings.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

int main(int argc, char* argv[])
{
    // Answered without a display, before Qt reads the command line.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(HelpText(ExecutableDirectory()).c_str(), stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s\n", VersionText("tidewell").c_str());
            return 0;
        }
    }
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fputs("tidewell: no display found (DISPLAY and WAYLAND_DISPLAY are unset); to view the window anyway, "
                   "start it with QT_QPA_PLATFORM=vnc and connect a VNC viewer to localhost:5900.\n",
                   stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));

    MessageBoxPrompt prompt;
    ScopedPrompt installed(prompt);
    CSkerryApp app(QApplication::arguments(), SettingsLocation::ForUser());
    if (!app.InitInstance())
        return 1;
    if (app.closedDuringStart())
        return app.ExitInstance(0);  // closed while the splash was up
    return app.ExitInstance(QApplication::exec());
}
