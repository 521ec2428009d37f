#pragma once
// Time limits short enough for tests that wait on purpose for a silent server.

#include "platform/remote/RemoteStatus.h"

inline RemoteTimeouts ShortTimeouts()
{
    RemoteTimeouts timeouts;
    timeouts.connect = 2;
    timeouts.reply = 1;
    timeouts.data = 1;
    return timeouts;
}
