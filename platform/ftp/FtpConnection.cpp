#include "platform/ftp/FtpConnection.h"

#include <Poco/Exception.h>
#include "platform/remote/RemotePath.h"
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

struct FtpConnection::Socket {
    Poco::Net::StreamSocket socket;
    std::unique_ptr<TlsStream> tls;  // set once TLS is on

    int fd() const { return socket.impl()->sockfd(); }
};

namespace {

// One attempt to move bytes, never blocking: the caller waits for `wait` and tries again.
enum class Step { Moved, Wait, End, Error };

struct Moved {
    Step step = Step::Error;
    std::size_t bytes = 0;
    short wait = 0;
    std::string error;
};

Moved FromTls(TlsStream::Io io, std::size_t done, const TlsStream& tls)
{
    switch (io) {
    case TlsStream::Io::Done: return {Step::Moved, done, 0, {}};
    case TlsStream::Io::WantRead: return {Step::Wait, 0, POLLIN, {}};
    case TlsStream::Io::WantWrite: return {Step::Wait, 0, POLLOUT, {}};
    case TlsStream::Io::Closed: return {Step::End, 0, 0, {}};
    case TlsStream::Io::Failed: break;
    }
    return {Step::Error, 0, 0, tls.error()};
}

Moved Receive(FtpConnection::Socket& socket, char* buffer, std::size_t size)
{
    if (socket.tls) {
        std::size_t done = 0;
        const TlsStream::Io io = socket.tls->Read(buffer, size, done);
        return FromTls(io, done, *socket.tls);
    }
    const ssize_t received = ::recv(socket.fd(), buffer, size, MSG_DONTWAIT);
    if (received > 0)
        return {Step::Moved, static_cast<std::size_t>(received), 0, {}};
    if (received == 0)
        return {Step::End, 0, 0, {}};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return {Step::Wait, 0, POLLIN, {}};
    return {Step::Error, 0, 0, std::strerror(errno)};
}

Moved Transmit(FtpConnection::Socket& socket, const char* buffer, std::size_t size)
{
    if (socket.tls) {
        std::size_t done = 0;
        const TlsStream::Io io = socket.tls->Write(buffer, size, done);
        return FromTls(io, done, *socket.tls);
    }
    const ssize_t sent = ::send(socket.fd(), buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0)
        return {Step::Moved, static_cast<std::size_t>(sent), 0, {}};
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return {Step::Error, 0, 0, std::strerror(errno)};
    return {Step::Wait, 0, POLLOUT, {}};
}


constexpr auto kDirectoryTrust = std::chrono::seconds(2);  // how long a CWD is taken to hold

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    const std::size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// The numbers of "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the port is the last two.
std::optional<std::uint16_t> PassivePort(const std::string& text)
{
    std::vector<int> numbers;
    std::size_t at = text.find('(');
    at = at == std::string::npos ? 4 : at + 1;
    int value = -1;
    for (; at < text.size() && numbers.size() < 6; ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 255)
                return std::nullopt;
        } else if (value >= 0) {
            numbers.push_back(value);
            value = -1;
        }
    }
    if (value >= 0 && numbers.size() < 6)
        numbers.push_back(value);
    if (numbers.size() != 6)
        return std::nullopt;
    return static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
}

// The "h1,h2,h3,h4,p1,p2" of a 227 reply, as PORT takes them; empty when there are not six.
std::string PassiveNumbers(const std::string& text)
{
    const std::size_t open = text.find('(');
    const std::size_t close = text.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    const std::string numbers = text.substr(open + 1, close - open - 1);
    if (numbers.find_first_not_of("0123456789,") != std::string::npos || std::count(numbers.begin(), numbers.end(), ',') != 5)
        return {};
    return PassivePort(text) ? numbers : std::string();
}

// "229 Entering Extended Passive Mode (|||6446|)"
std::optional<std::uint16_t> ExtendedPassivePort(const std::string& text)
{
    const std::size_t open = text.find("(|||");
    if (open == std::string::npos)
        return std::nullopt;
    std::size_t at = open + 4;
    unsigned value = 0;
    const std::size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= 65535)
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    if (at == digits || at >= text.size() || text[at] != '|' || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

FtpConnection::FtpConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                             const RemoteTimeouts& timeouts)
    : RemoteConnection(login, std::move(callback), context, timeouts)
{
    if (!m_login.tlsSessions)
        m_login.tlsSessions = NewTlsSessionCache();
}

FtpConnection::~FtpConnection() { Close(); }

std::unique_ptr<FtpConnection> FtpConnection::Open(const RemoteLogin& login, StatusCallback callback,
                                                   std::uint32_t context, const RemoteTimeouts& timeouts)
{
    std::unique_ptr<FtpConnection> connection(new FtpConnection(login, std::move(callback), context, timeouts));
    connection->Notify(StatusHandleCreated);
    connection->Establish();
    return connection;
}

