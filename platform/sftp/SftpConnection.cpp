#include "platform/sftp/SftpConnection.h"

#include "platform/sftp/KeyFile.h"
#include "platform/sftp/KnownHosts.h"
#include "platform/sftp/SftpFile.h"
#include "platform/sftp/SftpFileFind.h"

#include <Poco/Net/StreamSocket.h>
#include <libssh2.h>
#include <libssh2_sftp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unordered_set>

struct SftpConnection::Socket {
    Poco::Net::StreamSocket socket;
    int fd() const { return socket.impl()->sockfd(); }
};

namespace {

// How long a call may still take to finish after the user's stop before the session is given up.
constexpr auto kStopGrace = std::chrono::milliseconds(50);

// Ciphers and MACs in the order of their speed on today's processors (AES and SHA instructions).
constexpr const char* kCiphers = "aes128-ctr,aes192-ctr,aes256-ctr,aes256-cbc,aes192-cbc,aes128-cbc";
constexpr const char* kMacs = "hmac-sha2-256,hmac-sha2-512,hmac-sha1";

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

std::string SessionError(LIBSSH2_SESSION* session)
{
    char* message = nullptr;
    int length = 0;
    libssh2_session_last_error(session, &message, &length, 0);
    return message != nullptr ? std::string(message, static_cast<std::size_t>(length)) : std::string();
}

// The server's refusal in words; the SFTP status codes of version 3 and the later ones
// servers send anyway.
std::string Describe(unsigned long status)
{
    switch (status) {
    case LIBSSH2_FX_EOF: return "The file ended early.";
    case LIBSSH2_FX_NO_SUCH_FILE: return "There is no such file or directory.";
    case LIBSSH2_FX_PERMISSION_DENIED: return "Permission denied.";
    case LIBSSH2_FX_OP_UNSUPPORTED: return "The server does not support this.";
    case LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM: return "There is no space left on the server's disk.";
    case LIBSSH2_FX_QUOTA_EXCEEDED: return "The quota on the server is exceeded.";
    case LIBSSH2_FX_FILE_ALREADY_EXISTS: return "It exists already.";
    case LIBSSH2_FX_WRITE_PROTECT: return "The server's file system is read-only.";
    case LIBSSH2_FX_DIR_NOT_EMPTY: return "The directory is not empty.";
    case LIBSSH2_FX_NOT_A_DIRECTORY: return "It is not a directory.";
    case LIBSSH2_FX_INVALID_FILENAME: return "The server does not take this name.";
    case LIBSSH2_FX_LINK_LOOP: return "Too many links are followed.";
    default: return "The server refused it (SFTP status " + std::to_string(status) + ").";
    }
}

Failure::Kind KindOf(unsigned long status)
{
    switch (status) {
    case LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM:
    case LIBSSH2_FX_QUOTA_EXCEEDED: return Failure::Kind::NoSpace;
    default: return Failure::Kind::Refused;
    }
}

} // namespace

// What libssh2 keeps of ours: every block it allocated, so that a session given up in the middle
// of a call (which libssh2 cannot always free) is freed whole; and the password it answers with.
struct SftpConnection::Memory {
    std::unordered_set<void*> blocks;
    std::string password;

    static void* Allocate(std::size_t size, void** abstract)
    {
        void* block = std::malloc(size);
        if (block != nullptr)
            static_cast<Memory*>(*abstract)->blocks.insert(block);
        return block;
    }
    static void Free(void* block, void** abstract)
    {
        if (block != nullptr && static_cast<Memory*>(*abstract)->blocks.erase(block) != 0)
            std::free(block);
    }
    static void* Reallocate(void* block, std::size_t size, void** abstract)
    {
        auto& blocks = static_cast<Memory*>(*abstract)->blocks;
        void* moved = std::realloc(block, size);
        if (moved != nullptr) {
            blocks.erase(block);
            blocks.insert(moved);
        }
        return moved;
    }
    ~Memory()
    {
        for (void* block : blocks)
            std::free(block);
    }
};

