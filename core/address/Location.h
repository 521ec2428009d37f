#pragma once
// A place on some machine, as the command line names it: a local path, or
// ftp://[user[:password]@]host[:port]/path (TLS if the server offers it), ftpes://... (TLS
// required), ftps://... (TLS from the first byte, port 990) or sftp://... (SSH, port 22, the
// local user's name when the address names none).

#include "platform/remote/RemoteConnection.h"

#include <cstdint>
#include <optional>
#include <string>

struct Location {
    bool remote = false;
    std::string host;
    std::uint16_t port = 0;  ///< 0: the protocol's port
    std::string user = "anonymous";
    std::string password;  ///< FTP: the e-mail address of an anonymous login when none is named
    bool namesPassword = false;  ///< the address gives a password ("user:@host" an empty one)
    std::string path;  ///< for a remote location always beginning with "/"
    FtpSecurity security = FtpSecurity::TlsIfAvailable;
    RemoteProtocol protocol = RemoteProtocol::Ftp;
};

/// text as it may be printed or logged: an address's password, where it names one, as "****".
std::string Shown(const std::string& text);

/// Parses text; user, password and path may hold %XX escapes, which stand for the exact bytes
/// (a name need not be UTF-8). nullopt (with error set) for a malformed address.
std::optional<Location> ParseLocation(const std::string& text, std::string& error);
