#pragma once
// One logged-in FTP control connection and the data connections it opens. Everything is
// synchronous, with a time limit on every wait (RemoteTimeouts). Built on Poco's sockets; the
// protocol is our own so that replies are bounded, data moves in large blocks, and a transfer
// ended early leaves the session in step.

#include "platform/ftp/FtpReplyParser.h"
#include "platform/ftp/TlsStream.h"
#include "platform/remote/RemoteConnection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>


struct FtpReply {
    int code = 0;
    std::string text;  ///< every line of the reply, joined with "\n"
    bool preliminary() const { return code >= 100 && code < 200; }
    bool completion() const { return code >= 200 && code < 300; }
    bool intermediate() const { return code >= 300 && code < 400; }
};

class FtpDataChannel;

class FtpConnection final : public RemoteConnection {
public:

    /// Resolves, connects, reads the greeting and logs in; then asks for the server's
    /// features, switches on UTF-8 names where offered and selects binary transfers.
    /// Throws RemoteError. Status notifications go to callback (if set) with context.
    static std::unique_ptr<FtpConnection> Open(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                                               const RemoteTimeouts& timeouts = {});
    ~FtpConnection() override;

    bool passive() const { return m_login.passive; }
    bool supportsMlsd() const { return m_mlsd; }
    /// The server's answer to SYST ("UNIX Type: L8"), asked the first time it is wanted; empty
    /// when the server gives none.
    const std::string& System();
    /// Whether LIST is sent as "LIST -a" (dot files included); the finder turns it off for the
    /// rest of the session when the server does not understand it.
    bool listsHidden() const { return m_listHidden; }
    void setListsHidden(bool hidden) { m_listHidden = hidden; }
    /// "LIST -a" has listed entries once: the server understands it, and an empty answer is an
    /// empty directory.
    bool listsHiddenSurely() const { return m_listHiddenSure; }
    void setListsHiddenSurely() { m_listHiddenSure = true; }

    /// False once the control connection is gone (closed, lost or out of step).
    bool IsOpen() const override { return m_control != nullptr; }
    /// "TLS 1.3, TLS_AES_256_GCM_SHA384" while the control connection is encrypted; empty
    /// for plain FTP.
    std::string encryption() const override { return m_encryption; }
    /// The server's certificate, when encrypted.
    const FtpCertificate& certificate() const { return m_certificate; }
    /// Whether data connections are encrypted too.
    bool protectsData() const override { return m_protectData; }
    /// How many data connections resumed a TLS session of this connection, as servers that
    /// insist on it require.
    int resumedDataConnections() const { return m_resumed; }

    // Each of these returns false when the server refuses or the connection fails;
    // LastError() then holds the reason. They never throw.
    /// Enters path; nothing is sent when the server is known to be in that absolute path
    /// already (a CWD there succeeded within the last two seconds, and nothing this
    /// connection did since can have moved it).
    /// The server's current directory (PWD); nothing when it will not say.
    std::optional<std::string> CurrentDirectory() override;
    /// The reply code of the last failure; 0 when the network failed.
    int LastReplyCode() const { return m_lastCode; }
    Failure LastFailure() const override { return Failure::OfReply(m_lastCode, m_lastError); }

    /// Says goodbye and closes; later calls fail. Safe to call twice.
    void Close() override;
    void Reopen() override;

    /// RETR, or STOR (from offset: REST and STOR where the server offers REST STREAM, else APPE).
    std::unique_ptr<RemoteFile> OpenFile(const std::string& path, RemoteFile::Access access, bool binary,
                                         std::uint64_t offset = 0) override;
    std::unique_ptr<FileFind> NewFinder(bool retrying) override;
    /// LIST, whose "l" lines name links, even where MLSD is offered.
    std::unique_ptr<FileFind> NewLinkFinder() override;
    std::optional<FoundFile> FindEntry(const std::string& path) override;
    std::optional<std::string> DigestAlgorithm() const override;
    std::optional<PrefixDigest> PrefixDigestOf(const std::string& path, std::uint64_t length) override;

    // For the finder and remote files.
    /// Sends one command line and reads its final reply; preliminary replies are read past,
    /// all within one reply limit.
    /// Throws RemoteError when the connection fails; the server's refusals are returned.
    FtpReply Command(const std::string& line);
    /// Opens a data connection for command ("RETR x", "STOR x", "MLSD", "LIST") in binary or
    /// ASCII mode, sends command and waits for the server to start. Throws RemoteError with the
    /// server's reply when it refuses. Only one data connection is open at a time.
    /// restartAt: the transfer starts that many bytes into the file (REST, refused with the
    /// server's reply when it will not).
    std::unique_ptr<FtpDataChannel> OpenData(const std::string& command, bool binary, std::uint64_t restartAt = 0);
    /// Has this server send the file at source (size bytes) straight to target's server, which
    /// stores it at targetPath: PASV there, PORT here (FXP). False, with why, when either
    /// server declines before anything moved; both connections stay in step. Throws
    /// RemoteError when the transfer fails once started, RemoteCancelled on a Cancel (both
    /// transfers aborted). The wait allows for 64 KiB a second between the servers.
    bool SendDirect(const std::string& source, FtpConnection& target, const std::string& targetPath, std::uint64_t size,
                    std::string& why);
    /// Whether the server's FEAT named feature (upper case, "REST STREAM"); what it says after
    /// the name, for "HASH SHA-256*;MD5", by Feature.
    bool HasFeature(const std::string& name) const { return Feature(name).has_value(); }
    std::optional<std::string> Feature(const std::string& name) const;
    /// Makes sure of the transfer type ("TYPE I" or "TYPE A"). Throws RemoteError.
    void SetBinary(bool binary);
    /// The size of the file at path in binary mode, by SIZE; nothing when the server will not
    /// say. Throws RemoteError when the connection fails.
    std::optional<std::uint64_t> Size(const std::string& path) override;