namespace {

// Answers every keyboard-interactive prompt with the password (servers ask "Password:").
void AnswerPrompts(const char*, int, const char*, int, int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT*,
                   LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract)
{
    const std::string* password = &static_cast<SftpConnection::Memory*>(*abstract)->password;
    for (int i = 0; i < count; ++i) {
        responses[i].text = static_cast<char*>(SftpConnection::Memory::Allocate(password->size() + 1, abstract));
        if (responses[i].text == nullptr) {
            responses[i].length = 0;
            continue;
        }
        std::memcpy(responses[i].text, password->c_str(), password->size() + 1);
        responses[i].length = static_cast<unsigned int>(password->size());
    }
}

} // namespace

SftpConnection::SftpConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                               const RemoteTimeouts& timeouts)
    : RemoteConnection(login, std::move(callback), context, timeouts)
{
}

SftpConnection::~SftpConnection()
{
    Close();
}

std::unique_ptr<SftpConnection> SftpConnection::Open(const RemoteLogin& login, StatusCallback callback,
                                                     std::uint32_t context, const RemoteTimeouts& timeouts)
{
    InitLibrary();
    std::unique_ptr<SftpConnection> connection(new SftpConnection(login, std::move(callback), context, timeouts));
    connection->Notify(StatusHandleCreated);
    connection->Connect();
    connection->Handshake();
    connection->CheckHostKey();
    connection->LogIn();
    connection->StartSftp();
    return connection;
}

void SftpConnection::Connect()
{
    m_socket = std::make_unique<Socket>();
    Dial(m_login.PortOrDefault(), m_socket->socket);
    Notify(StatusConnectedToServer, m_socket->socket.peerAddress().toString());
}

void SftpConnection::Handshake()
{
    m_memory = std::make_unique<Memory>();
    m_session = libssh2_session_init_ex(&Memory::Allocate, &Memory::Free, &Memory::Reallocate, m_memory.get());
    if (m_session == nullptr)
        Fail(LIBSSH2_ERROR_ALLOC, "The SSH session could not be set up.");
    libssh2_session_set_blocking(m_session, 0);
    libssh2_session_method_pref(m_session, LIBSSH2_METHOD_CRYPT_CS, kCiphers);
    libssh2_session_method_pref(m_session, LIBSSH2_METHOD_CRYPT_SC, kCiphers);
    libssh2_session_method_pref(m_session, LIBSSH2_METHOD_MAC_CS, kMacs);
    libssh2_session_method_pref(m_session, LIBSSH2_METHOD_MAC_SC, kMacs);
    const long rc = Drive([this] { return libssh2_session_handshake(m_session, m_socket->fd()); }, After(m_timeouts.connect));
    if (rc != 0)
        Fail(rc, "The SSH handshake with " + m_login.host);
    const char* cipher = libssh2_session_methods(m_session, LIBSSH2_METHOD_CRYPT_CS);
    m_encryption = std::string("SSH, ") + (cipher != nullptr ? cipher : "?");
}

void SftpConnection::CheckHostKey()
{
    std::size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(m_session, &length, &type);
    if (key == nullptr)
        Fail(LIBSSH2_ERROR_HOSTKEY_INIT, "The server sent no host key");
    KnownHostKey hostKey{KnownHosts::TypeOf(std::string(key, length)), std::string(key, length)};
    const KnownHosts known(SshDirectory() + "/known_hosts");
    const unsigned port = m_login.PortOrDefault();
    const HostKey shown{KnownHosts::NameOf(m_login.host, port), hostKey.type, KnownHosts::Fingerprint(hostKey)};
    Notify(StatusSecured, m_encryption + ", host key " + shown.type + " " + shown.sha256);
    const KnownHosts::Result result = known.Check(m_login.host, port, hostKey);
    const std::string where = known.file() + ":" + std::to_string(result.line);
    switch (result.verdict) {
    case KnownHosts::Verdict::Known: return;
    case KnownHosts::Verdict::Changed:
        Fail(LIBSSH2_ERROR_HOSTKEY_SIGN,
             "WARNING: THE HOST KEY OF " + shown.host + " HAS CHANGED!\nSomeone could be eavesdropping on you now, "
             "or the server's key was replaced. The server sent the " + shown.type + " key " + shown.sha256 +
             ", which is not the key known for it in " + where + ".\nIf the change is expected, remove line " +
             std::to_string(result.line) + " of " + known.file() + " and connect again. Tidewell did not connect.");
    case KnownHosts::Verdict::Revoked:
        Fail(LIBSSH2_ERROR_HOSTKEY_SIGN, "The host key of " + shown.host + " (" + shown.sha256 + ") is marked revoked in " +
                                             where + ". Tidewell did not connect.");
    case KnownHosts::Verdict::Unknown: break;
    }
    const HostKeyTrust trust = m_login.checkHostKey ? m_login.checkHostKey(shown) : HostKeyTrust::Refuse;
    if (trust == HostKeyTrust::Refuse)
        Fail(LIBSSH2_ERROR_HOSTKEY_SIGN, "The host key of " + shown.host + " (" + shown.type + " " + shown.sha256 +
                                             ") is not known, and was not trusted. Tidewell did not connect.");
    if (trust == HostKeyTrust::Always) {
        if (const int error = known.Add(m_login.host, port, hostKey); error != 0)
            Notify(StatusNotSecured, "The host key could not be written to " + known.file() + ": " + std::strerror(error));
    }
}

