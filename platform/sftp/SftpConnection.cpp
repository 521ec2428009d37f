#include "platform/sftp/SftpConnection.h"

#include "platform/sftp/KeyFile.h"
#include "platform/sftp/KnownHosts.h"
#include "platform/sftp/SftpFile.h"
#include "platform/sftp/SftpFileFind.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Net/StreamSocket.h>
#include <libssh/libssh.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The socket is dialled by us and owned by Poco; libssh works on a duplicate of it. Whether
// libssh closes that duplicate depends on how the session ended (a failed handshake closes it,
// a disconnect forgets it), so it is closed here when it is still the same socket.
struct SftpConnection::Ssh {
    Poco::Net::StreamSocket socket;
    ssh_session session = nullptr;
    int duplicate = -1;
    int fd() const { return socket.impl()->sockfd(); }
    ~Ssh()
    {
        if (session != nullptr)
            ssh_free(session);
        struct stat ours {};
        struct stat theirs {};
        if (duplicate >= 0 && ::fstat(fd(), &ours) == 0 && ::fstat(duplicate, &theirs) == 0 && ours.st_ino == theirs.st_ino &&
            ours.st_dev == theirs.st_dev)
            ::close(duplicate);
        socket.close();
    }
};

namespace {

// Authenticated ciphers first: they encrypt and check a packet in one pass, and with AES
// instructions AES-GCM is the fastest of all.
constexpr const char* kCiphers =
    "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,aes128-ctr,aes192-ctr,aes256-ctr";
// What one read from the channel takes at most.
constexpr std::size_t kChunk = 256 * 1024;
// Queued bytes sent at once: the channel takes what its window allows.
constexpr std::size_t kSendAtOnce = 1024 * 1024;

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

// The server's refusal in words; the status codes of version 3 and the later ones servers
// send anyway.
std::string Describe(std::uint32_t status)
{
    switch (status) {
    case sftp::kEof: return "The file ended early.";
    case sftp::kNoSuchFile: return "There is no such file or directory.";
    case sftp::kPermissionDenied: return "Permission denied.";
    case sftp::kOpUnsupported: return "The server does not support this.";
    case sftp::kNoSpaceOnFilesystem: return "There is no space left on the server's disk.";
    case sftp::kQuotaExceeded: return "The quota on the server is exceeded.";
    case sftp::kFileAlreadyExists: return "It exists already.";
    case sftp::kWriteProtect: return "The server's file system is read-only.";
    case sftp::kDirNotEmpty: return "The directory is not empty.";
    case sftp::kNotADirectory: return "It is not a directory.";
    case sftp::kInvalidFilename: return "The server does not take this name.";
    case sftp::kLinkLoop: return "Too many links are followed.";
    default: return "The server refused it (SFTP status " + std::to_string(status) + ").";
    }
}

Failure::Kind KindOf(std::uint32_t status)
{
    return status == sftp::kNoSpaceOnFilesystem || status == sftp::kQuotaExceeded ? Failure::Kind::NoSpace
                                                                                    : Failure::Kind::Refused;
}

std::string DecodeBase64(const std::string& text)
{
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    std::string bytes;
    char c = 0;
    while (decoder.get(c))
        bytes.push_back(c);
    return bytes;
}

} // namespace

SftpConnection::SftpConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                               const RemoteTimeouts& timeouts)
    : RemoteConnection(login, std::move(callback), context, timeouts)
{
}

SftpConnection::~SftpConnection() { Close(); }

std::unique_ptr<SftpConnection> SftpConnection::Open(const RemoteLogin& login, StatusCallback callback,
                                                     std::uint32_t context, const RemoteTimeouts& timeouts)
{
    InitLibrary();
    std::unique_ptr<SftpConnection> connection(new SftpConnection(login, std::move(callback), context, timeouts));
    connection->Notify(StatusHandleCreated);
    connection->Establish();
    return connection;
}

void SftpConnection::Reopen()
{
    Drop();
    Establish();
}

