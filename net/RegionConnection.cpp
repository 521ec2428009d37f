#include "net/RegionConnection.h"

#include "app/CMainFrame.h"
#include "app/CSkerryApp.h"
#include "net/CConnectDialog.h"
#include "net/CStatusSession.h"
#include "net/StatusLog.h"
#include "panes/CBrowserView.h"
#include "panes/WaitCursor.h"
#include "panes/DirectoryListing.h"
#include "platform/ftp/FtpFileFind.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"

#include <optional>

FtpLogin LoginOf(const PROFILE& profile)
{
    FtpLogin login;
    login.host = profile.host;
    login.port = profile.useDefaultPort != 0 ? 0 : profile.port;
    login.user = profile.user;
    login.password = profile.password;
    login.passive = profile.passive != 0;
    return login;
}

bool CheckRootDirectory(FtpConnection* connection, const std::string& directory)
{
    if (connection == nullptr)
        return false;
    DirectoryListing listing;  // read as the tree reads it, which leaves the server at "/"
    return ReadDirectory(connection, directory, listing) && (!listing.files.empty() || !listing.directories.empty());
}

std::string AbsoluteRoot(FtpConnection& connection, std::string root)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.empty() || root[0] == '/')
        return root == "/" ? std::string() : root;
    // Relative: below the directory the server logs the user into.
    const std::string home = connection.CurrentDirectory().value_or("/");
    return (home.empty() || home == "/" ? std::string() : (home.back() == '/' ? home.substr(0, home.size() - 1) : home)) + "/" + root;
}

bool ConnectRegion(CSkerryApp& app)
{
    AppSettings& settings = app.settings;
    const std::array<std::string, 2> remembered = settings.profileName;

    CConnectDialog dialog(settings, app.frame());
    dialog.regionChoice = settings.connectionType == LocalRemote ? 1 : app.currentRegion;
    if (dialog.DoModal() != QDialog::Accepted || (dialog.regionChoice != 0 && dialog.regionChoice != 1))
        return false;
    const int r = dialog.regionChoice;
    app.currentRegion = r;

    // The old connection does not depend on the session it was opened through.
    app.sessions[static_cast<std::size_t>(r)] = std::make_unique<CStatusSession>(CStatusSession::kRegionContext + r);
    CStatusSession& session = *app.sessions[static_cast<std::size_t>(r)];
    session.EnableStatusCallback();

    auto& connection = app.connections[static_cast<std::size_t>(r)];
    if (connection) {
        if (Prompt().Show(kCloseConnection, PromptButtons::OkCancel, PromptIcon::Exclamation) == PromptAnswer::Cancel)
            return true;
        // Until a new connection is up the region shows an empty remote root, so that nothing
        // reaches for the closed one.
        CBrowserView* tree = app.frame()->Tree(r);
        tree->setTitle(kRemoteHost);
        tree->BuildRoot(nullptr);
        connection->Close();
        connection.reset();
    }

    app.frame()->repaint();
    std::optional<WaitCursor> wait(std::in_place);
    if (dialog.selectedProfile != remembered[static_cast<std::size_t>(r)]) {
        settings.MarkSettingsModified();
        settings.SaveValues();
    }
    const PROFILE* profile = settings.profiles.Lookup(dialog.selectedProfile);
    if (profile == nullptr)
        return false;
    try {
        std::unique_ptr<FtpConnection> opened = session.GetFtpConnection(LoginOf(*profile));
        const std::string root = AbsoluteRoot(*opened, profile->rootDir);
        const bool rootListed = CheckRootDirectory(opened.get(), root);
        connection = std::move(opened);
        settings.rootDir[static_cast<std::size_t>(r)] = root;
        wait.reset();
        if (!rootListed)
            MessageBox(kRootMissing);
        return true;
    } catch (const FtpError& e) {
        wait.reset();
        const std::string text = e.what();
        MessageBox(text.empty() ? std::string(kConnectFailed) : text.substr(0, 1023));
        connection.reset();
        return false;
    }
}

void ShowRemoteRegion(CSkerryApp& app, int region)
{
    CBrowserView* tree = app.frame()->Tree(region);
    tree->setTitle(kRemoteHost);
    tree->setRemoteRoot(app.settings.rootDir[static_cast<std::size_t>(region)]);
    tree->setReconnect([&app, region] { return ReconnectRegion(app, region); });
    tree->BuildRoot(app.connections[static_cast<std::size_t>(region)].get());
}

FtpConnection* ReconnectRegion(CSkerryApp& app, int region)
{
    const auto r = static_cast<std::size_t>(region);
    const PROFILE* profile = app.settings.profiles.Lookup(app.settings.profileName[r]);
    auto& session = app.sessions[r];
    const std::string host = profile != nullptr ? profile->host : std::string("the server");
    StatusLog::Instance().AppendLine(QString::fromStdString("The connection to " + host + " was lost; connecting again."));
    try {
        if (profile == nullptr || !session)
            throw FtpError("The profile \"" + app.settings.profileName[r] + "\" of this region no longer exists.");
        std::unique_ptr<FtpConnection> opened = session->GetFtpConnection(LoginOf(*profile));
        // The tree keeps its items and root; only the connection under them is new.
        app.connections[r] = std::move(opened);
        StatusLog::Instance().AppendLine(QString::fromStdString("Connected to " + host + " again."));
        return app.connections[r].get();
    } catch (const FtpError& e) {
        StatusLog::Instance().AppendLine(QString::fromStdString("Connecting to " + host + " again failed: " + e.what()));
        MessageBox("The connection to " + host + " was lost, and connecting again failed:\n" + e.what());
        return app.connections[r] ? app.connections[r].get() : nullptr;  // still the closed one: tried again next time
    }
}

SameHostConnection OpenSameHostConnection(const AppSettings& settings, int region)
{
    SameHostConnection result;
    result.session = std::make_unique<CStatusSession>(CStatusSession::kSameHostContext);
    result.session->EnableStatusCallback();
    const PROFILE* profile = settings.profiles.Lookup(settings.profileName[static_cast<std::size_t>(region)]);
    if (profile == nullptr)
        return result;
    try {
        result.connection = result.session->GetFtpConnection(LoginOf(*profile));
    } catch (const FtpError&) {
        // The copy reports each of its files as failed.
    }
    return result;
}