void SftpConnection::LogIn()
{
    const std::string& user = m_login.user;
    const Deadline deadline = After(m_timeouts.reply);
    char* list = static_cast<char*>(DrivePointer(
        [&]() -> void* { return libssh2_userauth_list(m_session, user.c_str(), static_cast<unsigned>(user.size())); },
        deadline));
    if (list == nullptr) {
        if (libssh2_userauth_authenticated(m_session))
            return;  // the server let the user in without asking
        Fail(libssh2_session_last_errno(m_session), "Asking how to log in");
    }
    const std::string methods = list;
    Notify(StatusReplyReceived, "The server takes: " + methods);
    const bool keys = methods.find("publickey") != std::string::npos;
    if ((keys && m_login.useAgent && TryAgent(user)) || (keys && TryKeyFiles(user)) || TryPassword(user, methods))
        return;
    m_lastError = "The server " + m_login.host + " refused the login of \"" + user + "\" (it takes " + methods + ").";
    Notify(StatusConnectionFailed, m_lastError);
    Drop();
    throw RemoteError(m_lastError, kLoginRefused);
}

bool SftpConnection::TryAgent(const std::string& user)
{
    const char* socket = std::getenv("SSH_AUTH_SOCK");
    if (socket == nullptr || *socket == '\0')
        return false;
    LIBSSH2_AGENT* agent = libssh2_agent_init(m_session);
    if (agent == nullptr)
        return false;
    bool done = false;
    if (libssh2_agent_connect(agent) == 0 && libssh2_agent_list_identities(agent) == 0) {
        libssh2_agent_publickey* identity = nullptr;
        libssh2_agent_publickey* previous = nullptr;
        while (!done && libssh2_agent_get_identity(agent, &identity, previous) == 0) {
            Notify(StatusCommandSent, "publickey from the agent: " + std::string(identity->comment ? identity->comment : ""));
            const long rc = Drive([&] { return libssh2_agent_userauth(agent, user.c_str(), identity); }, After(m_timeouts.reply));
            done = rc == 0;
            previous = identity;
        }
        libssh2_agent_disconnect(agent);
    }
    libssh2_agent_free(agent);
    return done;
}

bool SftpConnection::TryKeyFiles(const std::string& user)
{
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const std::string file = SshDirectory() + "/" + name;
        const std::optional<bool> encrypted = KeyFileIsEncrypted(file);
        if (!encrypted)
            continue;
        std::string passphrase;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (*encrypted) {
                if (!m_login.askPassphrase)
                    break;
                std::optional<std::string> typed = m_login.askPassphrase(file);
                if (!typed)
                    break;
                passphrase = *typed;
            }
            Notify(StatusCommandSent, "publickey from " + file);
            const long rc = Drive(
                [&] {
                    return libssh2_userauth_publickey_fromfile_ex(m_session, user.c_str(), static_cast<unsigned>(user.size()),
                                                                  nullptr, file.c_str(), passphrase.c_str());
                },
                After(m_timeouts.reply));
            if (rc == 0)
                return true;
            Notify(StatusReplyReceived, SessionError(m_session));
            // A wrong passphrase is worth another try; a key the server refuses is not.
            if (!*encrypted || rc != LIBSSH2_ERROR_FILE)
                break;
        }
    }
    return false;
}