void SftpConnection::Establish()
{
    Connect();
    CheckHostKey();
    LogIn();
    StartSftp();
}

std::string SftpConnection::LibraryError() const
{
    const char* text = m_ssh && m_ssh->session != nullptr ? ssh_get_error(m_ssh->session) : nullptr;
    return text != nullptr && *text != '\0' ? text : "the connection failed";
}

void SftpConnection::Connect()
{
    m_ssh = std::make_unique<Ssh>();
    Dial(m_login.PortOrDefault(), m_ssh->socket);
    Notify(StatusConnectedToServer, m_ssh->socket.peerAddress().toString());
    m_ssh->session = ssh_new();
    if (m_ssh->session == nullptr)
        Broken("The SSH session could not be set up.");
    ssh_session session = m_ssh->session;
    socket_t fd = ::fcntl(m_ssh->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        Broken(std::string("The SSH session could not be set up: ") + std::strerror(errno) + ".");
    m_ssh->duplicate = fd;
    ssh_options_set(session, SSH_OPTIONS_FD, &fd);
    ssh_options_set(session, SSH_OPTIONS_HOST, m_login.host.c_str());
    const unsigned port = m_login.PortOrDefault();
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session, SSH_OPTIONS_USER, m_login.user.c_str());
    const bool no = false;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);  // the login says everything
    ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, kCiphers);
    ssh_options_set(session, SSH_OPTIONS_CIPHERS_S_C, kCiphers);
    ssh_set_blocking(session, 0);
    if (Step([session] { return ssh_connect(session); }, After(m_timeouts.connect), "The SSH handshake") != SSH_OK)
        Broken("The SSH handshake with " + m_login.host + " failed: " + LibraryError() + ".");
    const char* cipher = ssh_get_cipher_out(session);
    m_encryption = std::string("SSH, ") + (cipher != nullptr ? cipher : "?");
}

void SftpConnection::CheckHostKey()
{
    ssh_key key = nullptr;
    char* base64 = nullptr;
    if (ssh_get_server_publickey(m_ssh->session, &key) != SSH_OK || ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) {
        ssh_key_free(key);
        Broken("The server " + m_login.host + " sent no host key that can be read.");
    }
    const std::string blob = DecodeBase64(base64);
    ssh_string_free_char(base64);
    ssh_key_free(key);
    const KnownHostKey hostKey{KnownHosts::TypeOf(blob), blob};
    const KnownHosts known(SshDirectory() + "/known_hosts");
    const unsigned port = m_login.PortOrDefault();
    const HostKey shown{KnownHosts::NameOf(m_login.host, port), hostKey.type, KnownHosts::Fingerprint(hostKey)};
    Notify(StatusSecured, m_encryption + ", host key " + shown.type + " " + shown.sha256);
    const KnownHosts::Result result = known.Check(m_login.host, port, hostKey);
    const std::string where = known.file() + ":" + std::to_string(result.line);
    switch (result.verdict) {
    case KnownHosts::Verdict::Known: return;
    case KnownHosts::Verdict::Changed:
        Broken("WARNING: THE HOST KEY OF " + shown.host + " HAS CHANGED!\nSomeone could be eavesdropping on you now, "
               "or the server's key was replaced. The server sent the " + shown.type + " key " + shown.sha256 +
               ", which is not the key known for it in " + where + ".\nIf the change is expected, remove line " +
               std::to_string(result.line) + " of " + known.file() + " and connect again. Tidewell did not connect.");
    case KnownHosts::Verdict::Revoked:
        Broken("The host key of " + shown.host + " (" + shown.sha256 + ") is marked revoked in " + where +
               ". Tidewell did not connect.");
    case KnownHosts::Verdict::Unknown: break;
    }
    const HostKeyTrust trust = m_login.checkHostKey ? m_login.checkHostKey(shown) : HostKeyTrust::Refuse;
    if (trust == HostKeyTrust::Refuse)
        Broken("The host key of " + shown.host + " (" + shown.type + " " + shown.sha256 +
               ") is not known, and was not trusted. Tidewell did not connect.");
    if (trust == HostKeyTrust::Always) {
        if (const int error = known.Add(m_login.host, port, hostKey); error != 0)
            Notify(StatusNotSecured, "The host key could not be written to " + known.file() + ": " + std::strerror(error));
    }
}