void FtpConnection::Reopen()
{
    // What the old session learned of the server stays true; what it had set up does not.
    DropControl();
    m_features.clear();
    m_mlsd = false;
    m_protectData = false;
    m_binary.reset();
    m_replyOwed = false;
    try {
        Establish();
    } catch (const RemoteError&) {
        DropControl();  // a login that failed half-way leaves nothing that looks open
        throw;
    }
}

void FtpConnection::Establish()
{
    Connect();
    Secure();
    LogIn();
    ProtectData();
    ReadFeatures();
    try {
        SetBinary(true);
    } catch (const RemoteError& e) {
        if (e.replyCode() == 0 || e.replyCode() == 421)
            throw;
        // Refused: asked again, and reported, by the first transfer that needs it.
    }
}

void FtpConnection::Fail(const std::string& text, int replyCode)
{
    m_lastError = text;
    if (replyCode == 0)
        Notify(StatusConnectionFailed, text);
    // A lost or out-of-step control connection can carry nothing more.
    if (replyCode == 0 || replyCode == 421)
        DropControl();
    throw RemoteError(text, replyCode);
}

void FtpConnection::DropControl()
{
    if (m_control) {
        m_control->socket.close();
        m_control.reset();
    }
    m_replies.Clear();
    m_dataOpen = false;
    m_directory.clear();
}

int FtpConnection::ControlFd() const { return m_control->fd(); }

void FtpConnection::Connect()
{
    const bool implicit = m_login.security == FtpSecurity::ImplicitTls;
    Poco::Net::StreamSocket socket;
    Dial(m_login.PortOrDefault(), socket);
    m_control = std::make_unique<Socket>(Socket{socket, nullptr});
    Notify(StatusConnectedToServer, socket.peerAddress().toString());
    if (implicit)
        StartTls();

    const FtpReply greeting = ReadFinalReply(After(m_timeouts.reply));  // past "120 ready in a moment"
    if (!greeting.completion())
        Fail(greeting.text, greeting.code == 0 ? 421 : greeting.code);
}

void FtpConnection::Drive(Socket& socket, const std::function<TlsStream::Io()>& step, Deadline deadline,
                          const char* what)
{
    for (;;) {
        const TlsStream::Io io = step();
        if (io == TlsStream::Io::Done)
            return;
        if (io == TlsStream::Io::Failed || io == TlsStream::Io::Closed)
            throw RemoteError(std::string("The TLS ") + what + " with " + m_login.host + " failed: " + socket.tls->error() + ".");
        if (!Wait(socket.fd(), io == TlsStream::Io::WantRead ? POLLIN : POLLOUT, deadline))
            throw RemoteError(std::string("The TLS ") + what + " with " + m_login.host + " took longer than " +
                           std::to_string(m_timeouts.connect) + " seconds.");
    }
}

void FtpConnection::StartTls()
{
    Socket& control = *m_control;
    try {
        control.tls = std::make_unique<TlsStream>(control.fd(), m_login.host, nullptr, m_login.tlsSessions.get());
        Drive(control, [&] { return control.tls->Handshake(); }, After(m_timeouts.connect), "handshake");
    } catch (const RemoteCancelled&) {
        DropControl();
        throw;
    } catch (const std::runtime_error& e) {
        Fail(e.what());
    }
    const std::uint16_t port = m_control->socket.peerAddress().port();
    m_certificate = control.tls->Certificate(port);
    m_encryption = control.tls->Description();
    if (!m_certificate.problem.empty()) {
        const bool accepted = m_login.checkCertificate && m_login.checkCertificate(m_certificate);
        if (!accepted)
            Fail("The certificate of " + m_login.host + " is not trusted (" + m_certificate.problem +
                 "). Its SHA-256 fingerprint is " + m_certificate.sha256 + ".");
    }
    Notify(StatusSecured, m_encryption + (control.tls->Resumed() ? ", session resumed" : "") + ", certificate SHA-256 " +
                              m_certificate.sha256);
}

void FtpConnection::Secure()
{
    if (m_login.security != FtpSecurity::TlsIfAvailable && m_login.security != FtpSecurity::RequireExplicitTls)
        return;
    const FtpReply reply = Command("AUTH TLS");
    if (reply.code == 234) {
        StartTls();
        return;
    }
    if (!IsOpen())
        Fail(reply.text, reply.code);  // 421: the server is going away, TLS or not
    if (m_login.security == FtpSecurity::RequireExplicitTls)
        Fail(m_login.host + " does not offer FTP over TLS (" + reply.text.substr(0, 200) +
                 "); the profile requires it.",
             reply.code);
    Notify(StatusNotSecured, m_login.host + " does not offer FTP over TLS: logging in without encryption.");
}