bool SftpConnection::TryPassword(const std::string& user, const std::string& methods)
{
    const bool password = methods.find("password") != std::string::npos;
    const bool interactive = methods.find("keyboard-interactive") != std::string::npos;
    if (!password && !interactive)
        return false;
    std::string& secret = m_memory->password;
    secret = m_login.password;
    if (secret.empty()) {
        if (!m_login.askPassword)
            return false;
        std::optional<std::string> typed = m_login.askPassword("the password of " + user + " at " + m_login.host);
        if (!typed)
            throw RemoteCancelled();
        secret = *typed;
    }
    long rc = LIBSSH2_ERROR_AUTHENTICATION_FAILED;
    if (password) {
        Notify(StatusCommandSent, "password ****");
        rc = Drive(
            [&] {
                return libssh2_userauth_password_ex(m_session, user.c_str(), static_cast<unsigned>(user.size()),
                                                    secret.c_str(), static_cast<unsigned>(secret.size()), nullptr);
            },
            After(m_timeouts.reply));
    }
    if (rc != 0 && interactive) {
        Notify(StatusCommandSent, "keyboard-interactive ****");
        rc = Drive(
            [&] {
                return libssh2_userauth_keyboard_interactive_ex(m_session, user.c_str(), static_cast<unsigned>(user.size()),
                                                                &AnswerPrompts);
            },
            After(m_timeouts.reply));
    }
    return rc == 0;
}

void SftpConnection::StartSftp()
{
    Notify(StatusCommandSent, "sftp");
    m_sftp = static_cast<LIBSSH2_SFTP*>(
        DrivePointer([this]() -> void* { return libssh2_sftp_init(m_session); }, After(m_timeouts.reply)));
    if (m_sftp == nullptr)
        Fail(libssh2_session_last_errno(m_session), "Starting SFTP on " + m_login.host);
    char target[4096];
    const long rc = Drive([&] { return libssh2_sftp_realpath(m_sftp, ".", target, sizeof target - 1); }, After(m_timeouts.reply));
    m_directory = rc > 0 ? std::string(target, static_cast<std::size_t>(rc)) : "/";
    Notify(StatusReplyReceived, "SFTP started, in " + m_directory);
}

std::string SftpConnection::SshDirectory() const
{
    if (!m_login.sshDirectory.empty())
        return m_login.sshDirectory;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.ssh";
}

