#pragma once
// A real vsftpd on a free loopback port, for what pyftpdlib is not: a fast server in C with
// LIST but no MLST. Anonymous logins may read and write everything; there is no chroot, so
// its paths are this machine's own absolute paths. available() is false without vsftpd.
// Extra configuration lines (TLS, say) are added to the standard ones.

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ListeningServer.h"
#include "TempTree.h"

class VsftpdProcess {
public:
    static constexpr const char* kProgram = "/usr/sbin/vsftpd";
    static bool available() { return ::access(kProgram, X_OK) == 0; }

    explicit VsftpdProcess(const std::string& extra = {})
    {
        m_port = FreeLoopbackPort();
        m_files.Dir("empty");
        std::ofstream(m_files.path("vsftpd.conf")) << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << m_port
                                                   << "\nbackground=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
                                                      "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\n"
                                                      "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                                                      "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
                                                      "allow_writeable_chroot=YES\nxferlog_enable=NO\nsecure_chroot_dir="
                                                   << m_files.path("empty") << "\n"
                                                   << extra;
        m_pid = StartListening({kProgram, m_files.path("vsftpd.conf")}, m_port, "vsftpd");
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