void FtpConnection::ProtectData()
{
    if (!m_control->tls)
        return;
    const FtpReply size = Command("PBSZ 0");
    const FtpReply level = size.completion() ? Command("PROT P") : size;
    if (level.completion()) {
        m_protectData = true;
        return;
    }
    if (m_login.security != FtpSecurity::TlsIfAvailable)
        Fail(m_login.host + " will not encrypt data connections: " + level.text.substr(0, 200), level.code);
    Notify(StatusNotSecured, m_login.host + " will not encrypt data connections: files move without encryption.");
}

void FtpConnection::SecureData(Socket& data)
{
    try {
        data.tls = std::make_unique<TlsStream>(data.fd(), m_login.host, m_control->tls.get());
        Drive(data, [&] { return data.tls->Handshake(); }, After(m_timeouts.connect), "handshake of the data connection");
    } catch (const RemoteCancelled&) {
        m_replyOwed = true;
        throw;
    } catch (const std::runtime_error& e) {
        m_replyOwed = true;  // the server's complaint about the transfer that did not start
        throw RemoteError(e.what());
    }
    if (data.tls->Resumed())
        ++m_resumed;
    // The data must come from the server whose certificate was checked.
    if (data.tls->Certificate(0).sha256 != m_certificate.sha256) {
        m_replyOwed = true;
        throw RemoteError("The data connection to " + m_login.host + " presented another certificate than the server.");
    }
}

void FtpConnection::LogIn()
{
    FtpReply reply = Command("USER " + m_login.user);
    if (reply.intermediate() && reply.code == 331)
        reply = Command("PASS " + m_login.password);
    if (!reply.completion())
        Fail(reply.text, reply.code);
}

void FtpConnection::ReadFeatures()
{
    const FtpReply features = Command("FEAT");
    if (!features.completion())
        return;
    bool utf8 = false;
    std::size_t start = 0;
    while (start < features.text.size()) {
        std::size_t end = features.text.find('\n', start);
        if (end == std::string::npos)
            end = features.text.size();
        const std::string feature = Upper(Trim(features.text.substr(start, end - start)));
        start = end + 1;
        if (!feature.empty() && feature.find_first_not_of("0123456789- ") == 0)  // not the reply's own lines
            m_features.push_back(feature);
        if (feature.rfind("MLST", 0) == 0)
            m_mlsd = true;
        else if (feature == "UTF8")
            utf8 = true;
    }
    if (utf8)
        Command("OPTS UTF8 ON");  // names go through as bytes either way
}

const std::string& FtpConnection::System()
{
    if (!m_system) {
        const FtpReply reply = Command("SYST");
        m_system = reply.code == 215 ? Trim(reply.text.substr(std::min<std::size_t>(4, reply.text.size()))) : std::string();
    }
    return *m_system;
}

std::optional<std::string> FtpConnection::Feature(const std::string& name) const
{
    for (const std::string& feature : m_features) {
        if (feature == name)
            return std::string();
        if (feature.size() > name.size() && feature.compare(0, name.size(), name) == 0 && feature[name.size()] == ' ')
            return Trim(feature.substr(name.size() + 1));
    }
    return std::nullopt;
}

void FtpConnection::SetBinary(bool binary)
{
    if (m_binary == binary)
        return;
    const FtpReply reply = Command(binary ? "TYPE I" : "TYPE A");
    if (!reply.completion())
        Fail(reply.text, reply.code);
    m_binary = binary;
}

std::optional<std::uint64_t> FtpConnection::Size(const std::string& path)
{
    try {
        SetBinary(true);  // in ASCII mode the size would count converted line ends
    } catch (const RemoteError& e) {
        if (e.replyCode() == 0 || e.replyCode() == 421)
            throw;
        return std::nullopt;
    }
    const FtpReply reply = Command("SIZE " + path);
    if (reply.code != 213 || reply.text.size() < 5)
        return std::nullopt;
    std::uint64_t size = 0;
    std::size_t at = 4;
    for (; at < reply.text.size() && reply.text[at] >= '0' && reply.text[at] <= '9'; ++at) {
        if (size > (UINT64_MAX - 9) / 10)
            return std::nullopt;
        size = size * 10 + static_cast<std::uint64_t>(reply.text[at] - '0');
    }
    if (at == 4 || (at < reply.text.size() && reply.text[at] != ' ' && reply.text[at] != '\r'))
        return std::nullopt;
    return size;
}

