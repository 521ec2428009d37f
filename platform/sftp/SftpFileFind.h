#pragma once
// Directory enumeration over SFTP, through the same FileFind interface as local and FTP
// directories. Links are followed to tell a directory from a file.

#include "platform/fs/FileFind.h"
#include "platform/sftp/SftpPackets.h"

#include <optional>
#include <vector>

class SftpConnection;

class SftpFileFind final : public FileFind {
public:
    /// retrying: a listing that fails on the way (not a refusal) is tried up to three times.
    SftpFileFind(SftpConnection& connection, bool retrying) : m_connection(connection), m_retrying(retrying) {}

    /// Reads the whole directory at path; "." and ".." are left out. False when it cannot be
    /// opened or read; the connection's current directory becomes path otherwise.
    bool FindFile(const std::string& path) override;
    bool FindNextFile(FoundFile& entry) override;
    void Close() override;
    std::string LastError() const override { return m_error; }

    /// The entry called name at the absolute path, of the attributes an lstat or a listing
    /// gave: a link is followed (one stat) for its kind and size; a dangling one is a file.
    static FoundFile Entry(SftpConnection& connection, const std::string& path, const std::string& name,
                           const sftp::Attributes& attributes);
    /// The same for the attributes of a followed link (nothing when it dangles).
    static FoundFile Entry(const std::string& name, const sftp::Attributes& attributes, bool isLink,
                           const std::optional<sftp::Attributes>& target);

private:
    /// One attempt; permanent is set when the server refused (trying again is futile).
    bool ReadDirectory(const std::string& path, bool& permanent);

    SftpConnection& m_connection;
    bool m_retrying;
    std::vector<FoundFile> m_entries;
    std::size_t m_next = 0;
    std::string m_error;
};