void SftpConnection::LogIn()
{
    ssh_session session = m_ssh->session;
    const Deadline deadline = After(m_timeouts.reply);
    const int none = Step([session] { return ssh_userauth_none(session, nullptr); }, deadline, "Logging in");
    if (none == SSH_AUTH_SUCCESS)
        return;  // the server let the user in without asking
    if (none == SSH_AUTH_ERROR)
        Broken("Logging in to " + m_login.host + " failed: " + LibraryError() + ".");
    const unsigned methods = static_cast<unsigned>(ssh_userauth_list(session, nullptr));
    std::string names;
    for (const auto& [bit, name] : {std::pair{SSH_AUTH_METHOD_PUBLICKEY, "publickey"}, std::pair{SSH_AUTH_METHOD_PASSWORD, "password"},
                                    std::pair{SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"}})
        if ((methods & bit) != 0)
            names += (names.empty() ? "" : ",") + std::string(name);
    Notify(StatusReplyReceived, "The server takes: " + names);
    const bool keys = (methods & SSH_AUTH_METHOD_PUBLICKEY) != 0;
    if ((keys && m_login.useAgent && TryAgent()) || (keys && TryKeyFiles()) || TryPassword(methods))
        return;
    m_lastError = "The server " + m_login.host + " refused the login of \"" + m_login.user + "\" (it takes " + names + ").";
    m_failureKind = Failure::Kind::Refused;
    Notify(StatusConnectionFailed, m_lastError);
    Drop();
    throw RemoteError(m_lastError, kLoginRefused);
}

bool SftpConnection::TryAgent()
{
    const char* socket = std::getenv("SSH_AUTH_SOCK");
    if (socket == nullptr || *socket == '\0')
        return false;
    Notify(StatusCommandSent, "publickey from the agent");
    ssh_session session = m_ssh->session;
    return Step([session] { return ssh_userauth_agent(session, nullptr); }, After(m_timeouts.reply), "Logging in") ==
           SSH_AUTH_SUCCESS;
}

bool SftpConnection::TryKeyFiles()
{
    ssh_session session = m_ssh->session;
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const std::string file = SshDirectory() + "/" + name;
        const std::optional<bool> encrypted = KeyFileIsEncrypted(file);
        if (!encrypted)
            continue;
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<std::string> passphrase;
            if (*encrypted) {
                if (!m_login.askPassphrase || !(passphrase = m_login.askPassphrase(file)))
                    break;
            }
            ssh_key key = nullptr;
            if (ssh_pki_import_privkey_file(file.c_str(), passphrase ? passphrase->c_str() : nullptr, nullptr, nullptr, &key) !=
                SSH_OK) {
                Notify(StatusReplyReceived, file + " could not be read" + (*encrypted ? " with that passphrase" : ""));
                if (*encrypted)
                    continue;  // a wrong passphrase is worth another try
                break;
            }
            Notify(StatusCommandSent, "publickey from " + file);
            const int rc =
                Step([session, key] { return ssh_userauth_publickey(session, nullptr, key); }, After(m_timeouts.reply), "Logging in");
            ssh_key_free(key);
            if (rc == SSH_AUTH_SUCCESS)
                return true;
            break;  // the server does not take this key
        }
    }
    return false;
}

bool SftpConnection::TryPassword(unsigned methods)
{
    const bool password = (methods & SSH_AUTH_METHOD_PASSWORD) != 0;
    const bool interactive = (methods & SSH_AUTH_METHOD_INTERACTIVE) != 0;
    if (!password && !interactive)
        return false;
    std::string secret = m_login.password;
    if (secret.empty()) {
        if (!m_login.askPassword)
            return false;
        std::optional<std::string> typed = m_login.askPassword("the password of " + m_login.user + " at " + m_login.host);
        if (!typed)
            throw RemoteCancelled();
        secret = *typed;
    }
    ssh_session session = m_ssh->session;
    int rc = SSH_AUTH_DENIED;
    if (password) {
        Notify(StatusCommandSent, "password ****");
        rc = Step([&] { return ssh_userauth_password(session, nullptr, secret.c_str()); }, After(m_timeouts.reply), "Logging in");
    }
    if (rc != SSH_AUTH_SUCCESS && interactive) {
        Notify(StatusCommandSent, "keyboard-interactive ****");
        // Every prompt is answered with the password (servers ask "Password:"), a few rounds at most.
        for (int round = 0; round < 4; ++round) {
            rc = Step([session] { return ssh_userauth_kbdint(session, nullptr, nullptr); }, After(m_timeouts.reply), "Logging in");
            if (rc != SSH_AUTH_INFO)
                break;
            const int prompts = ssh_userauth_kbdint_getnprompts(session);
            for (int i = 0; i < prompts; ++i)
                ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i), secret.c_str());
        }
    }
    if (rc == SSH_AUTH_SUCCESS)
        m_login.password = secret;  // a login again after a lost connection does not ask anew
    return rc == SSH_AUTH_SUCCESS;
}

