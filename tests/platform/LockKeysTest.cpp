/*
 * Checks that ReadLockKeys turns LED brightness files under a directory into caps, num and scroll
 * flags, where any LED named for a lock with brightness 1 turns it on, and that a missing
 * directory yields all flags off.
 */
#include "platform/keyboard/LockKeys.h"

#include "../support/TempTree.h"

#include <gtest/gtest.h>

TEST(LockKeys, ReadsEachLockFromItsLeds)
{
    TempTree leds;
    leds.File("input3::capslock/brightness", "1\n");
    leds.File("input3::numlock/brightness", "0\n");
    leds.File("input7::numlock/brightness", "1\n");  // any keyboard that has it on
    leds.File("input3::scrolllock/brightness", "0\n");
    leds.File("phy0-led/brightness", "1\n");

    const LockKeys keys = ReadLockKeys(leds.path());
    EXPECT_TRUE(keys.caps);
    EXPECT_TRUE(keys.num);
    EXPECT_FALSE(keys.scroll);

    const LockKeys none = ReadLockKeys(leds.path("missing"));
    EXPECT_FALSE(none.caps || none.num || none.scroll);
}
