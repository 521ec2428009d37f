#pragma once
// The certificates a user chose to trust always, one per server: lines "HOST PORT SHA256" in
// "${XDG_DATA_HOME:-$HOME/.local/share}/tidewell/trusted-certificates", owner-only. Read anew
// on each check, so that two running copies of the program see each other's choices.

#include "platform/ftp/FtpSecurity.h"

#include <string>

class TrustedCertificates {
public:
    enum class Verdict {
        Trusted,  ///< this server's certificate was trusted before
        Unknown,  ///< nothing is known of this server
        Changed,  ///< this server was trusted with another certificate
    };

    explicit TrustedCertificates(std::string file = DefaultFile());
    static std::string DefaultFile();

    Verdict Check(const FtpCertificate& certificate) const;
    /// Trusts certificate for its server from now on, in place of any other. Returns 0 or
    /// the errno of the failed write (the file is then as it was).
    int Add(const FtpCertificate& certificate) const;

    const std::string& file() const { return m_file; }

private:
    std::string m_file;
};
