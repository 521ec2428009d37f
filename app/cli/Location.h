#pragma once
// A place on some machine, as the command line names it: a local path, or
// ftp://[user[:password]@]host[:port]/path (TLS if the server offers it), ftpes://... (TLS
// required) or ftps://... (TLS from the first byte, port 990).

#include "platform/ftp/FtpConnection.h"

#include <cstdint>
#include <optional>
#include <string>

struct Location {
    bool remote = false;
    std::string host;
    std::uint16_t port = 0;  ///< 0: the FTP port
    std::string user = "anonymous";
    std::string password;
    std::string path;  ///< for a remote location always beginning with "/"
    FtpSecurity security = FtpSecurity::TlsIfAvailable;

    /// How to log in to the server. A certificate the system does not trust is taken only
    /// when the user trusted it always in the program, or when its SHA-256 fingerprint is
    /// trust (as --trust gives it); otherwise the refusal is printed with the fingerprint.
    FtpLogin Login(bool passive, const std::string& trust) const;
};

/// Parses text; user, password and path may hold %XX escapes, which stand for the exact bytes
/// (a name need not be UTF-8). nullopt (with error set) for a malformed address.
std::optional<Location> ParseLocation(const std::string& text, std::string& error);
