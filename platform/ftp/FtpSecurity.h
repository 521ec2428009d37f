#pragma once
// What a profile or a command line says about encrypting a connection, and the certificate
// a user is asked about.

#include <cstdint>
#include <functional>
#include <string>

/// How a connection protects itself.
enum class FtpSecurity {
    TlsIfAvailable,      ///< AUTH TLS when the server offers it, else a plain login
    RequireExplicitTls,  ///< AUTH TLS or nothing
    ImplicitTls,         ///< TLS from the first byte (port 990 by default)
    PlainOnly,           ///< never TLS
};

/// A server's certificate as the user is shown it.
struct FtpCertificate {
    std::string host;  ///< the name it was checked against
    std::uint16_t port = 0;
    std::string subject;
    std::string issuer;
    std::string validFrom;   ///< "2026-12-13 10:00:00 UTC"
    std::string validUntil;
    std::string sha256;      ///< "AB:CD:..." of the DER encoding
    std::string problem;     ///< why the system does not trust it; empty when it does
};

/// Asked for a certificate the system does not trust (problem set); true accepts it for this
/// connection.
using FtpCertificateCheck = std::function<bool(const FtpCertificate&)>;

/// "ab:CD:ef..." or "abcdef...", with or without "SHA256:": the 64 hex digits in upper case,
/// or empty when text is no SHA-256 fingerprint.
std::string NormalizeFingerprint(const std::string& text);
