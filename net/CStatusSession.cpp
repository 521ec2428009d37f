/*
 * A remote session whose progress notifications become lines of the shared status log; the
 * ordinary connection events also go to the status bar. Each session copies the class-wide default
 * time limits when it is built. EnableStatusCallback then routes its notifications to the static
 * OnStatusCallback, which receives the session's context value and tags every log line with it.
 */
#include "net/CStatusSession.h"

#include "net/StatusLog.h"

// Shared by every session built later; changing it does not reach sessions already constructed,
// since the constructor copies it.
RemoteTimeouts CStatusSession::defaultTimeouts;

CStatusSession::CStatusSession(std::uint32_t context) : RemoteSession(context) { timeouts = defaultTimeouts; }

void CStatusSession::EnableStatusCallback() { RemoteSession::EnableStatusCallback(&CStatusSession::OnStatusCallback); }

// Maps the codes of the connection steps to fixed sentences. The codes OnStatusCallback handles by
// name before calling this have no entry here and would give an empty string.
QString CStatusSession::StatusText(int code)
{
    switch (code) {
    case StatusResolvingName: return QStringLiteral("Looking up the IP address");
    case StatusNameResolved: return QStringLiteral("Successfully found the IP address");
    case StatusConnectingToServer: return QStringLiteral("Connecting to the socket address");
    case StatusConnectedToServer: return QStringLiteral("Successfully connected to the socket address");
    case StatusSendingRequest: return QStringLiteral("Sending the information request to the server");
    case StatusRequestSent: return QStringLiteral("Successfully sent the information request to the server");
    case StatusReceivingResponse: return QStringLiteral("Waiting for the server to respond to a request");
    case StatusResponseReceived: return QStringLiteral("Successfully received a response from the server");
    case StatusClosingConnection: return QStringLiteral("Closing the connection to the server");
    case StatusConnectionClosed: return QStringLiteral("Successfully closed the connection to the server");
    case StatusHandleCreated: return QStringLiteral("A new handle has been created");
    case StatusHandleClosing: return QStringLiteral("Successfully terminated this handle value");
    case StatusSecured: return QStringLiteral("The connection is encrypted");
    case StatusNotSecured: return QStringLiteral("Part of the connection is not encrypted");
    case 100: return QStringLiteral("Successfully completed the asynchronous operation");
    default: return QString();
    }
}

void CStatusSession::OnStatusCallback(std::uint32_t context, int code, const std::string& info)
{
    StatusLog& log = StatusLog::Instance();
    // Commands, replies and failures are the log's own: the status bar keeps the last event.
    if (code == StatusCommandSent)
        return log.AppendLine(QString::fromUtf8(info.c_str()), LogKind::Command, context);
    // A reply starting with 4 or 5 is an FTP failure reply (4xx or 5xx) and is logged as an error;
    // an empty reply counts as an ordinary one.
    if (code == StatusReplyReceived) {
        const bool refused = !info.empty() && (info[0] == '4' || info[0] == '5');
        return log.AppendLine(QString::fromUtf8(info.c_str()), refused ? LogKind::Error : LogKind::Reply, context);
    }
    if (code == StatusConnectionFailed)
        return log.AppendLine(QString::fromUtf8(info.c_str()), LogKind::Error, context);
    // These two keep every byte of info, embedded NULs included, by passing its size instead of
    // stopping at the first NUL.
    if (code == StatusDirectDeclined)
        return log.AppendLine(QString::fromUtf8(info.data(), static_cast<qsizetype>(info.size())), LogKind::Event, context);
    if (code == StatusListingUnreadable)
        return log.AppendLine(QStringLiteral("Not understood in the listing: ") + QString::fromUtf8(info.data(), static_cast<qsizetype>(info.size())),
                              LogKind::Error, context);
    const QString text = StatusText(code);
    // For these six codes the delivered info is logged as a line of its own before the generic
    // sentence; any other code logs the sentence alone.
    if (code == StatusResolvingName || code == StatusNameResolved || code == StatusConnectingToServer ||
        code == StatusConnectedToServer || code == StatusSecured || code == StatusNotSecured)
        log.AppendLine(QString::fromUtf8(info.c_str()), LogKind::Event, context);  // up to a NUL, as delivered
    log.AppendLine(text, LogKind::Event, context);
    log.ShowInStatusBar(text);
}
