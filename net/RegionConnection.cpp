/*
 * Connects one of the two regions to a server, either from a saved profile or from a typed
 * address, and shows the result in that region's tree. The shared state is the context's links:
 * per region a status session, the connection, the login directory and the root listing, plus the
 * run's trust memory. OpenRegion fills these, ShowRemoteRegion then consumes the listing and login
 * directory to build the tree, and the tree calls ReconnectRegion when its connection is lost.
 * LoginOf wires every login question to the dialogs: certificates, host keys, passwords and key
 * passphrases.
 */
#include "net/RegionConnection.h"

#include "net/CConnectDialog.h"
#include "platform/remote/RemotePath.h"
#include "net/CertificateDialog.h"
#include "net/HostKeyDialog.h"
#include "net/PasswordDialog.h"
#include "net/CStatusSession.h"
#include "core/address/Location.h"
#include "net/StatusLog.h"
#include "panes/CBrowserView.h"
#include "panes/WaitCursor.h"
#include "core/listing/DirectoryListing.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"
#include "core/settings/AppSettings.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

SecretAsk AskForPassphrases(RunTrust& run, PasswordVault* vault)
{
    // The set lives in the closure, so it spans one login: each LoginOf call starts with none
    // asked.
    auto asked = std::make_shared<std::set<std::string>>();  // files asked about in this login
    return [&run, vault, asked](const std::string& file) -> std::optional<std::string> {
        // The first time a remembered one; asked again, the one remembered was wrong.
        if (asked->insert(file).second) {
            if (const auto known = run.passphrases.find(file); known != run.passphrases.end())
                return known->second;
            if (vault != nullptr)
                if (std::optional<std::string> saved = vault->LoadPassphrase(file))
                    return saved;
        }
        PasswordDialog dialog(QStringLiteral("Passphrase"),
                              QStringLiteral("&Passphrase of the key %1:").arg(QString::fromStdString(file).toHtmlEscaped()));
        if (Prompt().RunDialog(dialog) != QDialog::Accepted)
            return std::nullopt;
        // A typed passphrase replaces the run's remembered one and, when a vault is given, the
        // saved one, so the next login offers it first.
        const std::string passphrase = dialog.password();
        run.passphrases[file] = passphrase;
        if (vault != nullptr)
            vault->StorePassphrase(file, passphrase);
        return passphrase;
    };
}

} // namespace

RemoteLogin LoginOf(const PROFILE& profile, RunTrust& run, PasswordVault* vault, std::shared_ptr<std::string> typedPassword)
{
    RemoteLogin login;
    login.protocol = profile.protocol();
    login.host = profile.host;
    login.port = profile.useDefaultPort != 0 ? 0 : profile.port;
    login.user = profile.user;
    // A saved password wins over one given for this session only.
    login.password = profile.password.empty() ? profile.sessionPassword : profile.password;
    login.passive = profile.passive != 0;
    login.security = profile.security();
    login.checkCertificate = AskAboutCertificates(run);
    login.checkHostKey = AskAboutHostKeys(run);
    // The vault serves and stores passphrases only for a profile that saves its password.
    login.askPassphrase = AskForPassphrases(run, profile.savePassword != 0 ? vault : nullptr);
    // Without typedPassword the login gets no password question. With it, the dialog is shown at
    // most once per shared string: the typed password is kept there for later questions, and
    // callers copy it into the profile's session password.
    if (typedPassword != nullptr) {
        login.askPassword = [typedPassword, user = profile.user, host = profile.host](const std::string&) -> std::optional<std::string> {
            if (!typedPassword->empty())
                return *typedPassword;
            PasswordDialog dialog(user, host);
            if (Prompt().RunDialog(dialog) != QDialog::Accepted)
                return std::nullopt;
            *typedPassword = dialog.password();
            return *typedPassword;
        };
    }
    return login;
}

