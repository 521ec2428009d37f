/*
 * Writes and reads a host profile's fields as an archive body in one fixed order, and keeps its
 * extra options as "key=value" pairs joined by ";" inside reserved. option and setOption parse
 * that text on each call, and security and protocol map it to enums, so the body keeps the same
 * shape whatever options it carries.
 */
#include "core/settings/ProfileRecord.h"

#include "platform/archive/Archive.h"

#include <utility>

void PROFILE::Serialize(ArchiveWriter& archive) const
{
    // The reader below takes the fields in exactly this order; a field moved in one of them shifts
    // every later field. The flags go out as 4-byte values whatever their signed type.
    archive.WriteText(name);
    archive.WriteText(host);
    archive.WriteText(user);
    archive.WriteText(password);
    archive.WriteU32(static_cast<std::uint32_t>(savePassword));
    archive.WriteU32(static_cast<std::uint32_t>(anonymous));
    archive.WriteText(reserved);
    archive.WriteText(rootDir);
    archive.WriteU16(port);
    archive.WriteU32(static_cast<std::uint32_t>(useDefaultPort));
    archive.WriteU32(static_cast<std::uint32_t>(passive));
}

void PROFILE::Serialize(ArchiveReader& archive)
{
    name = archive.ReadText();
    host = archive.ReadText();
    user = archive.ReadText();
    password = archive.ReadText();
    // Each flag comes back through its unsigned form, so a flag written as a negative value reads
    // back as the same value.
    savePassword = static_cast<std::int32_t>(archive.ReadU32());
    anonymous = static_cast<std::int32_t>(archive.ReadU32());
    reserved = archive.ReadText();
    rootDir = archive.ReadText();
    port = archive.ReadU16();
    useDefaultPort = static_cast<std::int32_t>(archive.ReadU32());
    passive = static_cast<std::int32_t>(archive.ReadU32());
}

namespace {

constexpr const char* kSecurityKey = "tls";
constexpr std::pair<FtpSecurity, const char*> kSecurityNames[] = {
    {FtpSecurity::TlsIfAvailable, "if-available"},
    {FtpSecurity::RequireExplicitTls, "explicit"},
    {FtpSecurity::ImplicitTls, "implicit"},
    {FtpSecurity::PlainOnly, "plain"},
};

constexpr const char* kProtocolKey = "protocol";

} // namespace

std::string PROFILE::option(const std::string& key) const
{
    std::size_t start = 0;
    // On an empty string, or past a trailing ";", the loop looks at an empty piece that never
    // matches, so an absent key gives an empty result. Example: with "tls=plain;protocol=sftp",
    // option("tls") returns "plain", while a pair "tlsx=1" fails the check for '=' right after the
    // key.
    while (start <= reserved.size()) {
        std::size_t end = reserved.find(';', start);
        if (end == std::string::npos)
            end = reserved.size();
        const std::string pair = reserved.substr(start, end - start);
        if (pair.size() > key.size() && pair.compare(0, key.size(), key) == 0 && pair[key.size()] == '=')
            return pair.substr(key.size() + 1);
        start = end + 1;
    }
    return {};
}

void PROFILE::setOption(const std::string& key, const std::string& value)
{
    std::string kept;
    std::size_t start = 0;
    while (start < reserved.size()) {
        std::size_t end = reserved.find(';', start);
        if (end == std::string::npos)
            end = reserved.size();
        const std::string pair = reserved.substr(start, end - start);
        const bool same = pair.size() > key.size() && pair.compare(0, key.size(), key) == 0 && pair[key.size()] == '=';
        // Empty pieces and every pair of this key are dropped, and the new pair goes last: setting
        // "tls" to "explicit" in "tls=plain;protocol=sftp" gives "protocol=sftp;tls=explicit".
        if (!pair.empty() && !same)
            kept += (kept.empty() ? "" : ";") + pair;
        start = end + 1;
    }
    reserved = kept + (kept.empty() ? "" : ";") + key + "=" + value;
}

FtpSecurity PROFILE::security() const
{
    const std::string name = option(kSecurityKey);
    for (const auto& [security, text] : kSecurityNames)
        if (name == text)
            return security;
    return FtpSecurity::TlsIfAvailable;  // older files, and choices this version does not know
}

void PROFILE::setSecurity(FtpSecurity security)
{
    // A value with no entry in the table writes nothing, so any earlier "tls" option stays as it
    // was.
    for (const auto& [value, text] : kSecurityNames)
        if (value == security)
            setOption(kSecurityKey, text);
}

RemoteProtocol PROFILE::protocol() const
{
    return option(kProtocolKey) == "sftp" ? RemoteProtocol::Sftp : RemoteProtocol::Ftp;
}

void PROFILE::setProtocol(RemoteProtocol protocol)
{
    // An FTP profile's record stays as older versions wrote it.
    if (protocol == RemoteProtocol::Sftp || !option(kProtocolKey).empty())
        setOption(kProtocolKey, protocol == RemoteProtocol::Sftp ? "sftp" : "ftp");
}
