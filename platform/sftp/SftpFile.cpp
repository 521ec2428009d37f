#include "platform/sftp/SftpFile.h"

#include "platform/sftp/SftpConnection.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <algorithm>
#include <cstring>

namespace {

// libssh2 asks for four times what one read takes: 2 MiB in flight, as OpenSSH's client has.
constexpr std::size_t kReadChunk = 512 * 1024;
// Unacknowledged bytes a write lets run ahead before it waits.
constexpr std::size_t kWriteAhead = 4 * 1024 * 1024;

} // namespace

std::unique_ptr<SftpFile> SftpFile::Open(SftpConnection& connection, const std::string& path, Access access, bool binary,
                                         std::uint64_t offset)
{
    if (connection.sftp() == nullptr)
        throw RemoteError(connection.LastError().empty() ? "The connection is closed." : connection.LastError());
    const bool write = access == Access::Write;
    // Text changes length on the way, so an offset into it names no place in the stored file.
    if (!binary && offset != 0)
        throw RemoteError("A text transfer cannot start in the middle of " + path + ".", Failure::Kind::Refused);
    const unsigned long flags = write ? (LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | (offset == 0 ? LIBSSH2_FXF_TRUNC : 0))
                                      : LIBSSH2_FXF_READ;
    connection.Log(std::string(write ? "put " : "get ") + path + (offset != 0 ? " from " + std::to_string(offset) : ""));
    auto* handle = static_cast<LIBSSH2_SFTP_HANDLE*>(connection.DrivePointer(
        [&]() -> void* {
            return libssh2_sftp_open_ex(connection.sftp(), path.c_str(), static_cast<unsigned>(path.size()), flags, 0644,
                                        LIBSSH2_SFTP_OPENFILE);
        },
        RemoteConnection::After(connection.timeouts().reply)));
    if (handle == nullptr)
        connection.Fail(libssh2_session_last_errno(connection.session()), path);
    if (offset != 0)
        libssh2_sftp_seek64(handle, offset);
    return std::unique_ptr<SftpFile>(new SftpFile(connection, handle, path, binary));
}

SftpFile::SftpFile(SftpConnection& connection, LIBSSH2_SFTP_HANDLE* handle, std::string path, bool binary)
    : m_connection(connection), m_handle(handle), m_generation(connection.generation()), m_path(std::move(path)),
      m_binary(binary)
{
}

SftpFile::~SftpFile()
{
    if (!m_closed) {
        try {
            Close(false);
        } catch (const RemoteError&) {
        }
    }
}

bool SftpFile::HandleLive() const { return m_generation == m_connection.generation() && m_connection.IsOpen(); }

std::size_t SftpFile::Read(char* buffer, std::size_t size)
{
    m_connection.Breathe();  // also when the data never makes us wait
    if (m_inStart == m_in.size()) {
        if (!HandleLive())
            throw RemoteError(m_connection.LastError().empty() ? "The connection is closed." : m_connection.LastError());
        std::vector<char>& raw = m_raw;
        raw.resize(kReadChunk);
        const long n = m_connection.Drive([&] { return static_cast<long>(libssh2_sftp_read(m_handle, raw.data(), raw.size())); },
                                          RemoteConnection::After(m_connection.timeouts().data));
        if (n < 0)
            m_connection.Fail(n, m_path);
        raw.resize(static_cast<std::size_t>(n));
        m_inStart = 0;
        if (m_binary) {
            m_in.swap(raw);
        } else {
            m_in.clear();
            for (char c : raw) {
                if (c == '\n' && !m_lastWasCr)
                    m_in.push_back('\r');
                m_in.push_back(c);
                m_lastWasCr = c == '\r';
            }
        }
        if (m_in.empty())
            return 0;
    }
    const std::size_t n = std::min(size, m_in.size() - m_inStart);
    std::memcpy(buffer, m_in.data() + m_inStart, n);
    m_inStart += n;
    return n;
}

void SftpFile::Write(const char* buffer, std::size_t size)
{
    m_connection.Breathe();
    if (m_binary) {
        m_out.insert(m_out.end(), buffer, buffer + size);
    } else {
        // CR LF is stored as LF; a CR at the end of a block waits for the next one.
        for (std::size_t i = 0; i < size; ++i) {
            if (m_lastWasCr && buffer[i] != '\n')
                m_out.push_back('\r');
            m_lastWasCr = buffer[i] == '\r';
            if (!m_lastWasCr)
                m_out.push_back(buffer[i]);
        }
    }
    Push(false);
}

void SftpFile::Push(bool all)
{
    if (!HandleLive())
        throw RemoteError(m_connection.LastError().empty() ? "The connection is closed." : m_connection.LastError());
    // libssh2 takes the unacknowledged bytes again on every call, followed by the new ones.
    const auto once = [this] {
        return static_cast<long>(libssh2_sftp_write(m_handle, m_out.data() + m_outStart, m_out.size() - m_outStart));
    };
    while (m_out.size() > m_outStart) {
        long n = 0;
        if (all || m_out.size() - m_outStart > kWriteAhead) {
            n = m_connection.Drive(once, RemoteConnection::After(m_connection.timeouts().data));
            m_midCall = false;
        } else {
            n = once();
            m_midCall = n == LIBSSH2_ERROR_EAGAIN;
            if (m_midCall)
                return;
        }
        if (n < 0)
            m_connection.Fail(n, m_path);
        m_outStart += static_cast<std::size_t>(n);
        if (m_outStart == m_out.size() || m_outStart > kWriteAhead) {
            m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_outStart));
            m_outStart = 0;
        }
        if (n == 0 && !all)
            return;
    }
}

std::uint64_t SftpFile::Unsent()
{
    if (!m_closed && m_out.size() > m_outStart)
        Push(false);
    return m_out.size() - m_outStart;
}

void SftpFile::Close(bool complete)
{
    if (m_closed)
        return;
    m_closed = true;
    if (!HandleLive())
        throw RemoteError(m_connection.LastError().empty() ? "The connection is closed." : m_connection.LastError());
    if (complete && !m_binary && m_lastWasCr)
        m_out.push_back('\r');
    if (complete && !m_out.empty())
        Push(true);
    if (m_midCall && !complete) {
        // libssh2 holds a write it must finish before anything else: the session goes instead.
        m_connection.Drop();
        return;
    }
    const long rc = m_connection.Drive([this] { return static_cast<long>(libssh2_sftp_close_handle(m_handle)); },
                                       RemoteConnection::After(m_connection.timeouts().reply), !complete);
    if (rc != 0 && complete)
        m_connection.Fail(rc, m_path);
}