bool EnsurePassword(PROFILE& profile, PasswordVault* vault)
{
    // Returns true without asking when a password is already known or the profile is anonymous; it
    // returns false only when the user cancels the dialog.
    if (!profile.password.empty() || !profile.sessionPassword.empty() || profile.anonymous != 0)
        return true;
    if (profile.savePassword != 0 && vault != nullptr) {
        if (std::optional<std::string> saved = vault->Load(profile.name); saved && !saved->empty()) {
            profile.sessionPassword = *saved;
            return true;
        }
    }
    // An SFTP login without a password goes ahead unasked; any password it needs can come from the
    // login's own askPassword question.
    if (profile.protocol() == RemoteProtocol::Sftp)
        return true;
    PasswordDialog dialog(profile.user, profile.host);
    if (Prompt().RunDialog(dialog) != QDialog::Accepted)
        return false;
    profile.sessionPassword = dialog.password();
    return true;
}

std::optional<DirectoryListing> ReadRootDirectory(RemoteConnection* connection, const std::string& directory)
{
    DirectoryListing listing;  // read as the tree reads it
    // Returns nothing for a missing connection or a failed read; an empty listing still counts as
    // read.
    if (connection == nullptr || !ReadDirectory(connection, directory, listing))
        return std::nullopt;
    return listing;
}

std::string AbsoluteRoot(RemoteConnection& connection, const std::string& root)
{
    // The tree writes the server's root as "" and every other path from the root.
    const auto treePath = [](const RemotePath& path) { return path.IsRoot() ? std::string() : path.str(); };
    // An empty or absolute root is normalized as it stands. A relative root such as "pub" with a
    // login directory of "/home/u" becomes that directory's child "pub"; when the server reports
    // no current directory, it goes below "/".
    if (root.empty() || root[0] == '/')
        return treePath(RemotePath(root));
    // Relative: below the directory the server logs the user into.
    return treePath(RemotePath(connection.CurrentDirectory().value_or("/")).Child(RemotePath(root).str()));
}

bool ConnectRegion(const RegionContext& context, int& region)
{
    AppSettings& settings = context.settings;
    // Copied before the dialog runs, so that the names can be restored when the region is kept.
    const std::array<std::string, 2> remembered = settings.profileName;

    CConnectDialog dialog(settings, context.window);
    dialog.regionChoice = settings.connectionType == LocalRemote ? 1 : region;
    // Cancel, or a region other than 0 or 1, returns false before region or any connection is
    // touched.
    if (dialog.DoModal() != QDialog::Accepted || (dialog.regionChoice != 0 && dialog.regionChoice != 1))
        return false;
    const int r = dialog.regionChoice;
    const auto at = static_cast<std::size_t>(r);
    region = r;
    PROFILE* profile = settings.profiles.Lookup(dialog.selectedProfile);
    // A profile name the dialog returns but the profiles do not hold counts as a failed open.
    const RegionOpened opened = profile == nullptr ? RegionOpened::Failed : OpenRegion(context, r, *profile, false);
    if (opened == RegionOpened::Kept) {
        // The region stays with the profile it is connected by: its label, its remembered
        // places and a reconnection after a lost connection.
        settings.profileName = remembered;
        return false;
    }
    // Settings are saved only when the region's profile choice changed, and that includes a failed
    // open.
    if (dialog.selectedProfile != remembered[at]) {
        settings.MarkSettingsModified();
        settings.SaveValues();
    }
    return opened == RegionOpened::Connected;
}

bool ConnectAddress(const RegionContext& context, int region, const Location& address, std::string& start)
{
    PROFILE profile;
    profile.host = address.host;
    const bool sftp = address.protocol == RemoteProtocol::Sftp;
    // An address without a port gets 22 for SFTP or 21 for FTP and is marked as using the default
    // port.
    profile.port = address.port != 0 ? address.port : (sftp ? 22 : 21);
    profile.useDefaultPort = address.port == 0 ? 1 : 0;
    profile.passive = 1;
    profile.setSecurity(address.security);
    profile.setProtocol(address.protocol);
    profile.user = address.user;
    if (address.namesPassword) {
        profile.sessionPassword = address.password;
    } else if (!sftp && (address.user == "anonymous" || address.user == "ftp")) {
        profile.anonymous = 1;
        profile.password = context.settings.email.empty() ? address.password : context.settings.email;
    }  // else the password is asked for when connecting
    auto& kept = context.settings.addressProfile[static_cast<std::size_t>(region)];
    const std::optional<PROFILE> before = kept;
    // The profile is kept in the region's address slot before opening, so a password typed during
    // the login lands in the kept copy; a Kept result puts back the previous one.
    kept = profile;
    std::string home;
    const RegionOpened opened = OpenRegion(context, region, *kept, true, address.path == "/" ? &home : nullptr);
    if (opened == RegionOpened::Kept)
        kept = before;
    if (opened != RegionOpened::Connected)
        return false;
    // An address path of "/" opens the login directory instead, falling back to "/" when the
    // server reported none.
    start = address.path == "/" ? (home.empty() ? "/" : home) : address.path;
    return true;
}

