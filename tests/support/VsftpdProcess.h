#pragma once
// A real vsftpd on a free loopback port, for what pyftpdlib is not: a fast server in C with
// LIST but no MLST. Anonymous logins may read and write everything; there is no chroot, so
// its paths are this machine's own absolute paths. available() is false without vsftpd.
// Extra configuration lines (TLS, say) are added to the standard ones.

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <cstdint>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "StopProcess.h"
#include "TempTree.h"

extern char** environ;

class VsftpdProcess {
public:
    static constexpr const char* kProgram = "/usr/sbin/vsftpd";
    static bool available() { return ::access(kProgram, X_OK) == 0; }

    explicit VsftpdProcess(const std::string& extra = {})
    {
        {
            Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
            m_port = probe.address().port();
        }
        m_files.Dir("empty");
        std::ofstream(m_files.path("vsftpd.conf")) << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << m_port
                                                   << "\nbackground=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
                                                      "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\n"
                                                      "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                                                      "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
                                                      "allow_writeable_chroot=YES\nxferlog_enable=NO\nsecure_chroot_dir="
                                                   << m_files.path("empty") << "\n"
                                                   << extra;
        std::string program = kProgram;
        std::string config = m_files.path("vsftpd.conf");
        char* argv[] = {program.data(), config.data(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its sessions go with it
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned = posix_spawn(&m_pid, kProgram, nullptr, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0)
            throw std::runtime_error("cannot start vsftpd");
        for (int tries = 0; tries < 500; ++tries) {
            try {
                Poco::Net::StreamSocket probe(Poco::Net::SocketAddress("127.0.0.1", m_port));
                return;
            } catch (const Poco::Exception&) {
                ::usleep(10000);
            }
        }
        Stop();
        throw std::runtime_error("vsftpd did not start");
    }
    ~VsftpdProcess() { Stop(); }
    VsftpdProcess(const VsftpdProcess&) = delete;
    VsftpdProcess& operator=(const VsftpdProcess&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    void Stop()
    {
        StopProcess(m_pid, true);
        m_pid = 0;
    }

    TempTree m_files;
    pid_t m_pid = 0;
    std::uint16_t m_port = 0;
};
