/*
 * Holds what every protocol's connection shares: the choice of FTP or SFTP at Open, the default
 * ports, status notification and the waiting discipline. Wait polls the socket in slices of at
 * most 50 ms while a hook is set, and calls Breathe before each slice so the hook runs on a steady
 * beat and can stop the wait by throwing RemoteCancelled. The hook is the connection's own if set,
 * otherwise the calling thread's default. Dial resolves and connects without blocking through Wait
 * and turns every failure into FailToConnect, which records the text, reports it and throws.
 */
#include "platform/remote/RemoteConnection.h"

#include "platform/ftp/FtpConnection.h"
#include "platform/sftp/SftpConnection.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <strings.h>

namespace {

// The least time between two hook runs, and the longest single poll while a hook is set: at most
// about twenty hook runs a second.
constexpr auto kHookInterval = std::chrono::milliseconds(50);

// Each thread's own hook for the connections waiting on it that have none: the window's
// thread runs its event loop, a copy's lane hears its Cancel; a connection waiting on another
// thread must never run the window's event loop.
WaitHook& DefaultHook()
{
    // Stays empty until SetDefaultWaitHook runs on this thread; with no hook, Wait polls straight
    // to the deadline and never cancels.
    thread_local WaitHook hook;
    return hook;
}

} // namespace

std::uint16_t RemoteLogin::PortOrDefault() const
{
    // An explicit port always wins; for example, FTP with ImplicitTls and port 0 gives 990.
    if (port != 0)
        return port;
    if (protocol == RemoteProtocol::Sftp)
        return 22;
    return security == FtpSecurity::ImplicitTls ? 990 : 21;
}

bool SameServerAccount(const RemoteLogin& a, const RemoteLogin& b)
{
    // Ports are compared after defaulting, so port 0 and port 21 name the same plain FTP account;
    // password and security are not compared.
    return a.protocol == b.protocol && ::strcasecmp(a.host.c_str(), b.host.c_str()) == 0 && a.PortOrDefault() == b.PortOrDefault() && a.user == b.user;
}

std::unique_ptr<RemoteConnection> RemoteConnection::Open(const RemoteLogin& login, StatusCallback callback,
                                                         std::uint32_t context, const RemoteTimeouts& timeouts)
{
    // Every protocol other than Sftp goes to the FTP implementation.
    if (login.protocol == RemoteProtocol::Sftp)
        return SftpConnection::Open(login, std::move(callback), context, timeouts);
    return FtpConnection::Open(login, std::move(callback), context, timeouts);
}

RemoteConnection::RemoteConnection(const RemoteLogin& login, StatusCallback callback, std::uint32_t context,
                                   const RemoteTimeouts& timeouts)
    : m_login(login), m_callback(std::move(callback)), m_context(context), m_timeouts(timeouts)
{
}

void RemoteConnection::Notify(int code, const std::string& info) const
{
    if (m_callback)
        m_callback(m_context, code, info);
}

RemoteConnection::Deadline RemoteConnection::After(int seconds)
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

void RemoteConnection::SetDefaultWaitHook(WaitHook hook) { DefaultHook() = std::move(hook); }

void RemoteConnection::Breathe()
{
    const WaitHook& hook = m_hook ? m_hook : DefaultHook();
    const auto now = std::chrono::steady_clock::now();
    // m_hookRan starts at the clock's epoch, so the first call runs the hook at once.
    if (!hook || now - m_hookRan < kHookInterval)
        return;
    m_hookRan = now;
    // False from the hook means stop. While m_settling is set, a stop is ignored so a transfer
    // already given up can wind down; m_cancelHeard is set before the throw so callers can still
    // tell.
    if (!hook() && !m_settling) {
        m_cancelHeard = true;
        throw RemoteCancelled();
    }
}

bool RemoteConnection::Wait(int fd, short events, Deadline deadline)
{
    const WaitHook& hook = m_hook ? m_hook : DefaultHook();
    for (;;) {
        Breathe();  // also while bytes trickle in: the window must not wait for a pause
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The extra millisecond makes up for truncation: 0.4 ms left would become a zero timeout,
        // and poll would spin until the deadline.
        auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
        if (hook)
            slice = std::min<std::chrono::milliseconds>(slice, kHookInterval);
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(slice.count()));
        // An error or a hang-up counts as ready: the call that follows reports it.
        if (n > 0 || (n < 0 && errno != EINTR))
            return true;
    }
}

void RemoteConnection::FailToConnect(const std::string& text)
{
    m_lastError = text;
    Notify(StatusConnectionFailed, text);
    throw RemoteError(text);
}

void RemoteConnection::Dial(std::uint16_t port, Poco::Net::StreamSocket& socket)
{
    const std::string where = m_login.host + " (port " + std::to_string(port) + ")";
    Notify(StatusResolvingName, m_login.host);
    Poco::Net::SocketAddress address;
    try {
        address = Poco::Net::SocketAddress(m_login.host, port);
    } catch (const Poco::Exception&) {
        FailToConnect("The host name \"" + m_login.host + "\" could not be found.");
    }
    Notify(StatusNameResolved, address.host().toString());
    Notify(StatusConnectingToServer, address.toString());
    int error = 0;
    try {
        // The connect only starts here; writability signals that it finished, and socketError then
        // says whether it succeeded.
        socket.connectNB(address);
        if (!Wait(socket.impl()->sockfd(), POLLOUT, After(m_timeouts.connect)))
            FailToConnect("Connecting to " + where + " took longer than " + std::to_string(m_timeouts.connect) +
                          " seconds.");
        error = socket.impl()->socketError();
        socket.setBlocking(false);  // every read and write waits through Wait
        socket.setNoDelay(true);
    } catch (const Poco::Net::ConnectionRefusedException&) {
        // A refusal can come as this exception or as the socket's error code; both end in the same
        // message below.
        error = ECONNREFUSED;
    } catch (const Poco::Exception& e) {
        FailToConnect("Cannot connect to " + where + ": " + e.message() + ".");
    }
    if (error == ECONNREFUSED)
        FailToConnect("Connection refused by " + where + ".");
    if (error != 0)
        FailToConnect("Cannot connect to " + where + ": " + std::strerror(error) + ".");
}