FtpReply FtpConnection::ReadReply(Deadline deadline, const std::function<bool()>& moving)
{
    // The limit holds for the whole reply: a server that drips a byte at a time must not
    // stretch it.
    for (;;) {
        std::optional<FtpReply> reply;
        try {
            reply = m_replies.Next();
        } catch (const RemoteError& e) {
            Fail(e.what());
        }
        if (reply) {
            Notify(StatusReplyReceived, reply->text);
            if (reply->code == 421) {
                m_lastError = reply->text;
                DropControl();
            }
            return *reply;
        }
        if (!m_control)
            Fail("The connection to the server is closed.");
        char chunk[4096];
        const Moved received = Receive(*m_control, chunk, sizeof chunk);
        if (received.step == Step::Error)
            Fail("The connection to the server was lost: " + received.error + ".");
        if (received.step == Step::End)
            Fail("The server closed the connection.");
        if (received.step == Step::Moved) {
            m_replies.Feed(std::string_view(chunk, received.bytes));
            continue;
        }
        bool ready = false;
        try {
            ready = Wait(ControlFd(), received.wait, deadline);
        } catch (const RemoteCancelled&) {
            m_replyOwed = true;
            throw;
        }
        if (!ready && moving && moving()) {
            deadline = After(m_timeouts.reply);
            continue;
        }
        if (!ready)
            Fail("The server did not answer within " + std::to_string(m_timeouts.reply) + " seconds.");
    }
}

FtpReply FtpConnection::ReadFinalReply(Deadline deadline, const std::function<bool()>& moving)
{
    // "120 in a moment" every few seconds must not hold the window past the limit.
    FtpReply reply = ReadReply(deadline, moving);
    while (reply.preliminary())
        reply = ReadReply(deadline, moving);
    return reply;
}

void FtpConnection::SettleOwedReply()
{
    if (!m_replyOwed)
        return;
    m_replyOwed = false;
    // This wait is part of stopping: a Cancel does not end it.
    m_settling = true;
    try {
        ReadFinalReply(After(m_timeouts.reply));
    } catch (const RemoteError&) {
        m_settling = false;
        throw;
    }
    m_settling = false;
}

std::string FtpConnection::ForTheLog(const std::string& line)
{
    // Secrets stay out of logs: the command word shows what happened, the rest is masked.
    for (const char* secret : {"PASS", "ACCT"}) {
        if (line.size() > 4 && strncasecmp(line.c_str(), secret, 4) == 0 && line[4] == ' ')
            return line.substr(0, 4) + " ****";
    }
    return line;
}

void FtpConnection::Send(const std::string& line)
{
    // A line break in a name would end the command early and start another.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw RemoteError("The name contains a line break, which FTP cannot carry.");
    if (!m_control)
        Fail("The connection to the server is closed.");
    const std::string data = line + "\r\n";
    // Half a command would put the session out of step: a Cancel waits for the line to go.
    const bool settling = m_settling;
    m_settling = true;
    const Deadline deadline = After(m_timeouts.reply);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const Moved moved = Transmit(*m_control, data.data() + sent, data.size() - sent);
        if (moved.step == Step::Moved) {
            sent += moved.bytes;
        } else if (moved.step == Step::Wait) {
            if (!Wait(ControlFd(), moved.wait, deadline)) {
                m_settling = settling;
                Fail("The server did not take a request within " + std::to_string(m_timeouts.reply) + " seconds.");
            }
        } else {
            m_settling = settling;
            Fail("The connection to the server was lost: " + (moved.error.empty() ? "closed" : moved.error) + ".");
        }
    }
    m_settling = settling;
    Notify(StatusCommandSent, ForTheLog(line));
}

FtpReply FtpConnection::Command(const std::string& line)
{
    if (m_dataOpen)
        throw RemoteError("A transfer is still running on this connection.");
    SettleOwedReply();
    Notify(StatusSendingRequest);
    Send(line);
    Notify(StatusRequestSent);
    Notify(StatusReceivingResponse);
    const FtpReply reply = ReadFinalReply(After(m_timeouts.reply));
    Notify(StatusResponseReceived);
    return reply;
}

bool FtpConnection::Simple(const std::string& line)
{
    try {
        const FtpReply reply = Command(line);
        if (reply.completion())
            return true;
        m_lastError = reply.text;
        m_lastCode = reply.code;
    } catch (const RemoteError& e) {
        m_lastError = e.what();
        m_lastCode = e.replyCode();
    }
    return false;
}

bool FtpConnection::DoSetCurrentDirectory(const std::string& path)
{
    // "/a/b/" and "/a/b" are one directory; a relative path is taken as the server sees it.
    const std::string plain = path.empty() ? path : RemotePath(path).str();
    const bool absolute = !plain.empty() && plain[0] == '/';
    // Trusted for a moment only: another client may rename the directory the server is in
    // (its current directory moves along) and make a new one of that name.
    const auto now = std::chrono::steady_clock::now();
    if (absolute && m_directory == plain && IsOpen() && now - m_directoryEntered < kDirectoryTrust)
        return true;
    m_directory.clear();
    if (!Simple("CWD " + path))
        return false;
    if (absolute) {
        m_directory = plain;
        m_directoryEntered = now;
    }
    return true;
}

