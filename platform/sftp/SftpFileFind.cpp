#include "platform/sftp/SftpFileFind.h"

#include "platform/sftp/SftpConnection.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

namespace {

constexpr int kAttempts = 3;

} // namespace

FoundFile SftpFileFind::Entry(SftpConnection& connection, const std::string& path, const std::string& name,
                              const LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    FoundFile entry;
    entry.name = name;
    LIBSSH2_SFTP_ATTRIBUTES target = attributes;
    if ((attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0 && LIBSSH2_SFTP_S_ISLNK(attributes.permissions)) {
        entry.isLink = true;
        long rc = 0;
        LIBSSH2_SFTP_ATTRIBUTES followed{};
        if (connection.Stat(path, true, followed, rc))
            target = followed;
        else
            target.permissions = 0;  // dangling: shown as a file of no size
        if (rc != 0)
            target.filesize = 0;
    }
    entry.isDirectory = (target.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0 && LIBSSH2_SFTP_S_ISDIR(target.permissions);
    entry.length = entry.isDirectory || (target.flags & LIBSSH2_SFTP_ATTR_SIZE) == 0 ? 0 : target.filesize;
    entry.lastWriteTime = (target.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0 ? static_cast<std::time_t>(target.mtime) : 0;
    return entry;
}

bool SftpFileFind::FindFile(const std::string& path)
{
    Close();
    m_error.clear();
    std::string directory = m_connection.Absolute(path.empty() ? "." : path);
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    for (int attempt = 0; attempt < (m_retrying ? kAttempts : 1); ++attempt) {
        bool permanent = false;
        if (ReadDirectory(directory, permanent)) {
            m_connection.Entered(directory);
            return true;
        }
        if (permanent)
            break;
    }
    return false;
}

bool SftpFileFind::ReadDirectory(const std::string& directory, bool& permanent)
{
    m_entries.clear();
    if (!m_connection.IsOpen()) {
        m_error = m_connection.LastError().empty() ? "The connection is closed." : m_connection.LastError();
        permanent = true;
        return false;
    }
    LIBSSH2_SFTP_HANDLE* handle = nullptr;
    try {
        m_connection.Log("ls " + directory);
        const auto reply = RemoteConnection::After(m_connection.timeouts().reply);
        handle = static_cast<LIBSSH2_SFTP_HANDLE*>(m_connection.DrivePointer(
            [&]() -> void* {
                return libssh2_sftp_open_ex(m_connection.sftp(), directory.c_str(), static_cast<unsigned>(directory.size()),
                                            0, 0, LIBSSH2_SFTP_OPENDIR);
            },
            reply));
        if (handle == nullptr) {
            const long rc = libssh2_session_last_errno(m_connection.session());
            permanent = rc == LIBSSH2_ERROR_SFTP_PROTOCOL;
            m_connection.Note(rc, directory);
            m_error = m_connection.LastError();
            return false;
        }
        const unsigned generation = m_connection.generation();
        std::vector<std::pair<std::string, LIBSSH2_SFTP_ATTRIBUTES>> names;
        char name[4096];
        for (;;) {
            m_connection.Breathe();
            LIBSSH2_SFTP_ATTRIBUTES attributes{};
            const long n = m_connection.Drive(
                [&] { return static_cast<long>(libssh2_sftp_readdir_ex(handle, name, sizeof name, nullptr, 0, &attributes)); },
                RemoteConnection::After(m_connection.timeouts().reply));
            if (n < 0) {
                permanent = n == LIBSSH2_ERROR_SFTP_PROTOCOL;
                m_connection.Note(n, directory);
                m_error = m_connection.LastError();
                if (generation == m_connection.generation())
                    m_connection.Drive([&] { return static_cast<long>(libssh2_sftp_close_handle(handle)); }, reply, true);
                return false;
            }
            if (n == 0)
                break;
            std::string entry(name, static_cast<std::size_t>(n));
            if (entry != "." && entry != "..")
                names.emplace_back(std::move(entry), attributes);
        }
        m_connection.Drive([&] { return static_cast<long>(libssh2_sftp_close_handle(handle)); }, reply, true);
        handle = nullptr;
        const std::string prefix = directory == "/" ? std::string() : directory;
        for (const auto& [entryName, attributes] : names)
            m_entries.push_back(Entry(m_connection, prefix + "/" + entryName, entryName, attributes));
        m_connection.Notify(StatusReplyReceived, std::to_string(m_entries.size()) + " entries");
        return true;
    } catch (const RemoteCancelled& e) {
        m_error = e.what();
        permanent = true;
    } catch (const RemoteError& e) {
        m_error = e.what();
        permanent = !m_connection.IsOpen();
    }
    m_entries.clear();
    return false;
}

bool SftpFileFind::FindNextFile(FoundFile& entry)
{
    if (m_next >= m_entries.size())
        return false;
    entry = m_entries[m_next++];
    return true;
}

void SftpFileFind::Close()
{
    m_entries.clear();
    m_next = 0;
}
