#pragma once
// TLS over one socket of an FTP session (OpenSSL), driven without blocking: every call says
// whether it is done or must wait for the socket, so that the connection's own time limits,
// wait hook and Cancel apply to TLS as to plain sockets.

#include "platform/ftp/FtpSecurity.h"

#include <cstddef>
#include <memory>
#include <string>

/// The TLS sessions of one server's control connections, shared by every login made from the
/// same login (a copy's lanes, the transfer queue's worker), so that a new control connection
/// resumes a session instead of a full handshake. Any thread may use it.
class TlsSessionCache;
std::shared_ptr<TlsSessionCache> NewTlsSessionCache();

class TlsStream {
public:
    enum class Io { Done, WantRead, WantWrite, Closed, Failed };

    /// A client stream over the connected socket fd (left open by the stream) for host; a
    /// data connection passes its control connection's stream to resume that TLS session; a
    /// control connection passes its login's cache, to resume from it and to add to it.
    /// Throws std::runtime_error when OpenSSL cannot set up.
    TlsStream(int fd, const std::string& host, const TlsStream* resumeFrom = nullptr, TlsSessionCache* controls = nullptr);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    Io Handshake();
    /// Moves up to size bytes; done tells how many (Done only with done > 0).
    Io Read(char* buffer, std::size_t size, std::size_t& done);
    Io Write(const char* buffer, std::size_t size, std::size_t& done);
    /// Sends the close alert; WantWrite when the socket has no room for it yet (call again
    /// or give up). The peer's answer is never waited for.
    Io Close();

    /// What went wrong in the last call that gave Failed.
    const std::string& error() const { return m_error; }
    /// After the handshake: the peer's certificate, checked against the system's authorities,
    /// host and today's date.
    FtpCertificate Certificate(std::uint16_t port) const;
    /// "TLS 1.3, TLS_AES_256_GCM_SHA384"
    std::string Description() const;
    bool Resumed() const;

private:
    Io Result(int returned, std::size_t& done);

    struct Ssl;
    std::unique_ptr<Ssl> m_ssl;
    std::string m_host;
    std::string m_error;
};
