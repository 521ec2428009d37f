/*
 * Scans one directory of LED entries and reads the brightness file of each entry whose name ends
 * in a lock suffix. A lock is on when any matching LED is lit, so several keyboards combine by OR.
 */
#include "platform/keyboard/LockKeys.h"

#include <filesystem>
#include <fstream>

namespace {

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool LedOn(const std::filesystem::path& led)
{
    std::ifstream in(led / "brightness");
    int brightness = 0;
    // A missing or non-numeric brightness file reads as off.
    return in >> brightness && brightness > 0;
}

} // namespace

LockKeys ReadLockKeys(const std::string& ledsDirectory)
{
    LockKeys keys;
    std::error_code ec;
    // An error opening or advancing the directory ends the scan quietly with what was found so
    // far; a missing directory gives all locks off.
    for (std::filesystem::directory_iterator it(ledsDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EndsWith(name, "::capslock"))
            keys.caps = keys.caps || LedOn(it->path());
        else if (EndsWith(name, "::numlock"))
            keys.num = keys.num || LedOn(it->path());
        else if (EndsWith(name, "::scrolllock"))
            keys.scroll = keys.scroll || LedOn(it->path());
    }
    return keys;
}