std::optional<std::string> FtpConnection::CurrentDirectory()
{
    FtpReply reply;
    try {
        reply = Command("PWD");
    } catch (const RemoteError& e) {
        m_lastError = e.what();
        return std::nullopt;
    }
    // 257 "/a ""quoted"" name" is in that directory: a quote inside is doubled.
    const std::size_t open = reply.text.find('"');
    if (reply.code != 257 || open == std::string::npos)
        return std::nullopt;
    std::string path;
    for (std::size_t at = open + 1; at < reply.text.size(); ++at) {
        if (reply.text[at] != '"') {
            path += reply.text[at];
        } else if (at + 1 < reply.text.size() && reply.text[at + 1] == '"') {
            path += '"';
            ++at;
        } else {
            return path;
        }
    }
    return std::nullopt;
}
bool FtpConnection::DoCreateDirectory(const std::string& path) { return Simple("MKD " + path); }
bool FtpConnection::DoRemoveDirectory(const std::string& path)
{
    m_directory.clear();  // the server may have been in it
    return Simple("RMD " + path);
}
bool FtpConnection::DoRemove(const std::string& path) { return Simple("DELE " + path); }

bool FtpConnection::DoRename(const std::string& from, const std::string& to)
{
    // A server's current directory follows a renamed directory to its new name.
    m_directory.clear();
    try {
        if (m_dataOpen)
            throw RemoteError("A transfer is still running on this connection.");
        SettleOwedReply();
        // Both go at once, a round trip saved on every uploaded file: a server that refuses the
        // RNFR refuses the RNTO after it too (503, nothing renamed).
        Notify(StatusSendingRequest);
        Send("RNFR " + from);
        Send("RNTO " + to);
        Notify(StatusRequestSent);
        Notify(StatusReceivingResponse);
        FtpReply first;
        FtpReply second;
        try {
            first = ReadFinalReply(After(m_timeouts.reply));
            second = ReadFinalReply(After(m_timeouts.reply));
        } catch (const RemoteCancelled&) {
            DropControl();  // two answers may be owed: the next use logs in afresh
            throw;
        }
        Notify(StatusResponseReceived);
        if (first.code == 350 && second.completion())
            return true;
        const FtpReply& refusal = first.code != 350 ? first : second;
        m_lastError = refusal.text;
        m_lastCode = refusal.code;
    } catch (const RemoteError& e) {
        m_lastError = e.what();
        m_lastCode = e.replyCode();
    }
    return false;
}

void FtpConnection::Close()
{
    if (!m_control)
        return;
    Notify(StatusClosingConnection);
    // A polite goodbye, but a silent server must not hold up the program's exit; nor one that
    // still owes its word on an abandoned transfer (it may notice only at its next write).
    const int replyLimit = m_timeouts.reply;
    m_timeouts.reply = std::min(replyLimit, 2);
    try {
        if (!m_dataOpen && !m_replyOwed)
            Command("QUIT");
    } catch (const RemoteError&) {
        // Leaving anyway.
    }
    if (m_control && m_control->tls)
        m_control->tls->Close();
    m_timeouts.reply = replyLimit;
    DropControl();
    Notify(StatusConnectionClosed);
    Notify(StatusHandleClosing);
}

std::uint16_t FtpConnection::EnterPassive()
{
    if (m_epsv) {
        const FtpReply reply = Command("EPSV");
        if (reply.completion()) {
            if (const auto port = ExtendedPassivePort(reply.text))
                return *port;
        }
        if (reply.code >= 500)
            m_epsv = false;
    }
    const FtpReply reply = Command("PASV");
    if (!reply.completion())
        Fail(reply.text, reply.code);
    const auto port = PassivePort(reply.text);
    if (!port)
        Fail("The server's passive mode reply has no address: " + reply.text.substr(0, 200));
    return *port;
}

void FtpConnection::AbortTransfer()
{
    // The transfer's own complaint (or its end), then ABOR's answer; a server that says nothing
    // more is left after a short while. Part of stopping: a Cancel does not end it.
    const bool settling = m_settling;
    m_settling = true;
    try {
        Send("ABOR");
        const Deadline deadline = After(std::min(m_timeouts.reply, 5));
        for (int reply = 0; reply < 3; ++reply) {
            const FtpReply answer = ReadReply(deadline);
            // ABOR's own answer ends it (225 or 226, or a server's word that it knows no ABOR);
            // the transfer's complaint (425, 426, 451, 550, 553) comes before it.
            if (answer.code == 225 || answer.code == 226 || answer.code == 500 || answer.code == 502)
                break;
        }
    } catch (...) {
        m_settling = settling;
        throw;
    }
    m_settling = settling;
}

