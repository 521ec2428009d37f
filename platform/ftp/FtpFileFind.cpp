#include "platform/ftp/FtpFileFind.h"

#include "platform/ftp/FtpConnection.h"

#include <ctime>

FtpFileFind::FtpFileFind(FtpConnection& connection) : m_connection(connection) {}

FtpFileFind::~FtpFileFind() { Close(); }

bool FtpFileFind::FindFile(const std::string& path)
{
    Close();
    try {
        if (!path.empty() && !m_connection.SetCurrentDirectory(path))
            return false;
        std::string data;
        const bool mlsd = m_connection.supportsMlsd();
        {
            const auto channel = m_connection.OpenData(mlsd ? "MLSD" : "LIST", true);
            std::vector<char> block(1 << 16);
            while (const std::size_t n = channel->Read(block.data(), block.size()))
                data.append(block.data(), n);
            channel->Finish(true);
        }
        m_entries = ParseListing(data, mlsd, std::time(nullptr));
        ResolveLinks();
    } catch (const FtpError&) {
        m_entries.clear();
        return false;
    }
    m_open = true;
    m_connection.Notify(StatusHandleCreated);
    return true;
}

void FtpFileFind::ResolveLinks()
{
    for (ListedEntry& entry : m_entries) {
        if (!entry.kindUnknown)
            continue;
        const FtpReply reply = m_connection.Command("SIZE " + entry.name);
        std::uint64_t size = 0;
        bool isFile = reply.code == 213;
        for (std::size_t i = 4; isFile && i < reply.text.size(); ++i) {
            if (reply.text[i] < '0' || reply.text[i] > '9')
                break;
            size = size * 10 + static_cast<std::uint64_t>(reply.text[i] - '0');
        }
        entry.isDirectory = !isFile;
        if (isFile)
            entry.length = size;
        entry.kindUnknown = false;
    }
}

bool FtpFileFind::FindNextFile(FoundFile& entry)
{
    if (!m_open || m_next >= m_entries.size())
        return false;
    entry = m_entries[m_next++];
    return true;
}

void FtpFileFind::Close()
{
    if (m_open)
        m_connection.Notify(StatusHandleClosing);
    m_open = false;
    m_entries.clear();
    m_next = 0;
}

std::string FtpFileFind::LastError() const { return m_connection.LastError(); }

bool RetryingFtpFind::FindFile(const std::string& path)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (FtpFileFind::FindFile(path))
            return true;
    }
    return false;
}
