#include "app/CSkerryApp.h"
#include "app/MessageBoxPrompt.h"
#include "resources/Strings.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

int main(int argc, char* argv[])
{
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
