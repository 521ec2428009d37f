#pragma once
// One logged-in SSH connection with its SFTP channel (libssh2, driven without blocking through
// the connection's own waits): the host key checked against known_hosts, the login by agent,
// key files and password, and the directory operations. Files and listings are SftpFile and
// SftpFileFind.

#include "platform/remote/RemoteConnection.h"

#include <functional>
#include <memory>

struct _LIBSSH2_SESSION;
struct _LIBSSH2_SFTP;
struct _LIBSSH2_SFTP_ATTRIBUTES;
struct _LIBSSH2_SFTP_HANDLE;

class SftpConnection final : public RemoteConnection {
public:
    /// Connects, checks the host key, logs in and opens the SFTP channel. Throws RemoteError
    /// (replyCode kLoginRefused when no way of logging in was accepted).
    static std::unique_ptr<SftpConnection> Open(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                                                const RemoteTimeouts& timeouts = {});
    ~SftpConnection() override;

    bool IsOpen() const override { return m_sftp != nullptr; }
    /// "SSH, aes128-ctr": the cipher from this end to the server.
    std::string encryption() const override { return m_encryption; }
    bool protectsData() const override { return true; }

    bool SetCurrentDirectory(const std::string& path) override;
    std::optional<std::string> CurrentDirectory() override;
    bool CreateDirectory(const std::string& path) override;
    bool RemoveDirectory(const std::string& path) override;
    bool Remove(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    Failure LastFailure() const override { return Failure{m_failureKind, m_lastError}; }
    void Close() override;

    std::unique_ptr<RemoteFile> OpenFile(const std::string& path, RemoteFile::Access access, bool binary,
                                         std::uint64_t offset = 0) override;
    std::optional<std::uint64_t> Size(const std::string& path) override;
    std::unique_ptr<FileFind> NewFinder(bool retrying) override;
    std::optional<FoundFile> FindEntry(const std::string& path) override;

    // For files and listings.
    /// Runs one libssh2 call until it stops asking to wait (LIBSSH2_ERROR_EAGAIN), waiting
    /// for the directions the session names, up to deadline; returns its last result. The
    /// user's stop is taken once the call has finished, so that the session stays in step;
    /// a call that does not finish soon after is given up with the whole session. Throws
    /// RemoteError on a timeout (the session is dropped) and RemoteCancelled.
    /// settle: the user's stop is not taken at all (winding down a transfer already given up).
    long Drive(const std::function<long()>& call, Deadline deadline, bool settle = false);
    /// Like Drive for calls that return a pointer, nullptr with EAGAIN meaning wait.
    void* DrivePointer(const std::function<void*()>& call, Deadline deadline);
    /// Turns a failed call's result into a RemoteError: the server's refusal (the session
    /// lives on) or a network failure (the session is dropped). what names the operation.
    [[noreturn]] void Fail(long result, const std::string& what);
    /// Notes a failed call for LastError and LastFailure without throwing; false.
    bool Note(long result, const std::string& what);
    /// The absolute directory a listing just read becomes the current one (as after
    /// SetCurrentDirectory, without asking the server again).
    void Entered(const std::string& directory) { m_directory = directory; }
    /// path made absolute against the current directory.
    std::string Absolute(const std::string& path) const;
    /// stat (follow: true) or lstat of path; false with the call's result in result.
    bool Stat(const std::string& path, bool follow, _LIBSSH2_SFTP_ATTRIBUTES& attributes, long& result);
    _LIBSSH2_SFTP* sftp() const { return m_sftp; }
    _LIBSSH2_SESSION* session() const { return m_session; }
    /// Logs an operation and its outcome in the session log.
    void Log(const std::string& operation) const;
    /// Ends the session at once, without a goodbye: after a failure or a stop given up on.
    void Drop();
    /// Counts the sessions dropped: a file or listing opened under another count has lost its
    /// handle and must not touch it.
    unsigned generation() const { return m_generation; }

    struct Memory;

private:
    SftpConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context, const RemoteTimeouts& timeouts);

    void Connect();
    void Handshake();
    void CheckHostKey();
    void LogIn();
    bool TryAgent(const std::string& user);
    bool TryKeyFiles(const std::string& user);
    bool TryPassword(const std::string& user, const std::string& methods);
    void StartSftp();
    /// Notes a failure of kind for LastError and LastFailure; false.
    bool Failed(Failure::Kind kind, std::string text);
    /// Notes the failure an exception tells of (a stop is no failure to try again); false.
    bool Failed(const RemoteError& error);
    /// Runs operation (a libssh2 call on the server) for LastError; false when it failed.
    bool Simple(const std::string& verb, const std::string& path, const std::function<long()>& operation);
    std::string SshDirectory() const;
    bool WaitForSession(Deadline deadline);

    struct Socket;
    std::unique_ptr<Socket> m_socket;
    _LIBSSH2_SESSION* m_session = nullptr;
    _LIBSSH2_SFTP* m_sftp = nullptr;
    std::string m_encryption;
    std::string m_directory;  // absolute
    Failure::Kind m_failureKind = Failure::Kind::Transient;
    bool m_stopAsked = false;
    std::unique_ptr<Memory> m_memory;
    unsigned m_generation = 0;
};
