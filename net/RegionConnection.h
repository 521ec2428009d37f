#pragma once
// Turning the choice made in the Connect dialog into a region's live remote connection, and the
// second connection a copy within one host needs.

#include "net/RunTrust.h"
#include "core/listing/DirectoryListing.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CBrowserView;
class PasswordVault;
class CStatusSession;
class RemoteConnection;
class QWidget;
struct AppSettings;
struct RemoteLogin;
struct Location;
struct PROFILE;

/// The two regions' sessions and connections (0 upper, 1 lower; none until a region first
/// connects), owned by the application.
struct RegionLinks {
    /// What the user settled in this run for every login of the program; first, so that it
    /// outlives the connections whose logins ask through it.
    RunTrust trust;
    std::array<std::unique_ptr<CStatusSession>, 2> sessions;
    std::array<std::unique_ptr<RemoteConnection>, 2> connections;
    /// The root directory as connecting read it, for the tree to show without reading it again.
    std::array<std::optional<DirectoryListing>, 2> rootListings;
    /// The directory the server logged the user into, as connecting found it.
    std::array<std::string, 2> loginDirectories;
};

/// What connecting works on, handed in by the application: the settings, the links, the two
/// regions' trees and the window the dialogs belong to.
struct RegionContext {
    AppSettings& settings;
    RegionLinks& links;
    std::array<CBrowserView*, 2> trees;
    QWidget* window = nullptr;
};

/// Runs the Connect dialog, offering region first, and opens the chosen region's connection: a
/// fresh session, the old connection closed after the user agreed, the login, the check of
/// the initial directory. region becomes the region chosen. True when that region now has a
/// new connection to show; false also when the user kept the one it had, and then the region's
/// profile, label and reconnection stay as they were.
bool ConnectRegion(const RegionContext& context, int& region);

/// Opens region's connection to the server address names, with a profile of its own that is
/// kept for this run only (AppSettings::addressProfile), never in the profile file. A named
/// user without a password in the address is asked for one. True when the region now has a
/// new connection; start is then the directory to open: the address's path, or the login
/// directory when it names none.
bool ConnectAddress(const RegionContext& context, int region, const Location& address, std::string& start);

/// What connecting does once the profile is known: the old connection closed after the user
/// agreed, a fresh session, the password, the login and the root directory's listing. A
/// profile from the profile file (fromAddress false) ends the region's address profile.
/// loginDirectory, when given, receives the directory the server logged the user into.
/// Kept: the user would not close the old connection, and nothing changed.
enum class RegionOpened { Connected, Failed, Kept };
RegionOpened OpenRegion(const RegionContext& context, int region, PROFILE& profile, bool fromAddress,
                        std::string* loginDirectory = nullptr);

/// The region's tree shows the host of its connection from its root directory.
void ShowRemoteRegion(const RegionContext& context, int region);

/// Opens region's connection again, with the profile last chosen for it, after the old one
/// was lost; the session log records it. The new connection, or the old closed one when the
/// login failed (the user is told why, and the next action tries again).
RemoteConnection* ReconnectRegion(const RegionContext& context, int region);

/// The listing of directory (the server's root when empty); nothing when it cannot be read.
/// A root that cannot be read or lists nothing is taken for one that does not exist.
std::optional<DirectoryListing> ReadRootDirectory(RemoteConnection* connection, const std::string& directory);

/// A profile's initial root directory as an absolute path ("" for the server's root): a
/// relative one lies below the directory the server logs the user into (PWD, asked once).
std::string AbsoluteRoot(RemoteConnection& connection, const std::string& root);

/// How to reach profile's server: port 0 (the protocol's own) when it uses the default port,
/// the password of the profile or of this session. Certificates and host keys nobody trusted
/// yet are asked about through the prompt. Over SFTP the passphrases of key files come from
/// this run's memory, vault (when the profile saves its password) or the user; and when
/// typedPassword is given and keys did not do, the password is asked for once and kept there:
/// the login's later uses (logging in again, a copy's own logins) take it from there.
RemoteLogin LoginOf(const PROFILE& profile, RunTrust& run, PasswordVault* vault = nullptr,
                    std::shared_ptr<std::string> typedPassword = nullptr);

/// Makes sure profile has a password for this session: the one it holds, the keyring's (vault,
/// when the profile saves its password) or one the user types. False when the user cancels.
/// SFTP asks nobody here: its login asks only when the keys did not do.
bool EnsurePassword(PROFILE& profile, PasswordVault* vault);

struct SameHostConnection {
    std::unique_ptr<CStatusSession> session;
    std::unique_ptr<RemoteConnection> connection;  ///< none when the login failed
};

/// A second session and connection to the host of the profile last chosen for region, for a
/// copy whose two ends are on that host, asking as the region's login would (run). Failures are
/// quiet: no connection comes back.
SameHostConnection OpenSameHostConnection(const AppSettings& settings, int region, RunTrust& run);