bool FtpConnection::SendDirect(const std::string& source, FtpConnection& target, const std::string& targetPath, std::uint64_t size,
                               std::string& why)
{
    if (m_dataOpen || target.m_dataOpen)
        throw RemoteError("A transfer is still running on this connection.");
    SettleOwedReply();
    target.SettleOwedReply();
    SetBinary(true);
    target.SetBinary(true);
    const FtpReply passive = target.Command("PASV");
    const std::string numbers = passive.code == 227 ? PassiveNumbers(passive.text) : std::string();
    if (numbers.empty()) {
        why = target.m_login.host + " did not open a port for another server (" + passive.text + ")";
        return false;
    }
    const FtpReply port = Command("PORT " + numbers);
    if (!port.completion()) {
        why = m_login.host + " will not send to another server (" + port.text + ")";
        return false;
    }
    // Both commands go out before either answer is awaited: a server may accept the data
    // connection before it says it starts.
    target.Send("STOR " + targetPath);
    try {
        Send("RETR " + source);
    } catch (...) {
        target.AbortTransfer();
        throw;
    }
    FtpReply sent;
    FtpReply stored;
    try {
        const FtpReply sending = ReadReply(After(m_timeouts.reply));
        if (!sending.preliminary()) {
            // Not begun: the other side, waiting for the data, is told to stop.
            target.AbortTransfer();
            why = m_login.host + " could not send to " + target.m_login.host + " (" + sending.text + ")";
            if (sending.code == 425 || sending.code == 426)
                return false;  // most often a firewall between them: the bytes can come this way instead
            throw RemoteError(sending.text, sending.code);
        }
        // The time the slowest acceptable pair takes, plus the usual wait for a reply. Each
        // side's word is read even when the first is a refusal, so that both stay in step.
        const Deadline deadline = After(m_timeouts.reply + static_cast<int>(std::min<std::uint64_t>(size / 65536, 1u << 30)));
        stored = target.ReadFinalReply(deadline);
        sent = ReadFinalReply(stored.completion() ? deadline : After(std::min(m_timeouts.reply, 5)));
    } catch (const RemoteCancelled&) {
        // Both transfers are stopped, whichever answer was awaited.
        for (FtpConnection* side : {&target, this}) {
            try {
                side->m_replyOwed = false;
                side->AbortTransfer();
            } catch (const RemoteError&) {
            }
        }
        throw;
    }
    if (!stored.completion())
        throw RemoteError(stored.text, stored.code);
    if (!sent.completion())
        throw RemoteError(sent.text, sent.code);
    return true;
}

