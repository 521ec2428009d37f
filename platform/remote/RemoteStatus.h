#pragma once
// What a remote session reports while it works, and the error every failing call raises.

#include "platform/fs/Failure.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

/// Progress notifications, numbered like the Internet status codes a desktop program knows.
enum RemoteStatusCode : int {
    StatusResolvingName = 10,     ///< info: the host name
    StatusNameResolved = 11,      ///< info: the address
    StatusConnectingToServer = 20,///< info: address and port
    StatusConnectedToServer = 21, ///< info: address and port
    StatusSendingRequest = 30,
    StatusRequestSent = 31,
    StatusReceivingResponse = 40,
    StatusResponseReceived = 41,
    StatusClosingConnection = 50,
    StatusConnectionClosed = 51,
    StatusHandleCreated = 60,
    StatusHandleClosing = 70,
    StatusSecured = 80,           ///< info: TLS version, cipher and certificate fingerprint
    StatusNotSecured = 81,        ///< info: what is not encrypted and why
    StatusCommandSent = 90,       ///< info: the command line as sent, a password as "PASS ****"
    StatusReplyReceived = 91,     ///< info: the server's reply, its lines joined with "\n"
    StatusConnectionFailed = 92,  ///< info: why the connection failed (not a refusal: that is a reply)
    StatusListingUnreadable = 93, ///< info: a line of a directory listing that could not be read
    StatusDirectDeclined = 94,    ///< info: why two servers could not copy between themselves
};

/// Called with the context value of the session, the code and its information text.
using StatusCallback = std::function<void(std::uint32_t context, int code, const std::string& info)>;

/// A failure, with a text the user can read: the server's reply for a refusal, a plain
/// sentence for a network failure. replyCode is an FTP server's code (kLoginRefused for a
/// refused login in any protocol), 0 for network failures.
class RemoteError : public std::runtime_error {
public:
    /// The kind of failure follows from an FTP reply code.
    explicit RemoteError(const std::string& text, int replyCode = 0)
        : std::runtime_error(text), m_replyCode(replyCode), m_kind(Failure::OfReply(replyCode, {}).kind)
    {
    }
    RemoteError(const std::string& text, Failure::Kind kind, int replyCode = 0)
        : std::runtime_error(text), m_replyCode(replyCode), m_kind(kind)
    {
    }
    int replyCode() const { return m_replyCode; }
    /// What the failure means for a copy: worth trying again, refused, or a full disk.
    Failure failure() const { return Failure{m_kind, what()}; }

private:
    int m_replyCode;
    Failure::Kind m_kind;
};

/// The reply code of a refused login, whatever the protocol: the password (or key) was wrong.
constexpr int kLoginRefused = 530;

/// The user gave up a wait (see WaitHook).
class RemoteCancelled : public RemoteError {
public:
    RemoteCancelled() : RemoteError("Cancelled by the user.") {}
};

/// Run about every 50 ms while a call waits on the network, so that the window keeps painting
/// and its Cancel answering. Returns false to give the wait up: the call throws RemoteCancelled.
using WaitHook = std::function<bool()>;

/// Time limits, in seconds, for each step that waits on the network.
struct RemoteTimeouts {
    int connect = 15;  ///< opening the control or a data connection
    int reply = 30;    ///< each reply of the server, preliminary replies included
    int data = 30;     ///< each block read or written on a data connection
    /// A transfer that moves fewer than lowSpeedBytes in lowSpeedTime seconds has stalled.
    int lowSpeedTime = 30;
    std::uint64_t lowSpeedBytes = 1024;
};
