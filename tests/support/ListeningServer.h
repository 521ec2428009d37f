#pragma once
// Starting a server program for a test: a free loopback port to give it, and the program run in
// a process group of its own (its per-session processes go with it) until it accepts there.

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <cstdint>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "StopProcess.h"

extern char** environ;

/// A loopback port nothing listens on just now.
inline std::uint16_t FreeLoopbackPort()
{
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    return probe.address().port();
}

/// Runs argv (its first element the program's path) and waits up to five seconds for it to
/// accept connections on port. Throws, naming what, when it cannot be started or never listens.
inline pid_t StartListening(std::vector<std::string> argv, std::uint16_t port, const std::string& what)
{
    std::vector<char*> arguments;
    for (std::string& argument : argv)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, arguments[0], nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + what);
    for (int tries = 0; tries < 500; ++tries) {
        try {
            Poco::Net::StreamSocket probe(Poco::Net::SocketAddress("127.0.0.1", port));
            return pid;
        } catch (const Poco::Exception&) {
            ::usleep(10000);
        }
    }
    StopProcess(pid, true);
    throw std::runtime_error(what + " did not start");
}
