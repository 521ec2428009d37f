#pragma once
// Turning the choice made in the Connect dialog into a region's live FTP connection, and the
// second connection a copy within one host needs.

#include <memory>
#include <string>

class CSkerryApp;
class CStatusSession;
class FtpConnection;
struct AppSettings;
struct FtpLogin;
struct PROFILE;

/// Runs the Connect dialog and opens the chosen region's connection: a fresh session, the old
/// connection closed after the user agreed, the login, the check of the initial directory.
/// True when the region now has a connection, or the user kept the one it had.
bool ConnectRegion(CSkerryApp& app);

/// The region's tree shows the host of its connection from its root directory.
void ShowRemoteRegion(CSkerryApp& app, int region);

/// Opens region's connection again, with the profile last chosen for it, after the old one
/// was lost; the session log records it. The new connection, or the old closed one when the
/// login failed (the user is told why, and the next action tries again).
FtpConnection* ReconnectRegion(CSkerryApp& app, int region);

/// True when directory (the server's root when empty) lists at least one entry. The server is
/// left at "/", as after every listing.
bool CheckRootDirectory(FtpConnection* connection, const std::string& directory);

/// A profile's initial root directory as an absolute path ("" for the server's root): a
/// relative one lies below the directory the server logs the user into (PWD, asked once).
std::string AbsoluteRoot(FtpConnection& connection, std::string root);

/// How to reach profile's server: port 0 (that is 21) when it uses the default port.
FtpLogin LoginOf(const PROFILE& profile);

struct SameHostConnection {
    std::unique_ptr<CStatusSession> session;
    std::unique_ptr<FtpConnection> connection;  ///< none when the login failed
};

/// A second session and connection to the host of the profile last chosen for region, for a
/// copy whose two ends are on that host. Failures are quiet: no connection comes back.
SameHostConnection OpenSameHostConnection(const AppSettings& settings, int region);
