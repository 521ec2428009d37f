/*
 * Moves one remote file's bytes through an SFTP handle, with many read or write requests
 * outstanding at once. Open sends the open request and wraps the handle the server returns. On
 * reads, Read drains m_in, Fill refills it from the oldest outstanding read, and ReadAhead keeps
 * the window of reads full. On writes, Write cuts the caller's bytes into requests through
 * SendWrites, and CollectAcks takes the server's confirmations oldest first. Both directions share
 * one deque, m_inFlight, and one running offset, since a file is opened for either reading or
 * writing. Close either abandons what is outstanding or, for a finished write, waits for every
 * acknowledgement before closing the handle.
 */
#include "platform/sftp/SftpFile.h"

#include "platform/sftp/SftpConnection.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads of 64 KiB, up to 32 in flight (2 MiB), as OpenSSH's client keeps about as much.
constexpr std::uint32_t kReadSize = 64 * 1024;
constexpr std::size_t kMostReads = 32;
// Writes of 64 KiB; unacknowledged bytes a write lets run ahead before it waits.
constexpr std::size_t kWriteSize = 64 * 1024;
// Write blocks only while more than this is unacknowledged, so at most 64 full blocks of
// kWriteSize stay outstanding once it returns.
constexpr std::uint64_t kWriteAhead = 4 * 1024 * 1024;

} // namespace

std::unique_ptr<SftpFile> SftpFile::Open(SftpConnection& connection, const std::string& path, Access access, bool binary,
                                         std::uint64_t offset)
{
    // The connection's own last error is reported when it has one, so the caller sees why the
    // session ended.
    if (!connection.IsOpen())
        throw RemoteError(connection.LastError().empty() ? "The connection is closed." : connection.LastError(),
                          Failure::Kind::Transient);
    const bool write = access == Access::Write;
    // Text changes length on the way, so an offset into it names no place in the stored file.
    if (!binary && offset != 0)
        throw RemoteError("A text transfer cannot start in the middle of " + path + ".", Failure::Kind::Refused);
    // Writing always creates the file, and truncates it only for a fresh transfer from 0;
    // continuing from an offset keeps what is there.
    const std::uint32_t flags =
        write ? (sftp::kOpenWrite | sftp::kOpenCreate | (offset == 0 ? std::uint32_t{sftp::kOpenTruncate} : 0u)) : std::uint32_t{sftp::kOpenRead};
    connection.Log(std::string(write ? "put " : "get ") + path + (offset != 0 ? " from " + std::to_string(offset) : ""));
    const std::uint32_t id = connection.NextId();
    sftp::Request open(sftp::kOpen, id);
    open.String(path).U32(flags);
    // A file created by the write gets mode 0644; a read sends an attribute block with no flags
    // set.
    if (write)
        open.Attrs(0644);
    else
        open.Attrs();
    connection.Send(std::move(open));
    sftp::Reply reply = connection.Await(id, RemoteConnection::After(connection.timeouts().reply));
    std::string handle = connection.ExpectHandle(reply, path);
    return std::unique_ptr<SftpFile>(new SftpFile(connection, std::move(handle), path, binary, write, offset));
}

// m_generation records the connection's session, so CheckLive can tell when the handle belongs to
// an earlier one.
SftpFile::SftpFile(SftpConnection& connection, std::string handle, std::string path, bool binary, bool writing,
                   std::uint64_t offset)
    : m_connection(connection), m_handle(std::move(handle)), m_generation(connection.generation()), m_path(std::move(path)),
      m_binary(binary), m_writing(writing), m_offset(offset)
{
}

SftpFile::~SftpFile()
{
    if (!m_closed) {
        try {
            // Close(false) abandons outstanding requests and closes the handle; a RemoteError is
            // swallowed because a destructor must not throw.
            Close(false);
        } catch (const RemoteError&) {
        }
    }
}