void SftpConnection::StartSftp()
{
    Notify(StatusCommandSent, "sftp");
    ssh_channel channel = ssh_channel_new(m_ssh->session);
    if (channel == nullptr)
        Broken("Starting SFTP on " + m_login.host + ": " + LibraryError() + ".");
    m_channel = channel;
    const Deadline deadline = After(m_timeouts.reply);
    if (Step([channel] { return ssh_channel_open_session(channel); }, deadline, "Starting SFTP") != SSH_OK ||
        Step([channel] { return ssh_channel_request_subsystem(channel, "sftp"); }, deadline, "Starting SFTP") != SSH_OK)
        Broken("The server " + m_login.host + " does not offer SFTP: " + LibraryError() + ".");
    m_chunk.resize(kChunk);
    m_outstanding.insert(0);  // the version's answer carries no id
    Send(sftp::Request(sftp::kInit, std::nullopt).U32(3));
    sftp::Reply version = Await(0, deadline);
    if (version.type() != sftp::kVersion || version.U32() < 3)
        Broken("The server " + m_login.host + " does not speak SFTP version 3.");
    const std::uint32_t id = NextId();
    Send(sftp::Request(sftp::kRealpath, id).String("."));
    sftp::Reply home = Await(id, deadline);
    m_directory = "/";
    if (home.type() == sftp::kName && home.U32() >= 1) {
        const std::string path = home.String();
        if (home.ok() && !path.empty() && path[0] == '/')
            m_directory = path;
    }
    Notify(StatusReplyReceived, "SFTP started, in " + m_directory);
}

std::string SftpConnection::SshDirectory() const
{
    if (!m_login.sshDirectory.empty())
        return m_login.sshDirectory;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.ssh";
}

int SftpConnection::Step(const std::function<int()>& call, Deadline deadline, const char* what)
{
    for (;;) {
        const int rc = call();
        if (rc != SSH_AGAIN && rc != SSH_AUTH_AGAIN)
            return rc;
        if (!WaitForSocket(deadline))
            Broken(std::string(what) + ": the server " + m_login.host + " did not answer in time.");
    }
}

bool SftpConnection::WaitForSocket(Deadline deadline)
{
    // Bytes libssh could not hand to the socket yet need it writable; a full channel window
    // needs the server's word, which arrives to read.
    const bool writing = (ssh_get_poll_flags(m_ssh->session) & SSH_WRITE_PENDING) != 0;
    return Wait(m_ssh->fd(), static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), deadline);
}

std::uint32_t SftpConnection::NextId()
{
    const std::uint32_t id = m_nextId++;
    m_outstanding.insert(id);
    return id;
}