RegionOpened OpenRegion(const RegionContext& context, int region, PROFILE& profile, bool fromAddress, std::string* loginDirectory)
{
    AppSettings& settings = context.settings;
    const auto at = static_cast<std::size_t>(region);
    auto& connection = context.links.connections[at];
    // Asked before anything changes: Cancel keeps the region as it is.
    if (connection && Prompt().Show(kCloseConnection, PromptButtons::OkCancel, PromptIcon::Exclamation) == PromptAnswer::Cancel)
        return RegionOpened::Kept;
    // A profile open clears the region's address profile; an address open has just set it.
    if (!fromAddress)
        settings.addressProfile[at].reset();

    // The old connection does not depend on the session it was opened through.
    context.links.sessions[at] = std::make_unique<CStatusSession>(CStatusSession::kRegionContext + region);
    CStatusSession& session = *context.links.sessions[at];
    session.EnableStatusCallback();

    if (connection) {
        // Until a new connection is up the region shows an empty remote root, so that nothing
        // reaches for the closed one.
        CBrowserView* tree = context.trees[at];
        tree->setTitle(kRemoteHost);
        tree->setProfileName(std::string());  // the emptied tree is no place of the old profile's
        tree->BuildRoot(nullptr);
        connection->Close();
        connection.reset();
    }

    if (context.window != nullptr)
        context.window->repaint();
    // From here a cancelled password or a failed login leaves the region disconnected, since the
    // old connection is already closed.
    if (!EnsurePassword(profile, settings.vault))
        return RegionOpened::Failed;
    // The wait cursor is optional so that it can be dropped before any message box.
    std::optional<WaitCursor> wait(std::in_place);
    try {
        const auto typed = std::make_shared<std::string>();
        std::unique_ptr<RemoteConnection> opened = session.Open(LoginOf(profile, context.links.trust, settings.vault, typed));
        // A password typed during the login is kept for the session, so a reconnect does not ask
        // again.
        if (!typed->empty())
            profile.sessionPassword = *typed;
        // Before a listing moves it.
        context.links.loginDirectories[at] = opened->CurrentDirectory().value_or("/");
        if (loginDirectory != nullptr)
            *loginDirectory = context.links.loginDirectories[at];
        const std::string root = AbsoluteRoot(*opened, profile.rootDir);
        std::optional<DirectoryListing> listing = ReadRootDirectory(opened.get(), root);
        // An empty root listing counts the same as an unreadable one for the warning below, and
        // only profile opens show that warning.
        const bool rootListed = listing && (!listing->files.empty() || !listing->directories.empty());
        // The new connection replaces the region's only after the login directory and root have
        // been read; the status bar then reports its encryption.
        connection = std::move(opened);
        StatusLog::Instance().ShowInStatusBar(QString::fromStdString(
            "Connected to " + profile.host +
            (connection->encryption().empty() ? ": not encrypted" : ": encrypted (" + connection->encryption() + ")")));
        settings.rootDir[at] = root;
        context.links.rootListings[at] = std::move(listing);
        wait.reset();
        if (!rootListed && !fromAddress)
            MessageBox(kRootMissing);
        return RegionOpened::Connected;
    } catch (const RemoteError& e) {
        wait.reset();
        const std::string text = e.what();
        // A refused login forgets the session password so that EnsurePassword asks again next
        // time. The message is cut to 1023 characters, with a stock text when the error gives
        // none.
        if (e.replyCode() == kLoginRefused)
            profile.sessionPassword.clear();  // asked again next time
        MessageBox(text.empty() ? std::string(kConnectFailed) : text.substr(0, 1023));
        connection.reset();
        return RegionOpened::Failed;
    }
}

