/*
 * Starts an FTP server script as a child process, serving one root directory with a fixed login,
 * and reads from its stdout the loopback port it listens on. The constructor returns after the
 * port line has arrived, so a test may connect at once. It throws if the child cannot be spawned
 * or prints no usable port. The destructor stops the child through StopProcess.
 */
#pragma once
// A real FTP server (pyftpdlib, scripts/ftp_server.py) on a free loopback port for one test.

#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "StopProcess.h"

// Passed to posix_spawn so the server inherits the test's environment.
extern char** environ;

class FtpServerProcess {
public:
    static constexpr const char* kUser = "tester";
    static constexpr const char* kPassword = "secret";

    /// Serves root; extra arguments go to the script (for example "--no-mlsd").
    explicit FtpServerProcess(const std::string& root, const std::vector<std::string>& extra = {})
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> args{"/usr/bin/python3", TIDEWELL_SOURCE_DIR "/scripts/ftp_server.py", "--root", root,
                                      "--user", kUser, "--password", kPassword};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the pipe's write end, and the child does not keep the read
        // end.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start the FTP server");
        }
        // The first line is the port; the server is listening once it is printed.
        std::string line;
        pollfd wait{out[0], POLLIN, 0};
        char c = 0;
        // Reads one byte at a time up to the first newline; each byte may wait 10 seconds, and a
        // timeout, end of file or error ends the loop.
        while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1)
            line += c;
        ::close(out[0]);
        // atoi gives 0 for empty or non-numeric text, which is treated as failure.
        m_port = static_cast<std::uint16_t>(std::atoi(line.c_str()));
        if (m_port == 0) {
            Stop();
            throw std::runtime_error("the FTP server did not start");
        }
    }
    ~FtpServerProcess() { Stop(); }
    // Not copyable, since two copies would stop the same process.
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    void Stop()
    {
        StopProcess(m_pid);
        m_pid = 0;
    }

    pid_t m_pid = 0;
    std::uint16_t m_port = 0;
};