void SftpFile::CheckLive() const
{
    // A changed generation means the connection was reopened, and this handle means nothing to the
    // new session.
    if (m_generation != m_connection.generation() || !m_connection.IsOpen())
        throw RemoteError(m_connection.LastError().empty() ? "The connection is closed." : m_connection.LastError(),
                          Failure::Kind::Transient);
}

void SftpFile::ReadAhead()
{
    // Each read asks kReadSize bytes at the next offset and advances it, even past the end; those
    // reads come back as EOF and stop further asking.
    while (!m_ended && m_inFlight.size() < m_window) {
        const std::uint32_t id = m_connection.NextId();
        m_connection.Send(sftp::Request(sftp::kRead, id).String(m_handle).U64(m_offset).U32(kReadSize));
        m_inFlight.push_back({id, m_offset, kReadSize});
        m_offset += kReadSize;
    }
}

bool SftpFile::Fill()
{
    CheckLive();
    ReadAhead();
    if (m_inFlight.empty())
        return false;
    // The front request is copied before anything else; it is popped only after Await returns, so
    // if Await throws it stays in m_inFlight for AbandonAll.
    const Request asked = m_inFlight.front();
    sftp::Reply reply = m_connection.Await(asked.id, RemoteConnection::After(m_connection.timeouts().data));
    m_inFlight.pop_front();
    if (reply.type() == sftp::kStatus) {
        // A copy is read so that reply's own cursor is untouched when ExpectOk examines it.
        sftp::Reply status = reply;
        if (status.U32() == sftp::kEof) {
            // Every later read lies past the end too.
            m_ended = true;
            // The reads already asked beyond the end are given up, so their answers are dropped.
            AbandonAll();
            return false;
        }
        m_connection.ExpectOk(reply, m_path);
        m_connection.Broken("The server answered a read of " + m_path + " without data.");
    }
    if (reply.type() != sftp::kData)
        m_connection.Broken("The server answered a read of " + m_path + " out of turn.");
    const std::string_view data = reply.View();
    // A reply whose parse failed, or whose data is longer than asked, is treated as a broken
    // stream.
    if (!reply.ok() || data.size() > asked.length)
        m_connection.Broken("The server sent more of " + m_path + " than was asked for.");
    if (data.empty()) {
        m_ended = true;
        AbandonAll();
        return false;
    }
    if (data.size() < asked.length) {
        // A short read: the rest of its range is asked for before anything later is taken.
        const std::uint32_t id = m_connection.NextId();
        const std::uint64_t from = asked.offset + data.size();
        // For example, 40000 bytes of a 65536-byte read at offset 0 ask for 25536 more from 40000,
        // put at the front so bytes stay in order.
        const auto rest = static_cast<std::uint32_t>(asked.length - data.size());
        m_connection.Send(sftp::Request(sftp::kRead, id).String(m_handle).U64(from).U32(rest));
        m_inFlight.push_front({id, from, rest});
    }
    // The window doubles after each data reply, 4, 8, 16 and then 32, so a small file does not ask
    // far past its end.
    m_window = std::min(kMostReads, m_window * 2);
    // m_in is replaced whole; Read calls Fill only once every byte in it has been handed out.
    m_inStart = 0;
    m_in.clear();
    if (m_binary) {
        m_in.assign(data.begin(), data.end());
    } else {
        for (char c : data) {
            // Text: "a\nb" becomes "a\r\nb", while an LF already after a CR, even one from the
            // previous block, is left alone.
            if (c == '\n' && !m_lastWasCr)
                m_in.push_back('\r');
            m_in.push_back(c);
            m_lastWasCr = c == '\r';
        }
    }
    return true;
}

std::size_t SftpFile::Read(char* buffer, std::size_t size)
{
    m_connection.Breathe();  // also when the data never makes us wait
    while (m_inStart == m_in.size()) {
        if (!Fill())
            return 0;
    }
    // At most size bytes are copied; a size of 0 also returns 0, which otherwise means the end of
    // the file.
    const std::size_t n = std::min(size, m_in.size() - m_inStart);
    std::memcpy(buffer, m_in.data() + m_inStart, n);
    m_inStart += n;
    return n;
}