bool SftpConnection::WaitForSession(Deadline deadline)
{
    const int directions = libssh2_session_block_directions(m_session);
    short events = 0;
    if ((directions & LIBSSH2_SESSION_BLOCK_INBOUND) != 0)
        events |= POLLIN;
    if ((directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0)
        events |= POLLOUT;
    return Wait(m_socket->fd(), events != 0 ? events : POLLIN, deadline);
}

long SftpConnection::Drive(const std::function<long()>& call, Deadline deadline, bool settle)
{
    if (m_session == nullptr)
        throw RemoteError(m_lastError.empty() ? "The connection is closed." : m_lastError);
    if (settle) {
        const bool settling = m_settling;
        m_settling = true;
        try {
            const long rc = Drive(call, deadline);
            m_settling = settling;
            return rc;
        } catch (...) {
            m_settling = settling;
            throw;
        }
    }
    for (;;) {
        const long rc = call();
        if (rc != LIBSSH2_ERROR_EAGAIN) {
            if (m_stopAsked) {
                m_stopAsked = false;
                m_settling = false;
                throw RemoteCancelled();
            }
            return rc;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m_stopAsked && now >= deadline) {
            Drop();  // the call did not finish in time: the session cannot be kept in step
            m_stopAsked = false;
            m_settling = false;
            throw RemoteCancelled();
        }
        bool ready = false;
        try {
            ready = WaitForSession(deadline);
        } catch (const RemoteCancelled&) {
            // libssh2 must see this call through before any other: finish it, briefly.
            m_stopAsked = true;
            m_settling = true;
            deadline = std::min(deadline, now + kStopGrace);
            continue;
        }
        if (!ready && !m_stopAsked)
            Fail(LIBSSH2_ERROR_TIMEOUT, "The server " + m_login.host + " did not answer in time");
    }
}

void* SftpConnection::DrivePointer(const std::function<void*()>& call, Deadline deadline)
{
    void* result = nullptr;
    Drive(
        [&]() -> long {
            result = call();
            if (result != nullptr)
                return 0;
            const int error = libssh2_session_last_errno(m_session);
            return error == LIBSSH2_ERROR_EAGAIN ? LIBSSH2_ERROR_EAGAIN : (error != 0 ? error : LIBSSH2_ERROR_INVAL);
        },
        deadline);
    return result;
}

bool SftpConnection::Note(long result, const std::string& what)
{
    if (result == LIBSSH2_ERROR_SFTP_PROTOCOL && m_sftp != nullptr) {
        const unsigned long status = libssh2_sftp_last_error(m_sftp);
        Failed(KindOf(status), what + ": " + Describe(status));
        Notify(StatusReplyReceived, m_lastError);
        return false;
    }
    if (result == LIBSSH2_ERROR_TIMEOUT || result == LIBSSH2_ERROR_SOCKET_NONE)
        Failed(Failure::Kind::Transient, what.back() == '.' ? what : what + ".");
    else if (m_session != nullptr)
        Failed(Failure::Kind::Transient,
               what + ": " + (SessionError(m_session).empty() ? "the connection failed" : SessionError(m_session)) + ".");
    else
        Failed(Failure::Kind::Transient, what + ": the connection is closed.");
    Notify(StatusConnectionFailed, m_lastError);
    Drop();
    return false;
}

void SftpConnection::Fail(long result, const std::string& what)
{
    Note(result, what);
    throw RemoteError(m_lastError, m_failureKind);
}

void SftpConnection::Drop()
{
    // Nothing more can be sent or received, so that libssh2's goodbyes fail at once instead of
    // waiting; what it does not free (a call cut short holds memory) goes with m_memory.
    if (m_socket)
        ::shutdown(m_socket->fd(), SHUT_RDWR);
    if (m_sftp != nullptr) {
        (void)libssh2_sftp_shutdown(m_sftp);
        m_sftp = nullptr;
    }
    if (m_session != nullptr) {
        (void)libssh2_session_free(m_session);
        m_session = nullptr;
    }
    if (m_socket) {
        m_socket->socket.close();
        m_socket.reset();
    }
    m_memory.reset();
    ++m_generation;
}

void SftpConnection::Close()
{
    if (m_session == nullptr) {
        Drop();
        return;
    }
    Notify(StatusClosingConnection);
    const Deadline deadline = After(1);
    m_settling = true;  // a goodbye is short; the user's stop does not cut it
    try {
        if (m_sftp != nullptr) {
            Drive([this] { return libssh2_sftp_shutdown(m_sftp); }, deadline);
            m_sftp = nullptr;
        }
        Drive([this] { return libssh2_session_disconnect(m_session, "Goodbye"); }, deadline);
    } catch (const RemoteError&) {
    }
    m_settling = false;
    m_sftp = nullptr;  // shut down above, or given up with the session
    Drop();
    Notify(StatusConnectionClosed);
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

bool SftpConnection::Simple(const std::string& verb, const std::string& path, const std::function<long()>& operation)
{
    if (m_sftp == nullptr)
        return Failed(Failure::Kind::Transient, m_lastError.empty() ? "The connection is closed." : m_lastError);
    Log(verb + " " + path);
    try {
        const long rc = Drive(operation, After(m_timeouts.reply));
        if (rc != 0)
            return Note(rc, path);
    } catch (const RemoteError& e) {
        return Failed(e);
    }
    Notify(StatusReplyReceived, "OK");
    return true;
}

bool SftpConnection::Stat(const std::string& path, bool follow, LIBSSH2_SFTP_ATTRIBUTES& attributes, long& result)
{
    const std::string absolute = Absolute(path);
    result = Drive(
        [&] {
            return libssh2_sftp_stat_ex(m_sftp, absolute.c_str(), static_cast<unsigned>(absolute.size()),
                                        follow ? LIBSSH2_SFTP_STAT : LIBSSH2_SFTP_LSTAT, &attributes);
        },
        After(m_timeouts.reply));
    return result == 0;
}

bool SftpConnection::SetCurrentDirectory(const std::string& path)
{
    if (m_sftp == nullptr)
        return Failed(Failure::Kind::Transient, m_lastError.empty() ? "The connection is closed." : m_lastError);
    const std::string absolute = Absolute(path);
    try {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        long rc = 0;
        if (!Stat(absolute, true, attributes, rc))
            return Note(rc, absolute);
        if (!LIBSSH2_SFTP_S_ISDIR(attributes.permissions))
            return Failed(Failure::Kind::Refused, absolute + ": " + Describe(LIBSSH2_FX_NOT_A_DIRECTORY));
    } catch (const RemoteError& e) {
        return Failed(e);
    }
    m_directory = absolute;
    return true;
}

std::optional<std::string> SftpConnection::CurrentDirectory()
{
    if (m_sftp == nullptr)
        return std::nullopt;
    return m_directory;
}

bool SftpConnection::CreateDirectory(const std::string& path)
{
    const std::string absolute = Absolute(path);
    return Simple("mkdir", absolute, [&] {
        return libssh2_sftp_mkdir_ex(m_sftp, absolute.c_str(), static_cast<unsigned>(absolute.size()), 0755);
    });
}

bool SftpConnection::RemoveDirectory(const std::string& path)
{
    const std::string absolute = Absolute(path);
    return Simple("rmdir", absolute,
                  [&] { return libssh2_sftp_rmdir_ex(m_sftp, absolute.c_str(), static_cast<unsigned>(absolute.size())); });
}

bool SftpConnection::Remove(const std::string& path)
{
    const std::string absolute = Absolute(path);
    return Simple("rm", absolute,
                  [&] { return libssh2_sftp_unlink_ex(m_sftp, absolute.c_str(), static_cast<unsigned>(absolute.size())); });
}

bool SftpConnection::Rename(const std::string& from, const std::string& to)
{
    const std::string a = Absolute(from);
    const std::string b = Absolute(to);
    // Version 3 of the protocol, which OpenSSH speaks, never replaces an existing target.
    return Simple("rename", a + " " + b, [&] {
        return libssh2_sftp_rename_ex(m_sftp, a.c_str(), static_cast<unsigned>(a.size()), b.c_str(),
                                      static_cast<unsigned>(b.size()), LIBSSH2_SFTP_RENAME_NATIVE);
    });
}

std::unique_ptr<RemoteFile> SftpConnection::OpenFile(const std::string& path, RemoteFile::Access access, bool binary,
                                                     std::uint64_t offset)
{
    return SftpFile::Open(*this, Absolute(path), access, binary, offset);
}

std::optional<std::uint64_t> SftpConnection::Size(const std::string& path)
{
    if (m_sftp == nullptr)
        throw RemoteError(m_lastError.empty() ? "The connection is closed." : m_lastError);
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    long rc = 0;
    Log("stat " + Absolute(path));
    if (!Stat(path, true, attributes, rc)) {
        if (rc != LIBSSH2_ERROR_SFTP_PROTOCOL)
            Fail(rc, Absolute(path));
        return std::nullopt;
    }
    if ((attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) == 0 || LIBSSH2_SFTP_S_ISDIR(attributes.permissions))
        return std::nullopt;
    return attributes.filesize;
}

std::unique_ptr<FileFind> SftpConnection::NewFinder(bool retrying) { return std::make_unique<SftpFileFind>(*this, retrying); }

std::optional<FoundFile> SftpConnection::FindEntry(const std::string& path)
{
    if (m_sftp == nullptr)
        return std::nullopt;
    const std::string absolute = Absolute(path);
    const std::size_t slash = absolute.rfind('/');
    const std::string name = absolute.substr(slash + 1);
    try {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        long rc = 0;
        Log("lstat " + absolute);
        if (!Stat(absolute, false, attributes, rc)) {
            if (rc != LIBSSH2_ERROR_SFTP_PROTOCOL)
                Note(rc, absolute);
            return std::nullopt;
        }
        return SftpFileFind::Entry(*this, absolute, name, attributes);
    } catch (const RemoteError&) {
        return std::nullopt;
    }
}