void SftpConnection::Send(sftp::Request& request)
{
    if (m_channel == nullptr)
        throw RemoteError(m_lastError.empty() ? "The connection is closed." : m_lastError, Failure::Kind::Transient);
    m_outbox.append(std::move(request).Finish());
    Pump();
}

bool SftpConnection::Pump()
{
    auto* channel = static_cast<ssh_channel>(m_channel);
    bool moved = false;
    while (Queued() > 0) {
        const int n = ssh_channel_write(channel, m_outbox.data() + m_outboxStart,
                                        static_cast<std::uint32_t>(std::min(Queued(), kSendAtOnce)));
        if (n == SSH_ERROR)
            Broken("Sending to " + m_login.host + ": " + LibraryError() + ".");
        if (n <= 0)
            break;  // the server's window is full
        m_outboxStart += static_cast<std::size_t>(n);
        moved = true;
    }
    if (m_outboxStart == m_outbox.size() || m_outboxStart > kSendAtOnce) {
        m_outbox.erase(0, m_outboxStart);
        m_outboxStart = 0;
    }
    for (;;) {
        const int n = ssh_channel_read_nonblocking(channel, m_chunk.data(), static_cast<std::uint32_t>(m_chunk.size()), 0);
        if (n == SSH_EOF)
            Broken("The server " + m_login.host + " ended SFTP.");
        if (n < 0)
            Broken("Receiving from " + m_login.host + ": " + LibraryError() + ".");
        if (n == 0)
            break;
        m_reader.Add(m_chunk.data(), static_cast<std::size_t>(n));
        moved = true;
        // Taken apart as they come, so that what a server sends unasked stops the reading at
        // once instead of piling up.
        Dispatch();
    }
    return moved;
}

void SftpConnection::Dispatch()
{
    while (std::optional<std::string> body = m_reader.Next()) {
        sftp::Reply reply(std::move(*body));
        const std::uint32_t id = reply.type() == sftp::kVersion ? 0 : reply.U32();
        if (!reply.ok())
            Broken("The server " + m_login.host + " sent a malformed SFTP reply.");
        // Only what was asked is kept, once: a server cannot fill memory with answers.
        if (m_outstanding.erase(id) == 0)
            Broken("The server " + m_login.host + " answered a request that was never made.");
        if (m_abandoned.erase(id) != 0)
            continue;
        m_replies.insert_or_assign(id, std::move(reply));
    }
    if (m_reader.broken())
        Broken("The server " + m_login.host + " sent an SFTP packet larger than any answer to what was asked.");
}

std::optional<sftp::Reply> SftpConnection::Poll(std::uint32_t id)
{
    if (m_channel == nullptr)
        throw RemoteError(m_lastError.empty() ? "The connection is closed." : m_lastError, Failure::Kind::Transient);
    auto found = m_replies.find(id);
    if (found == m_replies.end()) {
        Pump();
        found = m_replies.find(id);
        if (found == m_replies.end())
            return std::nullopt;
    }
    sftp::Reply reply = std::move(found->second);
    m_replies.erase(found);
    return reply;
}

sftp::Reply SftpConnection::Await(std::uint32_t id, Deadline deadline)
{
    try {
        for (;;) {
            if (std::optional<sftp::Reply> reply = Poll(id))
                return std::move(*reply);
            if (!WaitForSocket(deadline))
                Broken("The server " + m_login.host + " did not answer in time.");
        }
    } catch (const RemoteCancelled&) {
        Abandon(id);
        throw;
    }
}

void SftpConnection::Abandon(std::uint32_t id)
{
    if (m_replies.erase(id) == 0 && m_channel != nullptr)
        m_abandoned.insert(id);
}

bool SftpConnection::CheckOk(sftp::Reply& reply, const std::string& what)
{
    if (reply.type() != sftp::kStatus)
        Broken("The server " + m_login.host + " answered " + what + " out of turn.");
    const std::uint32_t code = reply.U32();
    if (code == sftp::kOk)
        return true;
    Failed(KindOf(code), what + ": " + Describe(code));
    Notify(StatusReplyReceived, m_lastError);
    return false;
}

