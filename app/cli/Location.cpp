#include "app/cli/Location.h"

#include "settings/AppSettings.h"

#include <cctype>
#include <cstdlib>

namespace {

std::optional<std::string> Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
    }
    return out;
}

} // namespace

std::optional<Location> ParseLocation(const std::string& text, std::string& error)
{
    Location location;
    const std::string scheme = "ftp://";
    if (text.compare(0, scheme.size(), scheme) != 0) {
        location.path = text;
        return location;
    }
    location.remote = true;
    location.password = kDefaultEmail;
    std::string rest = text.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    const std::optional<std::string> path = Unescape(slash == std::string::npos ? "/" : rest.substr(slash));
    if (!path) {
        error = "The address " + text + " has a bad %-escape.";
        return std::nullopt;
    }
    location.path = *path;

    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const std::size_t colon = credentials.find(':');
        const auto user = Unescape(credentials.substr(0, colon));
        const auto password = colon == std::string::npos ? std::optional<std::string>(location.password)
                                                         : Unescape(credentials.substr(colon + 1));
        if (!user || !password) {
            error = "The address " + text + " has a bad %-escape.";
            return std::nullopt;
        }
        location.user = *user;
        location.password = *password;
    }
    std::string port;
    if (!authority.empty() && authority.front() == '[') {  // [::1]:2121
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            error = "The address " + text + " has no closing ].";
            return std::nullopt;
        }
        location.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            port = authority.substr(close + 2);
    } else {
        const std::size_t colon = authority.rfind(':');
        location.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            port = authority.substr(colon + 1);
    }
    if (!port.empty()) {
        char* end = nullptr;
        const long number = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || number < 1 || number > 65535) {
            error = "The port in " + text + " is not a number from 1 to 65535.";
            return std::nullopt;
        }
        location.port = static_cast<std::uint16_t>(number);
    }
    if (location.host.empty()) {
        error = "The address " + text + " names no host.";
        return std::nullopt;
    }
    return location;
}
