#include "core/address/Location.h"

#include "core/settings/AppSettings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <pwd.h>
#include <tuple>
#include <unistd.h>
#include <strings.h>

namespace {

// An encoded part of the address as the exact bytes it stands for, whatever their encoding;
// nullopt for a "%" not followed by two hexadecimal digits.
std::optional<std::string> Bytes(std::string_view encoded)
{
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes += encoded[i];
            continue;
        }
        unsigned value = 0;
        const char* digits = encoded.data() + i + 1;
        if (i + 2 >= encoded.size() || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[1])))
            return std::nullopt;
        std::from_chars(digits, digits + 2, value, 16);
        bytes += static_cast<char>(value);
        i += 2;
    }
    return bytes;
}

// The parts of a remote address, still encoded: [user[:password]@]host[:port][/path].
struct AddressParts {
    std::string_view user, password, host, port, path;
    bool namesUser = false;
    bool namesPassword = false;  ///< "user:@host" names an empty one, "user@host" none
};

// Splits what follows the scheme; nullopt (with the reason) for what no address can hold:
// spaces and control characters must be encoded, an IPv6 host stands in brackets.
std::optional<AddressParts> Split(std::string_view rest, std::string& reason)
{
    for (const char c : rest) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            reason = "a space or control character must be written as %XX";
            return std::nullopt;
        }
    }
    AddressParts parts;
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    parts.path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const std::size_t colon = userInfo.find(':');
        parts.user = userInfo.substr(0, colon);
        parts.password = colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1);
        parts.namesUser = !parts.user.empty();
        parts.namesPassword = colon != std::string_view::npos;
        authority.remove_prefix(at + 1);
    }
    std::size_t portColon = authority.rfind(':');
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || (close + 1 < authority.size() && authority[close + 1] != ':')) {
            reason = "an IPv6 address must stand in brackets, the port after them";
            return std::nullopt;
        }
        parts.host = authority.substr(1, close - 1);
        portColon = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
    } else {
        parts.host = authority.substr(0, portColon);
    }
    parts.port = portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon + 1);
    // Only an IPv6 address has colons, and a "%" before its zone ("fe80::1%25eth0").
    const bool bracketed = authority.starts_with('[');
    for (const char c : parts.host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && !(bracketed && (c == ':' || c == '%'))) {
            reason = "the host name holds a character no host name has";
            return std::nullopt;
        }
    }
    return parts;
}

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
    for (const auto& [scheme, security, protocol] : kSchemes) {
        if (::strncasecmp(text.c_str(), scheme, std::strlen(scheme)) == 0) {
            remote = true;
            location.security = security;
            location.protocol = protocol;
        }
    }
    if (!remote) {
        location.path = text;
        return location;
    }
    const std::string_view rest = std::string_view(text).substr(text.find("://") + 3);
    std::string reason;
    std::optional<AddressParts> parts = Split(rest, reason);
    const std::optional<std::string> user = parts ? Bytes(parts->user) : std::nullopt;
    const std::optional<std::string> password = parts ? Bytes(parts->password) : std::nullopt;
    const std::optional<std::string> host = parts ? Bytes(parts->host) : std::nullopt;
    const std::optional<std::string> path = parts ? Bytes(parts->path) : std::nullopt;
    if (parts && !(user && password && host && path))
        reason = "a \"%\" must be followed by two hexadecimal digits";
    if (!reason.empty()) {
        error = "The address " + Shown(text) + " cannot be read: " + reason + ".";
        return std::nullopt;
    }
    location.remote = true;
    location.host = *host;
    for (char& c : location.host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (location.host.empty()) {
        error = "The address " + Shown(text) + " names no host.";
        return std::nullopt;
    }
    if (!parts->port.empty()) {
        unsigned port = 0;
        const auto [end, failure] = std::from_chars(parts->port.data(), parts->port.data() + parts->port.size(), port);
        if (failure != std::errc() || end != parts->port.data() + parts->port.size() || port < 1 || port > 65535) {
            error = "The port in " + Shown(text) + " is not a number from 1 to 65535.";
            return std::nullopt;
        }
        location.port = static_cast<std::uint16_t>(port);
    }
    const bool sftp = location.protocol == RemoteProtocol::Sftp;
    if (parts->namesUser)
        location.user = *user;
    else if (sftp)
        location.user = LocalUserName();  // as ssh logs in
    location.namesPassword = parts->namesPassword;
    location.password = location.namesPassword ? *password : std::string(sftp ? "" : kDefaultEmail);
    location.path = path->empty() ? "/" : *path;
    return location;
}