    struct Socket;  // a Poco socket, kept out of sight of this header's users

protected:
    bool DoSetCurrentDirectory(const std::string& path) override;
    bool DoCreateDirectory(const std::string& path) override;
    bool DoRemoveDirectory(const std::string& path) override;
    bool DoRemove(const std::string& path) override;
    bool DoRename(const std::string& from, const std::string& to) override;

private:
    friend class FtpDataChannel;
    FtpConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context, const RemoteTimeouts& timeouts);

    int ControlFd() const;
    /// Connects, secures, logs in and learns what the server offers, as Open and Reopen do.
    void Establish();
    void Connect();
    /// TLS on the control connection, its certificate checked. Throws RemoteError.
    void StartTls();
    /// TLS on a data connection, resuming the control connection's session.
    void SecureData(Socket& data);
    /// Runs one step of TLS (a handshake or close) until it is done or deadline passes.
    void Drive(Socket& socket, const std::function<TlsStream::Io()>& step, Deadline deadline, const char* what);
    void Secure();
    void LogIn();
    void ProtectData();
    void ReadFeatures();
    /// The next reply, within deadline; while moving() says the transfer still makes headway,
    /// a passed deadline is moved on by the reply time limit.
    FtpReply ReadReply(Deadline deadline, const std::function<bool()>& moving = {});
    /// Reads past preliminary replies to the final one, all by deadline.
    FtpReply ReadFinalReply(Deadline deadline, const std::function<bool()>& moving = {});
    /// A wait given up by the user left a reply on its way: it is read (and dropped) before
    /// the next command, so that replies stay with their commands.
    void SettleOwedReply();
    void Send(const std::string& line);
    /// line as the session log may show it: the argument of PASS and ACCT masked.
    static std::string ForTheLog(const std::string& line);
    bool Simple(const std::string& line);
    std::uint16_t EnterPassive();
    /// Ends a transfer command this connection sent that will not go on: ABOR, its replies read.
    void AbortTransfer();
    void DropControl();
    [[noreturn]] void Fail(const std::string& text, int replyCode = 0);
    void DataFinished();

    std::unique_ptr<Socket> m_control;
    FtpReplyParser m_replies;  // received control bytes not yet taken as replies
    int m_lastCode = 0;
    std::optional<bool> m_binary;
    std::vector<std::string> m_features;  // FEAT's lines, upper case
    std::optional<std::string> m_system;
    bool m_mlsd = false;
    bool m_epsv = true;
    bool m_eprt = true;
    bool m_dataOpen = false;
    bool m_listHidden = true;
    bool m_listHiddenSure = false;
    bool m_replyOwed = false;
    bool m_protectData = false;
    int m_resumed = 0;
    std::string m_encryption;
    FtpCertificate m_certificate;
    std::string m_directory;  // the absolute path the server is in, when known
    std::chrono::steady_clock::time_point m_directoryEntered{};
};

/// The data connection of one transfer. Reading or writing moves bytes straight through the
/// socket; Finish reads the server's final word.
class FtpDataChannel {
public:
    ~FtpDataChannel();
    FtpDataChannel(const FtpDataChannel&) = delete;
    FtpDataChannel& operator=(const FtpDataChannel&) = delete;

    /// Up to size bytes; 0 at the end of the data. Throws RemoteError. Takes from the socket
    /// whatever has arrived (up to 256 KiB) at once and hands it out in the caller's blocks:
    /// one system call and one window update for many small blocks.
    std::size_t Read(char* buffer, std::size_t size);
    /// All size bytes, within one data time limit for the whole block. Throws RemoteError.
    void Write(const char* buffer, std::size_t size);
    /// Bytes written that the server has not yet acknowledged.
    std::uint64_t Unsent() const;
    /// Ends the transfer: closes the data connection and reads the final reply. For a
    /// transfer that did not reach its end the server's complaint (426) is expected and
    /// taken quietly. Throws RemoteError when a complete transfer was not confirmed.
    void Finish(bool complete);

private:
    friend class FtpConnection;
    FtpDataChannel(FtpConnection& connection, std::unique_ptr<FtpConnection::Socket> socket);
    /// Reads and drops what the server sent: what has come in already, or (untilClosed) up to
    /// the server's close within the reply limit; never more than a little.
    void Drain(bool untilClosed);

    FtpConnection& m_connection;
    std::unique_ptr<FtpConnection::Socket> m_socket;
    std::vector<char> m_ahead;   // received, not yet handed out
    std::size_t m_aheadStart = 0;
    std::size_t m_aheadEnd = 0;
    bool m_finished = false;
};