std::unique_ptr<FtpDataChannel> FtpConnection::OpenData(const std::string& command, bool binary, std::uint64_t restartAt)
{
    if (m_dataOpen)
        throw RemoteError("A transfer is still running on this connection.");
    if (!m_control)
        Fail("The connection to the server is closed.");
    SettleOwedReply();
    SetBinary(binary);
    Poco::Net::StreamSocket data;
    std::optional<Poco::Net::ServerSocket> listener;
    if (m_login.passive) {
        // The data connection goes to the host we are talking to, whatever address the reply
        // names: that is right behind address translation and keeps data from going elsewhere.
        const Poco::Net::IPAddress host = m_control->socket.peerAddress().host();
        const Poco::Net::SocketAddress address(host, EnterPassive());
        // Nothing was sent for it yet: a failure here leaves the control connection in step.
        const auto failed = [&](const std::string& why) {
            throw RemoteError("The data connection to " + address.toString() + " could not be opened: " + why + ".");
        };
        int error = 0;
        try {
            data.connectNB(address);
            if (!Wait(data.impl()->sockfd(), POLLOUT, After(m_timeouts.connect)))
                failed("no answer within " + std::to_string(m_timeouts.connect) + " seconds");
            error = data.impl()->socketError();
            data.setBlocking(false);
        } catch (const RemoteCancelled&) {
            throw;
        } catch (const Poco::Exception& e) {
            failed(e.message());
        }
        if (error != 0)
            failed(std::strerror(error));
    } else {
        const Poco::Net::SocketAddress local = m_control->socket.address();
        listener.emplace(Poco::Net::SocketAddress(local.host(), 0), 1);
        const std::string ip = local.host().toString();
        const std::uint16_t port = listener->address().port();
        FtpReply reply;
        if (m_eprt) {
            const char* family = local.family() == Poco::Net::SocketAddress::IPv6 ? "2" : "1";
            reply = Command("EPRT |" + std::string(family) + "|" + ip + "|" + std::to_string(port) + "|");
            if (reply.code >= 500 && local.family() == Poco::Net::SocketAddress::IPv4)
                m_eprt = false;
        }
        if (!m_eprt) {
            std::string numbers = ip;
            for (char& c : numbers)
                c = c == '.' ? ',' : c;
            reply = Command("PORT " + numbers + "," + std::to_string(port / 256) + "," + std::to_string(port % 256));
        }
        if (!reply.completion())
            Fail(reply.text, reply.code);
    }

    if (restartAt > 0) {
        // Last before the transfer command, as REST must be.
        const FtpReply restart = Command("REST " + std::to_string(restartAt));
        if (restart.code != 350)
            throw RemoteError(restart.text, restart.code);
    }
    Notify(StatusSendingRequest);
    Send(command);
    Notify(StatusRequestSent);
    Notify(StatusReceivingResponse);
    const FtpReply start = ReadReply(After(m_timeouts.reply));
    Notify(StatusResponseReceived);
    if (!start.preliminary())
        Fail(start.text, start.code);
    if (listener) {
        // Anyone on the network may connect to the port we announced; only the server's own
        // address may carry the data. Others are closed while the wait goes on.
        const Poco::Net::IPAddress server = m_control->socket.peerAddress().host();
        const Deadline deadline = After(m_timeouts.connect);
        for (;;) {
            bool ready = false;
            try {
                ready = Wait(listener->impl()->sockfd(), POLLIN, deadline);
            } catch (const RemoteCancelled&) {
                m_replyOwed = true;  // the server's word on the transfer it was told to start
                throw;
            }
            if (!ready)
                Fail("The server did not open the data connection within " + std::to_string(m_timeouts.connect) +
                     " seconds.");
            Poco::Net::SocketAddress from;
            try {
                Poco::Net::StreamSocket candidate = listener->acceptConnection(from);
                if (from.host() == server) {
                    data = candidate;
                    data.setBlocking(false);
                    break;
                }
                candidate.close();
            } catch (const Poco::Exception&) {
                // The stranger went away again; keep waiting for the server.
            }
        }
    }
    auto socket = std::make_unique<Socket>(Socket{data, nullptr});
    if (m_protectData)
        SecureData(*socket);
    m_dataOpen = true;
    return std::unique_ptr<FtpDataChannel>(new FtpDataChannel(*this, std::move(socket)));
}

void FtpConnection::DataFinished() { m_dataOpen = false; }

FtpDataChannel::FtpDataChannel(FtpConnection& connection, std::unique_ptr<FtpConnection::Socket> socket)
    : m_connection(connection), m_socket(std::move(socket))
{
    m_connection.m_cancelHeard = false;
}

FtpDataChannel::~FtpDataChannel()
{
    try {
        Finish(false);
    } catch (const RemoteError&) {
        // The connection records what went wrong.
    }
}

std::size_t FtpDataChannel::Read(char* buffer, std::size_t size)
{
    if (m_aheadStart == m_aheadEnd) {
        m_ahead.resize(256 * 1024);
        m_aheadStart = m_aheadEnd = 0;
        const auto deadline = RemoteConnection::After(m_connection.m_timeouts.data);
        m_connection.Breathe();  // also when the data never makes us wait
        for (;;) {
            const Moved moved = Receive(*m_socket, m_ahead.data() + m_aheadEnd, m_ahead.size() - m_aheadEnd);
            if (moved.step == Step::Error)
                throw RemoteError("The data connection was lost: " + moved.error + ".");
            if (moved.step == Step::Moved) {
                m_aheadEnd += moved.bytes;
                // TLS hands out one record (16 KiB) per call: take what has come in already.
                if (m_socket->tls && m_aheadEnd < m_ahead.size())
                    continue;
                break;
            }
            if (moved.step == Step::End || m_aheadEnd > 0)
                break;
            if (!m_connection.Wait(m_socket->fd(), moved.wait, deadline))
                throw RemoteError("The data transfer stalled for " + std::to_string(m_connection.m_timeouts.data) + " seconds.");
        }
    }
    const std::size_t n = std::min(size, m_aheadEnd - m_aheadStart);
    std::copy_n(m_ahead.data() + m_aheadStart, n, buffer);
    m_aheadStart += n;
    return n;
}

void FtpDataChannel::Write(const char* buffer, std::size_t size)
{
    // One limit for the whole block: a server that takes a byte now and then must not
    // stretch it.
    const auto deadline = RemoteConnection::After(m_connection.m_timeouts.data);
    m_connection.Breathe();  // also when the network never makes us wait
    std::size_t sent = 0;
    while (sent < size) {
        const Moved moved = Transmit(*m_socket, buffer + sent, size - sent);
        if (moved.step == Step::Moved) {
            sent += moved.bytes;
            continue;
        }
        if (moved.step != Step::Wait)
            throw RemoteError("The data connection was lost: " + (moved.error.empty() ? "closed" : moved.error) + ".");
        if (!m_connection.Wait(m_socket->fd(), moved.wait, deadline))
            throw RemoteError("The data transfer stalled for " + std::to_string(m_connection.m_timeouts.data) + " seconds.");
    }
}

