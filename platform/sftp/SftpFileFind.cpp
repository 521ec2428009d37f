/*
 * Lists one remote directory into memory and hands out its entries one by one. FindFile resolves
 * the path and runs ReadDirectory, repeating it when retrying is on and the failure is not
 * permanent. ReadDirectory opens the directory, reads batches of names until the server reports
 * the end, and closes the handle. It then stats every link, so that Entry can give each one the
 * kind, size and time of its target. FindNextFile walks the stored entries in the server's order;
 * Close and each new FindFile drop them.
 */
#include "platform/sftp/SftpFileFind.h"

#include "platform/sftp/SftpConnection.h"
#include "platform/remote/RemotePath.h"

#include <utility>

namespace {

// Used only when m_retrying is set; otherwise a listing gets one attempt.
constexpr int kAttempts = 3;

} // namespace

FoundFile SftpFileFind::Entry(const std::string& name, const sftp::Attributes& attributes, bool isLink,
                              const std::optional<sftp::Attributes>& target)
{
    FoundFile entry;
    entry.name = name;
    entry.isLink = isLink;
    // A dangling link is shown as a file of no size.
    const sftp::Attributes shown = isLink ? target.value_or(sftp::Attributes{}) : attributes;
    entry.isDirectory = shown.isDirectory();
    // A directory's length is 0 whatever size the server gives.
    entry.length = entry.isDirectory ? 0 : shown.size.value_or(0);
    entry.lastWriteTime = static_cast<std::time_t>(shown.mtime.value_or(0));
    return entry;
}

FoundFile SftpFileFind::Entry(SftpConnection& connection, const std::string& path, const std::string& name,
                              const sftp::Attributes& attributes)
{
    if (!attributes.isLink())
        return Entry(name, attributes, false, std::nullopt);
    // One Stat round trip per call, unlike ReadDirectory, which asks all of a listing's stats
    // before awaiting any.
    return Entry(name, attributes, true, connection.Stat(path, true));
}

bool SftpFileFind::FindFile(const std::string& path)
{
    // Entries and cursor are reset first, so a failed call leaves nothing to enumerate.
    Close();
    m_error.clear();
    // An empty path means the current directory; the normalized absolute form is used both for the
    // request and for Entered.
    const std::string directory = RemotePath(m_connection.Absolute(path.empty() ? "." : path)).str();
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
    // A closed connection is permanent: another attempt cannot succeed.
    if (!m_connection.IsOpen()) {
        m_error = m_connection.LastError().empty() ? "The connection is closed." : m_connection.LastError();
        permanent = true;
        return false;
    }
    try {
        m_connection.Log("ls " + directory);
        std::uint32_t id = m_connection.NextId();
        m_connection.Send(sftp::Request(sftp::kOpendir, id).String(directory));
        sftp::Reply opened = m_connection.Await(id, RemoteConnection::After(m_connection.timeouts().reply));
        const std::string handle = m_connection.ExpectHandle(opened, directory);
        std::vector<std::pair<std::string, sftp::Attributes>> names;
        // Each READDIR answer is one batch of names; a status of EOF ends the listing.
        for (;;) {
            m_connection.Breathe();
            id = m_connection.NextId();
            m_connection.Send(sftp::Request(sftp::kReaddir, id).String(handle));
            sftp::Reply reply = m_connection.Await(id, RemoteConnection::After(m_connection.timeouts().reply));
            if (reply.type() == sftp::kStatus) {
                // A copy is read so CheckOk still sees the reply from its start.
                sftp::Reply status = reply;
                if (status.U32() == sftp::kEof)
                    break;
                // The handle is closed before anything is thrown. A success status that is not EOF
                // goes to Broken; otherwise the connection's LastError becomes m_error and the
                // failure is permanent.
                const bool ok = m_connection.CheckOk(reply, directory);
                m_connection.CloseHandle(handle, false, directory);
                if (ok)
                    m_connection.Broken("The server ended the listing of " + directory + " without saying why.");
                m_error = m_connection.LastError();
                permanent = true;
                return false;
            }
            if (reply.type() != sftp::kName)
                m_connection.Broken("The server answered the listing of " + directory + " out of turn.");
            const std::uint32_t count = reply.U32();
            // The loop also stops at the first field that overran the packet, so a huge count
            // cannot run past the data.
            for (std::uint32_t i = 0; i < count && reply.ok(); ++i) {
                std::string name = reply.String();
                reply.View();  // the long form, as ls -l would show it
                sftp::Attributes attributes = reply.Attrs();
                // An entry whose parse failed is not kept, and the check after the loop rejects
                // the whole batch.
                if (reply.ok() && name != "." && name != "..")
                    names.emplace_back(std::move(name), attributes);
            }
            if (!reply.ok())
                m_connection.Broken("The server sent a malformed listing of " + directory + ".");
        }
        m_connection.CloseHandle(handle, false, directory);
        // Links are followed all at once: every stat is asked before the first answer is awaited.
        const std::string prefix = directory == "/" ? std::string() : directory;
        // stats runs parallel to names, holding a request id only for links.
        std::vector<std::optional<std::uint32_t>> stats;
        for (const auto& [name, attributes] : names) {
            stats.emplace_back();
            if (attributes.isLink()) {
                stats.back() = m_connection.NextId();
                m_connection.Send(sftp::Request(sftp::kStat, *stats.back()).String(prefix + "/" + name));
            }
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto& [name, attributes] = names[i];
            std::optional<sftp::Attributes> target;
            if (stats[i]) {
                m_connection.Breathe();
                sftp::Reply reply = m_connection.Await(*stats[i], RemoteConnection::After(m_connection.timeouts().reply));
                // Any other reply, such as an error status for a dangling link, leaves target
                // empty, so the entry is shown as a file.
                if (reply.type() == sftp::kAttrs)
                    target = reply.Attrs();
            }
            m_entries.push_back(Entry(name, attributes, stats[i].has_value(), target));
        }
        m_connection.Notify(StatusReplyReceived, std::to_string(m_entries.size()) + " entries");
        return true;
    } catch (const RemoteCancelled& e) {
        m_error = e.what();
        permanent = true;
    } catch (const RemoteError& e) {
        m_error = e.what();
        // Retrying is worthwhile only while the connection is open and the error is of the
        // Transient kind.
        permanent = !m_connection.IsOpen() || e.failure().kind != Failure::Kind::Transient;
    }
    // Entries gathered before the failure are dropped.
    m_entries.clear();
    return false;
}

bool SftpFileFind::FindNextFile(FoundFile& entry)
{
    // Entries come out in the order the server listed them; false after the last.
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
