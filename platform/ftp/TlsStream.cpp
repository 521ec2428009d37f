#include "platform/ftp/TlsStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// The sessions data connections resume, newest last: what the server gave the control
// connection and each data connection. A TLS 1.3 ticket comes after the handshake and is
// good for one resumption, so each is taken once; the spares (a server gives two at first)
// carry a session on past a transfer cut off before its new ticket arrived. A TLS 1.2
// session resumes again and again, and is kept.
class Sessions {
public:
    ~Sessions()
    {
        for (SSL_SESSION* session : m_unused)
            SSL_SESSION_free(session);
    }
    void Put(SSL_SESSION* session)
    {
        if (m_unused.size() == kKept) {
            SSL_SESSION_free(m_unused.front());
            m_unused.erase(m_unused.begin());
        }
        m_unused.push_back(session);
    }
    bool empty() const { return m_unused.empty(); }
    /// The newest, with a reference the caller frees; none when there is none.
    SSL_SESSION* Take()
    {
        if (m_unused.empty())
            return nullptr;
        SSL_SESSION* session = m_unused.back();
        if (SSL_SESSION_get_protocol_version(session) >= TLS1_3_VERSION)
            m_unused.pop_back();
        else
            SSL_SESSION_up_ref(session);
        return session;
    }

private:
    static constexpr std::size_t kKept = 4;
    std::vector<SSL_SESSION*> m_unused;
};

int ControlsIndex();

} // namespace

class TlsSessionCache {
public:
    void Put(SSL_SESSION* session)
    {
        std::lock_guard lock(m_mutex);
        m_sessions.Put(session);
    }
    SSL_SESSION* Take()
    {
        std::lock_guard lock(m_mutex);
        return m_sessions.Take();
    }

private:
    std::mutex m_mutex;
    Sessions m_sessions;
};

std::shared_ptr<TlsSessionCache> NewTlsSessionCache() { return std::make_shared<TlsSessionCache>(); }

namespace {

int ControlsIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int SessionsIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int OnNewSession(SSL* ssl, SSL_SESSION* session)
{
    auto* sessions = static_cast<Sessions*>(SSL_get_ex_data(ssl, SessionsIndex()));
    if (sessions == nullptr)
        return 0;
    // A control connection's session serves the next control connection to the server too: a
    // TLS 1.2 session resumes any number of times and goes to both; a TLS 1.3 ticket is good
    // for one resumption, so the connection keeps its first for its own data connections (a
    // server may insist that they resume its session) and hands on the next.
    if (auto* controls = static_cast<TlsSessionCache*>(SSL_get_ex_data(ssl, ControlsIndex())); controls != nullptr) {
        if (SSL_SESSION_get_protocol_version(session) < TLS1_3_VERSION) {
            SSL_SESSION_up_ref(session);
            controls->Put(session);
        } else if (!sessions->empty()) {
            controls->Put(session);
            return 1;
        }
    }
    sessions->Put(session);
    return 1;  // kept
}

SSL_CTX* Context()
{
    static SSL_CTX* const context = [] {
        // OpenSSL writes to the socket with write(): a server that hangs up mid-transfer must
        // give an error, not end the program.
        struct sigaction previous {};
        if (sigaction(SIGPIPE, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c == nullptr)
            return c;
        SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
        // The chain is checked after the handshake, so that an unknown certificate can be
        // shown to the user instead of ending the connection unexplained.
        SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_default_verify_paths(c);
        // Many FTP servers close data connections without the close alert; the control
        // connection's reply and the sizes tell whether a transfer was whole.
        SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
        SSL_CTX_set_mode(c, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(c, OnNewSession);
        return c;
    }();
    return context;
}

std::string ErrorText()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;  // the last is the most specific
    }
    return text;
}

bool IsAddress(const std::string& host)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

std::string NameText(X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

std::string TimeText(const ASN1_TIME* time)
{
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

} // namespace

std::string NormalizeFingerprint(const std::string& text)
{
    std::string digits;
    std::string rest = text;
    if (rest.size() > 7 && (rest.compare(0, 7, "SHA256:") == 0 || rest.compare(0, 7, "sha256:") == 0))
        rest = rest.substr(7);
    for (const char c : rest) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (c != ':')
            return {};
    }
    if (digits.size() != 64)
        return {};
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); at += 2)
        grouped += (at == 0 ? "" : ":") + digits.substr(at, 2);
    return grouped;
}

struct TlsStream::Ssl {
    SSL* ssl = nullptr;
    std::shared_ptr<Sessions> sessions;  // shared by a control connection and its data connections
    ~Ssl()
    {
        if (ssl != nullptr)
            SSL_free(ssl);
    }
};

