#pragma once
// A logged-in connection to a remote host, whatever protocol it speaks (FTP, FTP over TLS,
// SFTP): the directory operations, the files and the listings everything above works with.
// Every call is synchronous, with a time limit on every wait and the wait hook run meanwhile.

#include "platform/fs/Failure.h"
#include "platform/fs/FileFind.h"
#include "platform/ftp/FtpSecurity.h"
#include "platform/remote/RemoteStatus.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Poco::Net {
class StreamSocket;
}

enum class RemoteProtocol { Ftp, Sftp };

/// A host key the user is asked about: one not in known_hosts yet.
struct HostKey {
    std::string host;  ///< as known_hosts names it: "host" or "[host]:port"
    std::string type;  ///< "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"
    std::string sha256;  ///< "SHA256:" and the unpadded base64 of the key's digest, as OpenSSH shows it
};
enum class HostKeyTrust { Refuse, Once, Always };
using HostKeyCheck = std::function<HostKeyTrust(const HostKey&)>;
/// Asks the user for a secret: what says which ("the password of alice at example.net", "the
/// passphrase of /home/alice/.ssh/id_ed25519"). Nothing when the user declines.
using SecretAsk = std::function<std::optional<std::string>(const std::string& what)>;

class TlsSessionCache;

struct RemoteLogin {
    std::string host;
    std::uint16_t port = 0;  ///< 0: the protocol's port (21, 990 for implicit TLS, 22 for SFTP)
    std::string user;
    std::string password;  ///< empty: askPassword is asked when the server wants one
    // FTP
    bool passive = true;
    FtpSecurity security = FtpSecurity::TlsIfAvailable;
    /// Asked about a certificate the system does not trust; none: such a server is refused.
    FtpCertificateCheck checkCertificate = nullptr;
    /// The TLS sessions every connection made with this login (or a copy of it) resumes
    /// from; made by the first connection when none is given.
    std::shared_ptr<TlsSessionCache> tlsSessions{};

    RemoteProtocol protocol = RemoteProtocol::Ftp;
    SecretAsk askPassword{};
    // SFTP
    /// Where known_hosts and the default key files are; empty: ~/.ssh.
    std::string sshDirectory{};
    /// Asked about a host key known_hosts does not hold; none: such a server is refused.
    HostKeyCheck checkHostKey = nullptr;
    /// Asked for the passphrase of an encrypted key file; none: such keys are skipped.
    SecretAsk askPassphrase{};
    /// Whether the SSH agent ($SSH_AUTH_SOCK) is offered first.
    bool useAgent = true;

    /// The port connected to: port, or the protocol's own.
    std::uint16_t PortOrDefault() const;
};

/// Whether two logins reach the same account: the same protocol, host (in any case), port and
/// user.
bool SameServerAccount(const RemoteLogin& a, const RemoteLogin& b);

/// A remote file open for reading or writing; bytes go to the network in the caller's blocks.
class RemoteFile {
public:
    enum class Access { Read, Write };
    virtual ~RemoteFile() = default;
    /// Up to size bytes; 0 at the end of the file. Throws RemoteError.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    /// All size bytes. Throws RemoteError.
    virtual void Write(const char* buffer, std::size_t size) = 0;
    /// Bytes written that the server has not yet acknowledged, after sending on what can go
    /// without waiting (asked again and again while a copy drains its last bytes).
    virtual std::uint64_t Unsent() = 0;
    /// Ends the transfer. complete: the caller read to the end or wrote everything, and the
    /// server must confirm it (RemoteError otherwise, for example a full disk on an upload).
    /// Not complete: the transfer is abandoned quietly; the connection stays usable.
    virtual void Close(bool complete) = 0;
    /// After a whole close: the size the file has on the server, where the server's answers to
    /// every write already told it (no need to ask again); nothing otherwise.
    virtual std::optional<std::uint64_t> ConfirmedSize() const { return std::nullopt; }
};

/// A digest of a file's first bytes, to compare before a copy is resumed.
struct PrefixDigest {
    std::string algorithm;  ///< "SHA-256", "SHA-1" or "MD5"
    std::string hex;        ///< lower case
};

class RemoteConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    /// Connects and logs in by login.protocol. Throws RemoteError with a text for the user.
    /// Status notifications go to callback (if set) with context.
    static std::unique_ptr<RemoteConnection> Open(const RemoteLogin& login, StatusCallback callback,
                                                  std::uint32_t context, const RemoteTimeouts& timeouts = {});
    virtual ~RemoteConnection() = default;
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    const RemoteLogin& login() const { return m_login; }
    /// The host name as the login gave it.
    const std::string& ServerName() const { return m_login.host; }
    const RemoteTimeouts& timeouts() const { return m_timeouts; }

    /// Run while this connection waits; none: the default hook.
    void SetWaitHook(WaitHook hook) { m_hook = std::move(hook); }
    const WaitHook& waitHook() const { return m_hook; }
    /// The hook of every connection that has none of its own (the window's painting, a lane's
    /// Cancel), for connections waiting on the thread that sets it: each thread has its own.
    static void SetDefaultWaitHook(WaitHook hook);
    /// The user cancelled the transfer at hand between two waits: as when a wait hears it,
    /// what is left of that transfer is not waited for.
    void HearCancel() { m_cancelHeard = true; }
    /// Runs the wait hook when it has not run for a while, for work that holds the caller
    /// without waiting on the network. Throws RemoteCancelled when the hook says stop.
    void Breathe();

    /// False once the connection is gone (closed, lost or out of step).
    virtual bool IsOpen() const = 0;
    /// How the connection is encrypted ("TLS 1.3, TLS_AES_256_GCM_SHA384", "SSH, aes128-ctr");
    /// empty when it is not.
    virtual std::string encryption() const = 0;
    /// Whether the files' bytes are encrypted too.
    virtual bool protectsData() const = 0;

    // Each of these fails when the server refuses or the connection fails, saying why. They
    // never throw.
    Result SetCurrentDirectory(const std::string& path) { return Outcome(DoSetCurrentDirectory(path)); }
    Result CreateDirectory(const std::string& path) { return Outcome(DoCreateDirectory(path)); }
    Result RemoveDirectory(const std::string& path) { return Outcome(DoRemoveDirectory(path)); }
    Result Remove(const std::string& path) { return Outcome(DoRemove(path)); }
    /// Renames from to to. Whether an existing to is replaced depends on the server: callers
    /// that must not replace look first.
    Result Rename(const std::string& from, const std::string& to) { return Outcome(DoRename(from, to)); }
    /// The directory the connection is in; nothing when the server will not say.
    virtual std::optional<std::string> CurrentDirectory() = 0;
    /// Why the last request failed, for the connection's files and finders.
    const std::string& LastError() const { return m_lastError; }
    virtual Failure LastFailure() const = 0;

    /// Says goodbye and closes; later calls fail. Safe to call twice.
    virtual void Close() = 0;
    /// Connects and logs in anew with the same login, after the connection was lost; whatever
    /// was still open on the old one is dropped. A password asked for at the first login is not
    /// asked again. Throws RemoteError as Open does.
    virtual void Reopen() = 0;

    /// Opens path for reading or writing, from offset on: a read skips that many bytes, a write
    /// continues a file of offset bytes. binary false: ASCII mode where the protocol has one.
    /// Throws RemoteError. The connection carries nothing else until the file is closed.
    virtual std::unique_ptr<RemoteFile> OpenFile(const std::string& path, RemoteFile::Access access, bool binary,
                                                 std::uint64_t offset = 0) = 0;
    /// The size of the file at path; nothing when the server will not say. Throws RemoteError
    /// when the connection fails.
    virtual std::optional<std::uint64_t> Size(const std::string& path) = 0;
    /// A finder of this connection's directories; retrying: each listing is tried up to three
    /// times before it fails (unless the server refused it outright).
    virtual std::unique_ptr<FileFind> NewFinder(bool retrying) = 0;
    /// A retrying finder whose listings show a link as a link even where the usual listing
    /// follows it (some servers' MLSD gives a link to a directory as "type=dir"): for deleting.
    virtual std::unique_ptr<FileFind> NewLinkFinder() { return NewFinder(true); }
    /// The entry at path (a file or directory), its name equal to path's last part exactly;
    /// nothing when there is none or the server cannot be asked.
    virtual std::optional<FoundFile> FindEntry(const std::string& path) = 0;

    /// The algorithm PrefixDigestOf works by; nothing when the server offers none.
    virtual std::optional<std::string> DigestAlgorithm() const { return std::nullopt; }
    /// The digest of the first length bytes of path on the server; nothing when it offers no
    /// way or its answer cannot be read. Throws RemoteError when the connection fails.
    virtual std::optional<PrefixDigest> PrefixDigestOf(const std::string& path, std::uint64_t length)
    {
        (void)path;
        (void)length;
        return std::nullopt;
    }

    /// seconds from now.
    static Deadline After(int seconds);
    /// Reports code (a RemoteStatusCode) with info to the status callback.
    void Notify(int code, const std::string& info = {}) const;

protected:
    // The requests behind the calls above: false when they fail, LastFailure telling why.
    virtual bool DoSetCurrentDirectory(const std::string& path) = 0;
    virtual bool DoCreateDirectory(const std::string& path) = 0;
    virtual bool DoRemoveDirectory(const std::string& path) = 0;
    virtual bool DoRemove(const std::string& path) = 0;
    virtual bool DoRename(const std::string& from, const std::string& to) = 0;

    RemoteConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                     const RemoteTimeouts& timeouts);

    /// Waits until fd can be read (POLLIN) or written (POLLOUT), or both; false when deadline
    /// came first. Runs the wait hook meanwhile; throws RemoteCancelled when it says stop.
    bool Wait(int fd, short events, Deadline deadline);
    /// Resolves the login's host and connects socket to port on it, within the connect time
    /// limit; the socket is left non-blocking. Throws RemoteError.
    void Dial(std::uint16_t port, Poco::Net::StreamSocket& socket);
    /// Notes text as the last error, reports the failed connection and throws it.
    [[noreturn]] void FailToConnect(const std::string& text);

    RemoteLogin m_login;
    StatusCallback m_callback;
    std::uint32_t m_context;
    RemoteTimeouts m_timeouts;
    std::string m_lastError;
    /// Set while the connection winds down a transfer the user gave up: the hook's stop is
    /// not taken again.
    bool m_settling = false;
    /// A Cancel ended one of this connection's waits, or HearCancel told of one, since the
    /// transfer at hand began: what is left of that transfer is not waited for.
    bool m_cancelHeard = false;

private:
    Result Outcome(bool done) const { return done ? Result() : Result(LastFailure()); }

    WaitHook m_hook;
    std::chrono::steady_clock::time_point m_hookRan{};
};