void SftpFile::SendWrites(const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        // For example, 150000 bytes go as writes of 65536, 65536 and 18928 bytes at consecutive
        // offsets.
        const std::size_t n = std::min(kWriteSize, size - done);
        const std::uint32_t id = m_connection.NextId();
        m_connection.Send(sftp::Request(sftp::kWrite, id)
                              .String(m_handle)
                              .U64(m_offset)
                              .String(std::string_view(data + done, n)));
        // The length is kept so that the acknowledgement can subtract it from m_unacknowledged.
        m_inFlight.push_back({id, m_offset, static_cast<std::uint32_t>(n)});
        m_offset += n;
        m_unacknowledged += n;
        done += n;
    }
}

// Only the oldest acknowledgement is waited for; after it, wait turns false and the rest are only
// polled, stopping at the first that has not come.
void SftpFile::CollectAcks(bool wait)
{
    while (!m_inFlight.empty()) {
        const Request oldest = m_inFlight.front();
        std::optional<sftp::Reply> reply;
        if (wait)
            reply = m_connection.Await(oldest.id, RemoteConnection::After(m_connection.timeouts().data));
        else if (!(reply = m_connection.Poll(oldest.id)))
            return;
        m_inFlight.pop_front();
        // The count drops before ExpectOk, so a refusal thrown there still leaves m_unacknowledged
        // matching the requests left.
        m_unacknowledged -= oldest.length;
        m_connection.ExpectOk(*reply, m_path);
        wait = false;
    }
}

void SftpFile::Write(const char* buffer, std::size_t size)
{
    m_connection.Breathe();
    CheckLive();
    if (m_binary) {
        SendWrites(buffer, size);
    } else {
        // CR LF is stored as LF; a CR at the end of a block waits for the next one.
        m_text.clear();
        for (std::size_t i = 0; i < size; ++i) {
            // "a\r" then "x" in the next block sends "a" and then "\rx"; "a\r\nb" sends "a\nb".
            if (m_lastWasCr && buffer[i] != '\n')
                m_text.push_back('\r');
            m_lastWasCr = buffer[i] == '\r';
            if (!m_lastWasCr)
                m_text.push_back(buffer[i]);
        }
        SendWrites(m_text.data(), m_text.size());
    }
    // Acknowledgements that have already come are taken without waiting; only a backlog past
    // kWriteAhead makes the caller wait.
    CollectAcks(false);
    while (m_unacknowledged > kWriteAhead)
        CollectAcks(true);
}

std::uint64_t SftpFile::Unsent()
{
    // After Close or a reconnect, the last count is returned without touching the connection.
    if (!m_closed && m_generation == m_connection.generation() && m_connection.IsOpen())
        CollectAcks(false);
    return m_unacknowledged;
}

void SftpFile::AbandonAll()
{
    for (const Request& request : m_inFlight)
        m_connection.Abandon(request.id);
    m_inFlight.clear();
    // Abandoned writes no longer count as unsent.
    m_unacknowledged = 0;
}

void SftpFile::Close(bool complete)
{
    if (m_closed)
        return;
    // m_closed is set before CheckLive, so a throw here is not repeated by the destructor.
    m_closed = true;
    CheckLive();
    if (!complete || !m_writing) {
        AbandonAll();  // reads asked ahead of the end, or a transfer given up
        m_connection.CloseHandle(m_handle, false, m_path);
        return;
    }
    // A CR held back at the end of the last block is written as it is.
    if (!m_binary && m_lastWasCr) {
        const char cr = '\r';
        SendWrites(&cr, 1);
    }
    // A write is complete only once the server took every block and confirms the close.
    while (!m_inFlight.empty())
        CollectAcks(true);
    m_connection.CloseHandle(m_handle, true, m_path);
    // m_offset is the start offset plus every byte sent, so a continued file confirms its whole
    // size; text writes leave m_confirmed empty.
    if (m_binary)
        m_confirmed = m_offset;
}
