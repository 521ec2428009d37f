#pragma once
// One logged-in SSH connection (libssh, never blocking: every wait is the connection's own)
// with an SFTP version 3 client of our own on its channel: the host key checked against
// known_hosts, the login by agent, key files and password, the directory operations, and the
// requests files and listings keep in flight. Files and listings are SftpFile and
// SftpFileFind.
//
// Requests are queued whole and replies matched by id, so a stop at any moment leaves the
// session in step: what was asked and not awaited is answered later and dropped.

#include "platform/remote/RemoteConnection.h"
#include "platform/sftp/SftpPackets.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class SftpConnection final : public RemoteConnection {
public:
    /// Connects, checks the host key, logs in and starts SFTP. Throws RemoteError (replyCode
    /// kLoginRefused when no way of logging in was accepted).
    static std::unique_ptr<SftpConnection> Open(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                                                const RemoteTimeouts& timeouts = {});
    ~SftpConnection() override;

    bool IsOpen() const override { return m_channel != nullptr; }
    /// "SSH, aes128-gcm@openssh.com": the cipher from this end to the server.
    std::string encryption() const override { return m_encryption; }
    bool protectsData() const override { return true; }

    std::optional<std::string> CurrentDirectory() override;
    Failure LastFailure() const override { return Failure{m_failureKind, m_lastError}; }
    void Close() override;
    void Reopen() override;

    std::unique_ptr<RemoteFile> OpenFile(const std::string& path, RemoteFile::Access access, bool binary,
                                         std::uint64_t offset = 0) override;
    std::optional<std::uint64_t> Size(const std::string& path) override;
    std::unique_ptr<FileFind> NewFinder(bool retrying) override;
    std::optional<FoundFile> FindEntry(const std::string& path) override;

    // For files and listings.
    /// Queues a request (built with the id NextId() gave) and sends what the channel takes now.
    /// Throws RemoteError when the connection is gone.
    /// (Taken by reference so that a request built in place can be sent: its builders
    /// return references.)
    void Send(sftp::Request& request);
    void Send(sftp::Request&& request) { Send(request); }
    /// A new request's id, answered once: an answer to anything else breaks the connection.
    std::uint32_t NextId();
    /// The reply to id, waiting for it up to deadline with the wait hook running. Throws
    /// RemoteCancelled (id is then abandoned) and RemoteError (a timeout or a broken
    /// connection, which is then dropped).
    sftp::Reply Await(std::uint32_t id, Deadline deadline);
    /// The reply to id if it has come, without waiting (what has arrived is taken in first).
    std::optional<sftp::Reply> Poll(std::uint32_t id);
    /// The reply to id will not be awaited: it is dropped when it comes.
    void Abandon(std::uint32_t id);
    /// Bytes queued that the channel has not taken yet.
    std::size_t Queued() const { return m_outbox.size() - m_outboxStart; }

    /// A STATUS reply as success, or a refusal noted for LastError (kind by its code) and
    /// thrown; any other reply is a broken stream. what names the operation.
    void ExpectOk(sftp::Reply& reply, const std::string& what);
    /// The same without throwing: false with the failure noted.
    bool CheckOk(sftp::Reply& reply, const std::string& what);
    /// A HANDLE reply's handle; a refusal or anything else thrown as by ExpectOk.
    std::string ExpectHandle(sftp::Reply& reply, const std::string& what);
    /// Closes handle, waiting for the answer only when wait (a write's close confirms it).
    void CloseHandle(const std::string& handle, bool wait, const std::string& what);
    /// stat (follow) or lstat of the absolute path; nothing when the server refused (noted).
    std::optional<sftp::Attributes> Stat(const std::string& path, bool follow);

    /// The absolute directory a listing just read becomes the current one (as after
    /// SetCurrentDirectory, without asking the server again).
    void Entered(const std::string& directory) { m_directory = directory; }
    /// path made absolute against the current directory.
    std::string Absolute(const std::string& path) const;
    /// Logs an operation in the session log.
    void Log(const std::string& operation) const;
    /// Notes a failure of kind for LastError and LastFailure; false.
    bool Failed(Failure::Kind kind, std::string text);
    /// Notes the failure an exception tells of (a stop is no failure to try again); false.
    bool Failed(const RemoteError& error);
    /// The connection is lost or out of step: noted, closed at once, and thrown.
    [[noreturn]] void Broken(const std::string& why);
    /// Counts the sessions dropped: a file or listing opened under another count has lost its
    /// handle and must not touch it.
    unsigned generation() const { return m_generation; }

protected:
    bool DoSetCurrentDirectory(const std::string& path) override;
    bool DoCreateDirectory(const std::string& path) override;
    bool DoRemoveDirectory(const std::string& path) override;
    bool DoRemove(const std::string& path) override;
    bool DoRename(const std::string& from, const std::string& to) override;

private:
    SftpConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context, const RemoteTimeouts& timeouts);

    /// Connects, checks the host key, logs in and starts SFTP, as Open and Reopen do.
    void Establish();
    void Connect();
    void CheckHostKey();
    void LogIn();
    bool TryAgent();
    bool TryKeyFiles();
    bool TryPassword(unsigned methods);
    void StartSftp();
    /// Runs one libssh step until it stops asking to be called again (SSH_AGAIN), waiting for
    /// the socket up to deadline; returns its last result.
    int Step(const std::function<int()>& call, Deadline deadline, const char* what);
    /// Sends what the channel takes and takes in what has arrived; false when nothing moved.
    bool Pump();
    /// Files the whole packets received under their requests' ids.
    void Dispatch();
    /// Waits for the socket to be readable (or writable, when libssh or the queue has bytes
    /// to send) up to deadline; false on the time limit.
    bool WaitForSocket(Deadline deadline);
    /// Ends the session at once, without a goodbye.
    void Drop();
    /// Runs a request whose answer is a plain STATUS; false (noted) when refused or failed.
    bool Simple(const std::string& verb, const std::string& path, sftp::Request& request, std::uint32_t id);
    std::string SshDirectory() const;
    std::string LibraryError() const;

    struct Ssh;
    std::unique_ptr<Ssh> m_ssh;
    void* m_channel = nullptr;  // the ssh_channel of SFTP; none once the connection is gone
    std::string m_encryption;
    std::string m_directory;  // absolute
    Failure::Kind m_failureKind = Failure::Kind::Transient;
    unsigned m_generation = 0;

    std::uint32_t m_nextId = 1;
    std::string m_outbox;  // requests queued, sent from m_outboxStart
    std::size_t m_outboxStart = 0;
    sftp::PacketReader m_reader;
    std::unordered_map<std::uint32_t, sftp::Reply> m_replies;  // come, not yet asked for
    std::unordered_set<std::uint32_t> m_outstanding;  // asked, not yet answered
    std::unordered_set<std::uint32_t> m_abandoned;
    std::vector<char> m_chunk;  // what one read from the channel takes
};