void ShowRemoteRegion(const RegionContext& context, int region)
{
    const auto at = static_cast<std::size_t>(region);
    CBrowserView* tree = context.trees[at];
    tree->setTitle(kRemoteHost);
    tree->setRemoteRoot(context.settings.rootDir[at]);
    // The reconnect closure holds its own copy of the context, so the tree can call it after this
    // returns.
    tree->setReconnect([context, region] { return ReconnectRegion(context, region); });
    // The root listing is used once: it is moved out and reset so that a later showing does not
    // reuse it.
    std::optional<DirectoryListing> listing = std::move(context.links.rootListings[at]);
    context.links.rootListings[at].reset();
    // A region opened from an address has no profile: nothing of it is remembered.
    const std::string profile = context.settings.addressProfile[at] ? std::string() : context.settings.profileName[at];
    // Read before the new tree's first selection (its root), which is no choice of the user's
    // and is remembered as the place until the path below is opened.
    const std::string last = profile.empty() ? std::string() : context.settings.LastDirectory(profile);
    tree->setProfileName(profile);
    tree->BuildRoot(context.links.connections[at].get(), listing ? &*listing : nullptr);
    if (tree->connection() == nullptr)
        return;
    // Where the user was last with this profile, else its initial directory, else where the
    // server logged the user in; as deep as still exists.
    const PROFILE* chosen = context.settings.RegionProfile(region);
    // The login directory is used only for a profile with no initial directory. Address regions
    // and profiles that have an initial directory fall back to the tree's selected path, its root.
    const bool noInitialDirectory = chosen != nullptr && chosen->rootDir.empty() && !context.settings.addressProfile[at];
    const std::string& home = context.links.loginDirectories[at];
    tree->OpenPath(!last.empty() ? last : noInitialDirectory && !home.empty() ? home : tree->SelectedPath(), true);
}

RemoteConnection* ReconnectRegion(const RegionContext& context, int region)
{
    const auto r = static_cast<std::size_t>(region);
    PROFILE* profile = context.settings.RegionProfile(region);
    auto& session = context.links.sessions[r];
    auto& connection = context.links.connections[r];
    const std::string host = profile != nullptr ? profile->host : std::string("the server");
    const std::uint32_t logged = CStatusSession::kRegionContext + static_cast<std::uint32_t>(region);
    StatusLog::Instance().AppendLine(QString::fromStdString("The connection to " + host + " was lost; connecting again."), LogKind::Event,
                                     logged);
    try {
        // Every failure is thrown as RemoteError so that the handler below logs it and shows it.
        if (profile == nullptr || !session)
            throw RemoteError("The profile \"" + context.settings.profileName[r] + "\" of this region no longer exists.");
        if (!EnsurePassword(*profile, context.settings.vault))
            throw RemoteError("No password was given.");
        const auto typed = std::make_shared<std::string>();
        // The region's existing session is reused, so its notifications carry the same context
        // value as the lines logged here.
        std::unique_ptr<RemoteConnection> opened = session->Open(LoginOf(*profile, context.links.trust, context.settings.vault, typed));
        if (!typed->empty())
            profile->sessionPassword = *typed;
        // The tree keeps its items and root; only the connection under them is new.
        connection = std::move(opened);
        StatusLog::Instance().AppendLine(QString::fromStdString("Connected to " + host + " again."), LogKind::Event, logged);
        return connection.get();
    } catch (const RemoteError& e) {
        StatusLog::Instance().AppendLine(QString::fromStdString("Connecting to " + host + " again failed: " + e.what()), LogKind::Error,
                                         logged);
        MessageBox("The connection to " + host + " was lost, and connecting again failed:\n" + e.what());
        return connection ? connection.get() : nullptr;  // still the closed one: tried again next time
    }
}

SameHostConnection OpenSameHostConnection(const AppSettings& settings, int region, RunTrust& run)
{
    SameHostConnection result;
    // The session is returned even when no connection opens, and its log lines carry the same-host
    // context.
    result.session = std::make_unique<CStatusSession>(CStatusSession::kSameHostContext);
    result.session->EnableStatusCallback();
    const PROFILE* profile = settings.RegionProfile(region);
    if (profile == nullptr)
        return result;
    try {
        // The login uses the region's profile with its stored or session password and the same run
        // trust, so certificates and host keys already accepted for the region are not asked about
        // again.
        result.connection = result.session->Open(LoginOf(*profile, run, settings.vault));
    } catch (const RemoteError&) {
        // The copy reports each of its files as failed.
    }
    return result;
}