TlsStream::TlsStream(int fd, const std::string& host, const TlsStream* resumeFrom, TlsSessionCache* controls)
    : m_ssl(std::make_unique<Ssl>()), m_host(host)
{
    SSL_CTX* context = Context();
    m_ssl->ssl = context != nullptr ? SSL_new(context) : nullptr;
    if (m_ssl->ssl == nullptr || SSL_set_fd(m_ssl->ssl, fd) != 1)
        throw std::runtime_error("TLS could not be set up: " + ErrorText());
    SSL* ssl = m_ssl->ssl;
    m_ssl->sessions = resumeFrom != nullptr ? resumeFrom->m_ssl->sessions : std::make_shared<Sessions>();
    SSL_set_ex_data(ssl, SessionsIndex(), m_ssl->sessions.get());
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    if (resumeFrom == nullptr && controls != nullptr) {
        SSL_set_ex_data(ssl, ControlsIndex(), controls);
        if (SSL_SESSION* session = controls->Take()) {
            SSL_set_session(ssl, session);
            SSL_SESSION_free(session);
        }
    }
    if (resumeFrom != nullptr) {
        if (SSL_SESSION* session = m_ssl->sessions->Take()) {
            SSL_set_session(ssl, session);
            SSL_SESSION_free(session);
        } else if (SSL_SESSION* own = SSL_get_session(resumeFrom->m_ssl->ssl)) {
            SSL_set_session(ssl, own);  // a server that sent no ticket: its handshake's session
        }
    }
}

TlsStream::~TlsStream() = default;

TlsStream::Io TlsStream::Result(int returned, std::size_t& done)
{
    if (returned > 0) {
        done = static_cast<std::size_t>(returned);
        return Io::Done;
    }
    done = 0;
    switch (SSL_get_error(m_ssl->ssl, returned)) {
    case SSL_ERROR_WANT_READ: return Io::WantRead;
    case SSL_ERROR_WANT_WRITE: return Io::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return Io::Closed;
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0 && errno == 0)
            return Io::Closed;  // the peer closed without the alert
        m_error = ErrorText();
        if (m_error.empty())
            m_error = std::strerror(errno);
        return Io::Failed;
    default:
        m_error = ErrorText();
        if (m_error.empty())
            m_error = "TLS failed";
        return Io::Failed;
    }
}

TlsStream::Io TlsStream::Handshake()
{
    ERR_clear_error();
    errno = 0;
    std::size_t done = 0;
    const int returned = SSL_connect(m_ssl->ssl);
    if (returned == 1)
        return Io::Done;
    const Io io = Result(returned, done);
    if (io == Io::Closed) {
        m_error = "the server closed the connection during the TLS handshake";
        return Io::Failed;
    }
    return io;
}

TlsStream::Io TlsStream::Read(char* buffer, std::size_t size, std::size_t& done)
{
    ERR_clear_error();
    errno = 0;
    return Result(SSL_read(m_ssl->ssl, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30))), done);
}

TlsStream::Io TlsStream::Write(const char* buffer, std::size_t size, std::size_t& done)
{
    ERR_clear_error();
    errno = 0;
    return Result(SSL_write(m_ssl->ssl, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30))), done);
}

TlsStream::Io TlsStream::Close()
{
    ERR_clear_error();
    errno = 0;
    // 0 or 1: the alert is out (the peer's own is not waited for).
    const int returned = SSL_shutdown(m_ssl->ssl);
    if (returned >= 0)
        return Io::Done;
    std::size_t done = 0;
    const Io io = Result(returned, done);
    ERR_clear_error();
    return io == Io::WantWrite ? io : Io::Done;
}

FtpCertificate TlsStream::Certificate(std::uint16_t port) const
{
    FtpCertificate certificate;
    certificate.host = m_host;
    certificate.port = port;
    X509* peer = SSL_get1_peer_certificate(m_ssl->ssl);
    if (peer == nullptr) {
        certificate.problem = "the server sent no certificate";
        return certificate;
    }
    certificate.subject = NameText(X509_get_subject_name(peer));
    certificate.issuer = NameText(X509_get_issuer_name(peer));
    certificate.validFrom = TimeText(X509_get0_notBefore(peer));
    certificate.validUntil = TimeText(X509_get0_notAfter(peer));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(peer, EVP_sha256(), digest, &length) == 1) {
        static const char* hex = "0123456789ABCDEF";
        for (unsigned i = 0; i < length; ++i) {
            if (i > 0)
                certificate.sha256 += ':';
            certificate.sha256 += hex[digest[i] >> 4];
            certificate.sha256 += hex[digest[i] & 15];
        }
    }
    X509_free(peer);
    const long verified = SSL_get_verify_result(m_ssl->ssl);
    if (verified != X509_V_OK)
        certificate.problem = X509_verify_cert_error_string(verified);
    return certificate;
}

std::string TlsStream::Description() const
{
    return std::string(SSL_get_version(m_ssl->ssl)).replace(0, 4, "TLS ") + ", " + SSL_get_cipher_name(m_ssl->ssl);
}

bool TlsStream::Resumed() const { return SSL_session_reused(m_ssl->ssl) == 1; }