void FtpDataChannel::Drain(bool untilClosed)
{
    // Bounded both ways: tickets are small, and a server that floods, or never closes, must
    // not hold the transfer's end (a cancelled download must not read the rest of the file).
    constexpr std::size_t kLimit = 64 * 1024;
    const auto deadline = RemoteConnection::After(untilClosed ? m_connection.m_timeouts.reply : 0);
    char scrap[4096];
    for (std::size_t taken = 0; taken < kLimit;) {
        const Moved moved = Receive(*m_socket, scrap, sizeof scrap);
        if (moved.step == Step::Moved) {
            taken += moved.bytes;
            continue;
        }
        bool more = false;
        try {
            more = untilClosed && moved.step == Step::Wait && m_connection.Wait(m_socket->fd(), moved.wait, deadline);
        } catch (const RemoteCancelled&) {
        }
        if (!more)
            return;
    }
}

std::uint64_t FtpDataChannel::Unsent() const
{
    // Also while the end of an upload waits for the server's answer, until the socket closes.
    int queued = 0;
    if (m_socket->fd() < 0 || ::ioctl(m_socket->fd(), SIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::uint64_t>(queued);
}

void FtpDataChannel::Finish(bool complete)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_socket->tls) {
        // What the server sent unasked is taken first: a TLS 1.3 session ticket, which the next
        // data connection resumes (the one this connection came with is spent).
        Drain(false);
        // A whole upload ends with the close alert, which strict servers require before they
        // take the file; an abandoned one gets a single try, so that a Cancel never waits.
        const auto deadline = RemoteConnection::After(complete ? m_connection.m_timeouts.data : 0);
        while (m_socket->tls->Close() == TlsStream::Io::WantWrite) {
            bool room = false;
            try {
                room = complete && m_connection.Wait(m_socket->fd(), POLLOUT, deadline);
            } catch (const RemoteCancelled&) {
            }
            if (!room)
                break;
        }
    }
    try {
        m_socket->socket.shutdownSend();
    } catch (const Poco::Exception&) {
    }
    // Closed only once the server has closed its side: the server may still send (a TLS 1.3
    // session ticket) while it reads the end of an upload, and data arriving at a closed
    // socket resets the connection, which throws away what the server had not read yet.
    if (m_socket->tls && complete)
        Drain(true);
    // A whole upload's end is the server's answer, given once it has read every byte: the data
    // socket stays open meanwhile, so that bytes still leaving it count as headway. An
    // abandoned transfer's socket closes at once.
    if (!complete)
        m_socket->socket.close();
    m_connection.DataFinished();
    if (!m_connection.IsOpen())
        throw RemoteError(m_connection.LastError());
    if (!complete && m_connection.m_cancelHeard) {
        // Its complaint (or its 226) is read before the next command: a server that notices the
        // closed socket only at its next write must not hold a Cancel.
        m_connection.m_replyOwed = true;
        return;
    }
    m_connection.Notify(StatusReceivingResponse);
    FtpReply reply;
    // An abandoned transfer's complaint comes at once from a working server; one that says
    // nothing is left after a few seconds. A lost connection shows here, to be logged in anew.
    const int limit = complete ? m_connection.m_timeouts.reply : std::min(m_connection.m_timeouts.reply, 3);
    int queued = 0;
    const auto moving = [this, &queued] {
        int now = 0;
        const bool moved = ::ioctl(m_socket->fd(), SIOCOUTQ, &now) == 0 && now < queued;
        queued = now;
        return moved;
    };
    if (complete && ::ioctl(m_socket->fd(), SIOCOUTQ, &queued) != 0)
        queued = 0;
    try {
        reply = m_connection.ReadFinalReply(RemoteConnection::After(limit), complete ? std::function<bool()>(moving) : nullptr);
    } catch (const RemoteCancelled&) {
        m_socket->socket.close();
        if (complete)
            throw;
        return;  // the complaint about the abandoned transfer is read before the next command
    } catch (const RemoteError&) {
        m_socket->socket.close();
        throw;
    }
    m_socket->socket.close();
    m_connection.Notify(StatusResponseReceived);
    // A transfer ended early draws a complaint (426 or 451) or, if all was sent, a 226.
    if (complete && !reply.completion()) {
        m_connection.m_lastError = reply.text;
        throw RemoteError(reply.text, reply.code);
    }
}
