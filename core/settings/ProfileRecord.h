#pragma once
// One saved way of reaching a server (FTP, FTP over TLS or SFTP), and its stored form in the profile file.

#include "platform/ftp/FtpSecurity.h"
#include "platform/remote/RemoteConnection.h"

#include <cstdint>
#include <string>

class ArchiveReader;
class ArchiveWriter;

struct PROFILE {
    static constexpr const char* kClassName = "PROFILE";
    static constexpr std::uint16_t kSchema = 3;

    std::string name;      ///< also the key the store files it under
    std::string host;
    std::string user;
    std::string password;  ///< as typed; the file holds it only when saved and no keyring took it
    std::int32_t savePassword = 0;
    std::int32_t anonymous = 0;  ///< only steers the Host Profile sheet
    std::string reserved;        ///< the options below, as "key=value" pairs joined by ";"
    std::string rootDir;         ///< initial remote root directory, "/..." or empty
    std::uint16_t port = 0;
    std::int32_t useDefaultPort = 0;  ///< connect to port 21 whatever port holds
    std::int32_t passive = 0;

    /// The password typed or read from the keyring in this session, for a profile whose file
    /// holds none. Never stored, and no part of the profile's bytes.
    std::string sessionPassword;

    /// One option of `reserved`: "tls" is "if-available" (also when absent), "explicit",
    /// "implicit" or "plain"; "protocol" is "ftp" (also when absent) or "sftp". Keys this
    /// program does not know are carried through unchanged.
    std::string option(const std::string& key) const;
    /// Sets key to value (no ";" or "=" in either), in place of its old value.
    void setOption(const std::string& key, const std::string& value);
    FtpSecurity security() const;
    void setSecurity(FtpSecurity security);
    RemoteProtocol protocol() const;
    void setProtocol(RemoteProtocol protocol);

    /// The body: the eleven members in the order above, texts as archive texts, flags as
    /// 4 bytes and the port as 2 bytes, little-endian.
    void Serialize(ArchiveWriter& archive) const;
    /// Reads a body (of any class schema); throws ArchiveError when the data ends early,
    /// leaving the profile partly filled.
    void Serialize(ArchiveReader& archive);
};