void SftpConnection::ExpectOk(sftp::Reply& reply, const std::string& what)
{
    if (!CheckOk(reply, what))
        throw RemoteError(m_lastError, m_failureKind);
}

std::string SftpConnection::ExpectHandle(sftp::Reply& reply, const std::string& what)
{
    if (reply.type() == sftp::kHandle) {
        std::string handle = reply.String();
        if (!reply.ok())
            Broken("The server " + m_login.host + " sent a malformed SFTP reply.");
        return handle;
    }
    ExpectOk(reply, what);
    Broken("The server " + m_login.host + " answered " + what + " without a handle.");
}

void SftpConnection::CloseHandle(const std::string& handle, bool wait, const std::string& what)
{
    if (m_channel == nullptr)
        return;
    const std::uint32_t id = NextId();
    Send(sftp::Request(sftp::kClose, id).String(handle));
    if (!wait) {
        Abandon(id);
        return;
    }
    sftp::Reply reply = Await(id, After(m_timeouts.reply));
    ExpectOk(reply, what);
}

std::optional<sftp::Attributes> SftpConnection::Stat(const std::string& path, bool follow)
{
    const std::uint32_t id = NextId();
    Send(sftp::Request(follow ? sftp::kStat : sftp::kLstat, id).String(path));
    sftp::Reply reply = Await(id, After(m_timeouts.reply));
    if (reply.type() == sftp::kAttrs) {
        const sftp::Attributes attributes = reply.Attrs();
        if (!reply.ok())
            Broken("The server " + m_login.host + " sent a malformed SFTP reply.");
        return attributes;
    }
    if (CheckOk(reply, path))
        Broken("The server " + m_login.host + " answered a stat without attributes.");
    return std::nullopt;
}

void SftpConnection::Broken(const std::string& why)
{
    Failed(Failure::Kind::Transient, why);
    Notify(StatusConnectionFailed, m_lastError);
    Drop();
    throw RemoteError(m_lastError, Failure::Kind::Transient);
}

void SftpConnection::Drop()
{
    // Nothing more can be sent or received, so that no goodbye waits.
    if (m_ssh)
        ::shutdown(m_ssh->fd(), SHUT_RDWR);
    m_channel = nullptr;  // freed with the session
    m_ssh.reset();
    m_outbox.clear();
    m_outboxStart = 0;
    m_reader.Clear();
    m_replies.clear();
    m_outstanding.clear();
    m_abandoned.clear();
    ++m_generation;
}

void SftpConnection::Close()
{
    if (!m_ssh)
        return;
    if (m_channel != nullptr) {
        Notify(StatusClosingConnection);
        // A goodbye that leaves at once or not at all: the socket is closed next.
        ssh_channel_close(static_cast<ssh_channel>(m_channel));
        ssh_disconnect(m_ssh->session);
        Drop();
        Notify(StatusConnectionClosed);
        return;
    }
    Drop();
}

std::string SftpConnection::Absolute(const std::string& path) const
{
    if (!path.empty() && path[0] == '/')
        return path;
    if (path.empty() || path == ".")
        return m_directory;
    return (m_directory == "/" ? std::string() : m_directory) + "/" + path;
}

void SftpConnection::Log(const std::string& operation) const { Notify(StatusCommandSent, operation); }

bool SftpConnection::Failed(Failure::Kind kind, std::string text)
{
    m_lastError = std::move(text);
    m_failureKind = kind;
    return false;
}

bool SftpConnection::Failed(const RemoteError& error)
{
    const bool stopped = dynamic_cast<const RemoteCancelled*>(&error) != nullptr;
    return Failed(stopped ? Failure::Kind::Refused : error.failure().kind, error.what());
}

