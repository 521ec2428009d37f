// Test programs with widgets: Qt's offscreen platform unless one is chosen explicitly, so
// tests never open windows on a developer's screen and run where there is no display. The
// per-user data directory (trusted certificates) is a fresh one, never the user's own.

#include "TempTree.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const TempTree data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    // Nor the user's keyring: only tests run inside a keyring of their own
    // (scripts/with_keyring.sh) reach one.
    if (std::getenv("TIDEWELL_TEST_KEYRING") == nullptr)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tidewell-test-bus", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
