#pragma once
// Ends a server a test started: SIGTERM, then SIGKILL for one still there after five seconds.

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

/// group: the signals go to pid's whole process group (a server with a process per session).
inline void StopProcess(pid_t pid, bool group = false)
{
    if (pid <= 0)
        return;
    const pid_t target = group ? -pid : pid;
    ::kill(target, SIGTERM);
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == 500)
            ::kill(target, SIGKILL);
        ::usleep(10000);
    }
}