bool SftpConnection::Simple(const std::string& verb, const std::string& path, sftp::Request& request, std::uint32_t id)
{
    if (m_channel == nullptr)
        return Failed(Failure::Kind::Transient, m_lastError.empty() ? "The connection is closed." : m_lastError);
    Log(verb + " " + path);
    try {
        Send(request);
        sftp::Reply reply = Await(id, After(m_timeouts.reply));
        if (!CheckOk(reply, path))
            return false;
    } catch (const RemoteError& e) {
        return Failed(e);
    }
    Notify(StatusReplyReceived, "OK");
    return true;
}

bool SftpConnection::DoSetCurrentDirectory(const std::string& path)
{
    if (m_channel == nullptr)
        return Failed(Failure::Kind::Transient, m_lastError.empty() ? "The connection is closed." : m_lastError);
    const std::string absolute = Absolute(path);
    try {
        const std::optional<sftp::Attributes> attributes = Stat(absolute, true);
        if (!attributes)
            return false;
        if (!attributes->isDirectory())
            return Failed(Failure::Kind::Refused, absolute + ": " + Describe(sftp::kNotADirectory));
    } catch (const RemoteError& e) {
        return Failed(e);
    }
    m_directory = absolute;
    return true;
}

std::optional<std::string> SftpConnection::CurrentDirectory()
{
    if (m_channel == nullptr)
        return std::nullopt;
    return m_directory;
}

bool SftpConnection::DoCreateDirectory(const std::string& path)
{
    const std::string absolute = Absolute(path);
    const std::uint32_t id = NextId();
    return Simple("mkdir", absolute, sftp::Request(sftp::kMkdir, id).String(absolute).Attrs(0755), id);
}

bool SftpConnection::DoRemoveDirectory(const std::string& path)
{
    const std::string absolute = Absolute(path);
    const std::uint32_t id = NextId();
    return Simple("rmdir", absolute, sftp::Request(sftp::kRmdir, id).String(absolute), id);
}

bool SftpConnection::DoRemove(const std::string& path)
{
    const std::string absolute = Absolute(path);
    const std::uint32_t id = NextId();
    return Simple("rm", absolute, sftp::Request(sftp::kRemove, id).String(absolute), id);
}

bool SftpConnection::DoRename(const std::string& from, const std::string& to)
{
    const std::string a = Absolute(from);
    const std::string b = Absolute(to);
    const std::uint32_t id = NextId();
    // Version 3 of the protocol never replaces an existing target.
    return Simple("rename", a + " " + b, sftp::Request(sftp::kRename, id).String(a).String(b), id);
}

std::unique_ptr<RemoteFile> SftpConnection::OpenFile(const std::string& path, RemoteFile::Access access, bool binary,
                                                     std::uint64_t offset)
{
    return SftpFile::Open(*this, Absolute(path), access, binary, offset);
}

std::optional<std::uint64_t> SftpConnection::Size(const std::string& path)
{
    if (m_channel == nullptr)
        throw RemoteError(m_lastError.empty() ? "The connection is closed." : m_lastError, Failure::Kind::Transient);
    Log("stat " + Absolute(path));
    const std::optional<sftp::Attributes> attributes = Stat(Absolute(path), true);
    if (!attributes || !attributes->size || attributes->isDirectory())
        return std::nullopt;
    return attributes->size;
}

std::unique_ptr<FileFind> SftpConnection::NewFinder(bool retrying) { return std::make_unique<SftpFileFind>(*this, retrying); }

std::optional<FoundFile> SftpConnection::FindEntry(const std::string& path)
{
    if (m_channel == nullptr)
        return std::nullopt;
    const std::string absolute = Absolute(path);
    const std::string name = absolute.substr(absolute.rfind('/') + 1);
    try {
        Log("lstat " + absolute);
        const std::optional<sftp::Attributes> attributes = Stat(absolute, false);
        if (!attributes)
            return std::nullopt;
        return SftpFileFind::Entry(*this, absolute, name, *attributes);
    } catch (const RemoteError&) {
        return std::nullopt;
    }
}
