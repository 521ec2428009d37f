#pragma once
// The lock keys as the display's own keyboard has them: XKB's indicators over the X connection
// Qt already has, where the platform is xcb. Nothing elsewhere (offscreen, Wayland, VNC), or
// when the display will not say.

#include "platform/keyboard/LockKeys.h"

#include <optional>

std::optional<LockKeys> DisplayLockKeys();
