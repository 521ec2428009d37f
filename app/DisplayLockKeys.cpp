/*
 * Reads Caps, Num and Scroll Lock from the X server's XKB indicators, using the display connection
 * of a running Qt application on xcb.
 */
#include "app/DisplayLockKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// Last: Xlib defines macros (None, Bool, KeyPress) that Qt's headers must not see.
#include <X11/XKBlib.h>

std::optional<LockKeys> DisplayLockKeys()
{
#if QT_CONFIG(xcb)
    const auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr)
        return std::nullopt;
    bool answered = false;
    // Passing True as only_if_exists asks only for an atom that already exists. A missing atom or
    // a failed query reads as off and does not count as an answer.
    const auto on = [&](const char* name) {
        const Atom atom = XInternAtom(display, name, True);
        Bool lit = False;
        if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &lit, nullptr, nullptr))
            return false;
        answered = true;
        return lit == True;
    };
    const LockKeys keys{on("Caps Lock"), on("Num Lock"), on("Scroll Lock")};
    if (!answered)
        return std::nullopt;
    return keys;
#else
    return std::nullopt;
#endif
}
