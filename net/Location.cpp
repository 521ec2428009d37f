/*
 * Reads what the user types as a place: either a plain path, or an ftp, ftpes, ftps or sftp
 * address. An address's parts become a Location with host, port, user, password and path decoded
 * to raw bytes. Shown masks an address's password so that the address can go into messages, and
 * every error text ParseLocation builds passes through it.
 */
#include "net/Location.h"

#include "settings/AppSettings.h"

#include <QByteArray>
#include <QUrl>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <tuple>
#include <unistd.h>
#include <strings.h>

namespace {

// An encoded part of the address as the exact bytes it stands for, whatever their encoding.
std::string Bytes(const QString& encoded) { return QByteArray::fromPercentEncoding(encoded.toLatin1()).toStdString(); }

// Where an address's password lies in text: from its first byte to just before the "@";
// nothing when the address names none ("user@host"; "user:@host" names an empty one).
std::optional<std::pair<std::size_t, std::size_t>> PasswordSpan(const std::string& text)
{
    const std::size_t scheme = text.find("://");
    if (scheme == std::string::npos)
        return std::nullopt;
    const std::size_t start = scheme + 3;
    const std::string authority = text.substr(start, text.find('/', start) - start);
    const std::size_t at = authority.rfind('@');
    const std::size_t colon = at == std::string::npos ? std::string::npos : authority.substr(0, at).find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return std::make_pair(start + colon + 1, start + at);
}

bool NamesPassword(const std::string& text) { return PasswordSpan(text).has_value(); }

std::string LocalUserName()
{
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    const char* name = std::getenv("USER");
    return name != nullptr ? name : "";
}

} // namespace

std::string Shown(const std::string& text)
{
    const auto span = PasswordSpan(text);
    if (!span)
        return text;
    return text.substr(0, span->first) + "****" + text.substr(span->second);
}

std::optional<Location> ParseLocation(const std::string& text, std::string& error)
{
    Location location;
    static const std::tuple<const char*, FtpSecurity, RemoteProtocol> kSchemes[] = {
        {"ftp://", FtpSecurity::TlsIfAvailable, RemoteProtocol::Ftp},
        {"ftpes://", FtpSecurity::RequireExplicitTls, RemoteProtocol::Ftp},
        {"ftps://", FtpSecurity::ImplicitTls, RemoteProtocol::Ftp},
        {"sftp://", FtpSecurity::TlsIfAvailable, RemoteProtocol::Sftp},
    };
    bool remote = false;
    // Scheme prefixes are compared without regard to case. No text can start with two of them, so
    // at most one sets security and protocol.
    for (const auto& [scheme, security, protocol] : kSchemes) {
        if (::strncasecmp(text.c_str(), scheme, std::strlen(scheme)) == 0) {
            remote = true;
            location.security = security;
            location.protocol = protocol;
        }
    }
    // Anything without a known scheme is a local path, kept as typed.
    if (!remote) {
        location.path = text;
        return location;
    }
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) {
        error = "The address " + Shown(text) + " cannot be read: " + url.errorString().toStdString();
        return std::nullopt;
    }
    location.remote = true;
    location.host = url.host(QUrl::FullyEncoded).toStdString();
    if (location.host.empty()) {
        error = "The address " + Shown(text) + " names no host.";
        return std::nullopt;
    }
    // -1 means the address names no port, which leaves the port unset; a named 0 is refused.
    if (url.port() != -1) {
        if (url.port() < 1) {
            error = "The port in " + Shown(text) + " is not a number from 1 to 65535.";
            return std::nullopt;
        }
        location.port = static_cast<std::uint16_t>(url.port());
    }
    const bool sftp = location.protocol == RemoteProtocol::Sftp;
    if (!url.userName().isEmpty())
        location.user = Bytes(url.userName(QUrl::FullyEncoded));
    else if (sftp)
        location.user = LocalUserName();  // as ssh logs in
    // Whether a password was named is read from the raw text, since an empty password
    // ("user:@host") must be told from none. FTP without one gets the default e-mail address as
    // its password, SFTP an empty one.
    location.namesPassword = NamesPassword(text);
    location.password = location.namesPassword ? Bytes(url.password(QUrl::FullyEncoded))
                                               : std::string(sftp ? "" : kDefaultEmail);
    const QString path = url.path(QUrl::FullyEncoded);
    location.path = path.isEmpty() ? "/" : Bytes(path);
    return location;
}
