#pragma once
// Reads the state of the Caps Lock, Num Lock and Scroll Lock keys from the keyboard LEDs
// that Linux exposes under /sys/class/leds. Where no such LED exists, a key reads as off.

#include <string>

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

/// Reads the LEDs below ledsDirectory (normally "/sys/class/leds"): a lock counts as on when
/// any LED named "<device>::capslock" (numlock, scrolllock) has a non-zero brightness.
LockKeys ReadLockKeys(const std::string& ledsDirectory = "/sys/class/leds");
