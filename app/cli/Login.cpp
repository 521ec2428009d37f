#include "app/cli/Login.h"

#include "platform/ftp/TrustedCertificates.h"

#include <cstdio>

std::unique_ptr<RemoteConnection> ConnectTo(Location location, bool passive, const std::string& trust, bool requireTls)
{
    if (requireTls && location.protocol == RemoteProtocol::Ftp && location.security == FtpSecurity::TlsIfAvailable)
        location.security = FtpSecurity::RequireExplicitTls;
    const bool named = location.user != "anonymous" && location.user != "ftp";
    const StatusCallback warn = [named](std::uint32_t, int code, const std::string& info) {
        if (code == StatusNotSecured && named)
            std::fprintf(stderr, "tidewell-cli: warning: %s (--require-tls refuses that)\n", info.c_str());
    };
    return RemoteConnection::Open(LoginFor(location, passive, trust), warn, 0);
}

RemoteLogin LoginFor(const Location& location, bool passive, const std::string& trust)
{
    RemoteLogin login{location.host, location.port, location.user, location.password, passive};
    login.security = location.security;
    login.protocol = location.protocol;
    login.checkHostKey = [trust](const HostKey& key) {
        const bool named = !trust.empty() && (trust == key.sha256 || "SHA256:" + trust == key.sha256);
        return named ? HostKeyTrust::Once : HostKeyTrust::Refuse;
    };
    const std::string trusted = NormalizeFingerprint(trust);
    login.checkCertificate = [trusted](const FtpCertificate& certificate) {
        if (!trusted.empty() && trusted == certificate.sha256)
            return true;
        const TrustedCertificates always;
        const TrustedCertificates::Verdict verdict = always.Check(certificate);
        if (verdict == TrustedCertificates::Verdict::Changed)
            std::fprintf(stderr,
                         "tidewell-cli: WARNING: the certificate of %s (port %u) has CHANGED since it was trusted "
                         "(%s).\n",
                         certificate.host.c_str(), certificate.port, always.file().c_str());
        return verdict == TrustedCertificates::Verdict::Trusted;
    };
    return login;
}
