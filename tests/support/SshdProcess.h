#pragma once
// A real OpenSSH server on a free loopback port, with a host key and a client key made for the
// test: the login is the user running the tests, by that key (or by nothing else). Its SFTP
// paths are this machine's own absolute paths. login() gives a RemoteLogin whose ssh directory
// holds the client key and a known_hosts that trusts the host key. available() is false
// without sshd.

#include "platform/remote/RemoteConnection.h"

#include <cstdint>
#include <filesystem>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ListeningServer.h"
#include "TempTree.h"

class SshdProcess {
public:
    static constexpr const char* kProgram = "/usr/sbin/sshd";
    static bool available() { return ::access(kProgram, X_OK) == 0 && ::access("/usr/bin/ssh-keygen", X_OK) == 0; }

    /// subsystem: the program run for SFTP instead of sshd's own (a misbehaving one).
    explicit SshdProcess(const std::string& subsystem = "internal-sftp")
    {
        m_port = FreeLoopbackPort();
        m_files.Dir("ssh");
        ::chmod(m_files.path("ssh").c_str(), 0700);
        Run("ssh-keygen -q -t ed25519 -N '' -C tidewell-host -f " + m_files.path("host_key"));
        Run("ssh-keygen -q -t ed25519 -N '' -C tidewell-test -f " + m_files.path("ssh/id_ed25519"));
        Run("cp " + m_files.path("ssh/id_ed25519.pub") + " " + m_files.path("authorized_keys"));
        Run("sed 's/^\\([^ ]* [^ ]*\\).*/[127.0.0.1]:" + std::to_string(m_port) + " \\1/' " + m_files.path("host_key.pub") +
            " > " + m_files.path("ssh/known_hosts"));
        if (::getuid() == 0)
            ::mkdir("/run/sshd", 0755);  // where a root sshd separates its privileges
        std::ofstream(m_files.path("sshd_config"))
            << "ListenAddress 127.0.0.1\nHostKey " << m_files.path("host_key") << "\nAuthorizedKeysFile "
            << m_files.path("authorized_keys")
            << "\nPidFile none\nUsePAM no\nStrictModes no\nPermitRootLogin yes\nPasswordAuthentication yes\n"
               "KbdInteractiveAuthentication no\nSubsystem sftp "
            << subsystem << "\nLogLevel ERROR\nMaxStartups 100\n";
        m_pid = StartListening({kProgram, "-D", "-e", "-f", m_files.path("sshd_config"), "-p", std::to_string(m_port)},
                               m_port, "sshd");
    }
    ~SshdProcess() { Stop(); }
    SshdProcess(const SshdProcess&) = delete;
    SshdProcess& operator=(const SshdProcess&) = delete;

    std::uint16_t port() const { return m_port; }
    /// The directory with the client key and known_hosts.
    std::string sshDirectory() const { return m_files.path("ssh"); }
    std::string hostKeyFile() const { return m_files.path("host_key"); }
    static std::string User()
    {
        const passwd* entry = ::getpwuid(::getuid());
        return entry != nullptr ? entry->pw_name : "root";
    }

    /// The login of the test user by the test key, without the agent.
    RemoteLogin login() const
    {
        RemoteLogin login;
        login.protocol = RemoteProtocol::Sftp;
        login.host = "127.0.0.1";
        login.port = m_port;
        login.user = User();
        login.sshDirectory = sshDirectory();
        login.useAgent = false;
        return login;
    }

    /// Ends the server and its sessions (which leave its process group) at once, as a crash
    /// or a cut cable would.
    void Kill()
    {
        for (pid_t pid : Descendants(m_pid))
            ::kill(pid, SIGKILL);
        if (m_pid > 0)
            ::kill(-m_pid, SIGKILL);
        Stop();
    }

    /// Ends every session at once, as a dropped connection would; the server takes new ones.
    void CutSessions() const
    {
        for (pid_t pid : Descendants(m_pid))
            ::kill(pid, SIGKILL);
    }

private:
    static std::vector<pid_t> Descendants(pid_t root)
    {
        std::vector<pid_t> found;
        std::vector<pid_t> parents = {root};
        while (!parents.empty()) {
            const pid_t parent = parents.back();
            parents.pop_back();
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                std::ifstream stat(entry.path() / "stat");
                std::string text;
                if (!std::getline(stat, text) || text.rfind(')') == std::string::npos)
                    continue;
                std::istringstream rest(text.substr(text.rfind(')') + 2));
                char state = 0;
                pid_t ppid = 0;
                if (rest >> state >> ppid && ppid == parent) {
                    const pid_t child = std::stoi(entry.path().filename().string());
                    found.push_back(child);
                    parents.push_back(child);
                }
            }
        }
        return found;
    }
    static void Run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("failed: " + command);
    }
    void Stop()
    {
        StopProcess(m_pid, true);
        m_pid = 0;
    }

    TempTree m_files;
    pid_t m_pid = 0;
    std::uint16_t m_port = 0;
};
