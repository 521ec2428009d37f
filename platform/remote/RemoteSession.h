#pragma once
// The session remote connections are opened through: it carries the context value and the
// status notifications that its connections report.

#include "platform/remote/RemoteConnection.h"

#include <memory>

class RemoteSession {
public:
    explicit RemoteSession(std::uint32_t context) : m_context(context) {}
    virtual ~RemoteSession() = default;

    std::uint32_t context() const { return m_context; }

    /// From now on every connection opened here reports its progress to callback. A
    /// connection keeps its own copy, so it may outlive the session.
    void EnableStatusCallback(StatusCallback callback) { m_callback = std::move(callback); }

    /// Connects and logs in. Throws RemoteError with a text for the user.
    std::unique_ptr<RemoteConnection> Open(const RemoteLogin& login) const
    {
        return RemoteConnection::Open(login, m_callback, m_context, timeouts);
    }

    RemoteTimeouts timeouts;

private:
    std::uint32_t m_context;
    StatusCallback m_callback;
};
