#pragma once
// Directory enumeration over an FTP connection, through the same FileFind interface as local
// directories. MLSD where the server offers it, LIST otherwise.

#include "platform/fs/FileFind.h"
#include "platform/ftp/ListingParser.h"

#include <functional>
#include <optional>
#include <vector>

class FtpConnection;

class FtpFileFind : public FileFind {
public:
    /// linksAsLinks: LIST even where MLSD is offered, for listings that must tell links apart.
    explicit FtpFileFind(FtpConnection& connection, bool linksAsLinks = false);
    ~FtpFileFind() override;

    /// Makes path the connection's current directory (unless path is empty) and lists it
    /// there; the current directory stays at path. False when the directory cannot be entered
    /// or listed; an empty directory lists fine. Without MLSD the listing asks for dot files
    /// too ("LIST -a"). "." and ".." are left out. A link whose kind the listing does not tell
    /// is asked about with one SIZE: a size makes it a file of that size, a refusal a directory.
    bool FindFile(const std::string& path) override;
    bool FindNextFile(FoundFile& entry) override;
    void Close() override;
    /// Why the last FindFile failed: the server's reply or what went wrong on the way.
    std::string LastError() const override;
    std::vector<std::string> UnreadableLines() const override { return m_unreadable; }
    /// The last failure was the server's permanent refusal (a 5xx reply), the user's stop, or
    /// the loss of the connection: asking again is futile.
    bool refused() const { return m_permanent; }

private:
    std::string Fetch(const std::string& command);
    /// The listing's lines, read by the server's system where LIST's forms need it.
    ParsedListing Parse(const std::string& data, bool mlsd);
    /// Makes listing the one enumerated, its unreadable lines told to the session log.
    void Take(ParsedListing listing);
    /// Lets the window work during a long listing.
    std::function<void()> Breather();
    void ResolveLinks(const std::string& directory);

    FtpConnection& m_connection;
    std::vector<ListedEntry> m_entries;
    std::vector<std::string> m_unreadable;
    std::size_t m_next = 0;
    bool m_open = false;
    std::string m_error;
    bool m_permanent = false;
    bool m_linksAsLinks = false;
};

/// Tries each FindFile up to three times before giving up.
class RetryingFtpFind final : public FtpFileFind {
public:
    using FtpFileFind::FtpFileFind;
    static constexpr int kAttempts = 3;
    bool FindFile(const std::string& path) override;
};

/// The entry at path (a file or directory), found with MLST where the server offers it and
/// otherwise by listing its directory; its name must equal the last part of path exactly.
/// nullopt when there is no such entry or the server cannot be asked.
std::optional<FoundFile> FindRemoteEntry(FtpConnection& connection, const std::string& path);
