#pragma once
// The session FTP connections are opened through: it carries the context value and the
// status notifications that its connections report.

#include "platform/ftp/FtpConnection.h"

#include <memory>

class FtpSession {
public:
    explicit FtpSession(std::uint32_t context) : m_context(context) {}
    virtual ~FtpSession() = default;

    std::uint32_t context() const { return m_context; }

    /// From now on every connection opened here reports its progress to callback. A
    /// connection keeps its own copy, so it may outlive the session.
    void EnableStatusCallback(FtpStatusCallback callback) { m_callback = std::move(callback); }

    /// Logs in (port 0: 21). Throws FtpError with a text for the user.
    std::unique_ptr<FtpConnection> GetFtpConnection(const FtpLogin& login) const
    {
        return FtpConnection::Open(login, m_callback, m_context, timeouts);
    }

    FtpTimeouts timeouts;

private:
    std::uint32_t m_context;
    FtpStatusCallback m_callback;
};
