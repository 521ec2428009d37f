/*
 * Exercises connecting the program's regions to remote servers end to end: each test drives the
 * main window through its actions while a scripted prompt answers the dialogs that come up, then
 * checks the connections, sessions, trees, lists, settings, stored values and session log that
 * result. The Connecting fixture runs a real FTP server process over a temporary tree and saves
 * one profile for it before each test. Other tests stand up a ScriptedFtpServer whose handler
 * plays a server verb by verb, or a TLS or SSH server. Every dialog answer is planned on the
 * prompt before the action that raises it is triggered.
 */
#include "platform/store/ValueStore.h"
#include "net/CConnectDialog.h"
#include "net/CertificateDialog.h"
#include "net/HostKeyDialog.h"
#include "net/PasswordDialog.h"
#include "platform/fs/AtomicFile.h"
#include "net/CStatusSession.h"
#include "net/RegionConnection.h"
#include "app/WaitWatch.h"
#include "net/StatusLog.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"
#include "platform/ftp/FtpConnection.h"
#include "settings/ChoicePage.h"

#include "../support/FtpServerProcess.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/ScriptedSheet.h"
#include "../support/SshdProcess.h"
#include "../support/StartedApp.h"
#include "../support/TestCertificates.h"
#include "../support/TreeHelpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <atomic>
#include <map>
#include <thread>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace fs = std::filesystem;

namespace {

/// A server of fixed listings, one a directory, that logs the user in at cwd: PWD, CWD to
/// an absolute or relative path, and LIST.
ScriptedFtpServer::Handler DirectoryServer(std::map<std::string, std::string> listings, std::string cwd)
{
    // The lambda owns copies of the listings and the working directory and is mutable, so a
    // successful CWD changes the captured cwd that later PWD and LIST read; the state lives in the
    // handler, not in client.cwd.
    return [listings = std::move(listings), cwd = std::move(cwd)](ScriptedFtpServer::Client& client, const std::string& verb,
                                                                  const std::string& argument) mutable {
        if (verb == "PWD") {
            client.Reply("257 \"" + cwd + "\" is the current directory.");
        } else if (verb == "CWD") {
            // One trailing slash is dropped unless the argument is just "/": "pub/" becomes "pub",
            // while "/" stays "/".
            std::string path = argument.size() > 1 && argument.back() == '/' ? argument.substr(0, argument.size() - 1) : argument;
            // A relative path is joined onto the current directory, with "/" turned into an empty
            // prefix so no double slash appears: from "/" the argument "pub" gives "/pub", and
            // from "/home" the argument "ann" gives "/home/ann". An empty argument stays empty and
            // is refused below unless "" is a listed key.
            if (!path.empty() && path[0] != '/')
                path = (cwd == "/" ? "" : cwd) + "/" + path;
            // Only a path with a listing counts as a directory; any other path leaves cwd
            // unchanged and is answered with 550.
            const bool known = listings.count(path) != 0;
            if (known)
                cwd = path;
            client.Reply(known ? "250 OK." : "550 No such directory.");
        } else if (verb == "LIST") {
            client.Reply("150 Listing.");
            // listings.at throws std::out_of_range when the starting cwd has no listing, so
            // callers must pass a cwd that is one of the keys; after a CWD the cwd is always a
            // key.
            client.SendData(listings.at(cwd));
            client.Reply("226 Done.");
        } else {
            // Every other verb, login included, falls through to the standard handler, and its
            // return value is passed back unchanged.
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    };
}

/// The user picks profile name in the Connect dialog and presses Connect; region -1 keeps the
/// offered region. The offered region is recorded in offered.
void PlanConnect(ScriptedPrompt& prompt, const std::string& name, int region = -1, int* offered = nullptr)
{
    // name, region and offered are captured by value, so the plan outlives this call; the int that
    // offered points to must still exist when the dialog actually appears.
    prompt.PlanDialog([name, region, offered](ModalDialog& modal) {
        auto& dialog = dynamic_cast<CConnectDialog&>(modal);
        // The dialog is shown and then hidden around the simulated clicks rather than being run
        // modally, and its result is returned as the answer to the modal call.
        dialog.show();
        // regionChoice is read before any radio button is clicked, so it records the region the
        // dialog offered and not the one the test then picks.
        if (offered != nullptr)
            *offered = dialog.regionChoice;
        // 0 clicks the upper button and 1 the lower one; -1 and any other value leave the offered
        // region as it is.
        if (region == 0)
            dialog.upperButton()->click();
        else if (region == 1)
            dialog.lowerButton()->click();
        // The name must match a list entry exactly; when none does, the current entry is left as
        // it was and Connect is still pressed.
        const auto found = dialog.profileList()->findItems(QString::fromStdString(name), Qt::MatchExactly);
        if (!found.isEmpty())
            dialog.profileList()->setCurrentItem(found.first());
        dialog.OnConnect();
        dialog.hide();
        // The value returned is whatever OnConnect left as the dialog's result, which the caller
        // receives as the dialog's answer.
        return dialog.result();
    });
}

// Fixture holding a temporary remote tree served by a real FTP server process, plus helpers that
// save profiles and connect the lower region.
class Connecting : public Started {
protected:
    // The files are written before Started::SetUp, so the tree is complete when the application
    // first sees it. AddProfile reaches app->settings, so it comes after Started::SetUp.
    void SetUp() override
    {
        remote.File("pub/readme.txt", "read me");
        remote.File("pub/linux/kernel.tar", "k");
        remote.Dir("empty");
        remote.File("top.txt", "top");
        Started::SetUp();
        AddProfile("local server", "/", "secret");
    }

    /// A profile of the fixture's server, or of the server on port.
    void AddProfile(const std::string& name, const std::string& rootDir, const std::string& password,
                    std::uint16_t port = 0)
    {
        auto profile = std::make_unique<PROFILE>();
        profile->name = name;
        profile->host = "127.0.0.1";
        profile->user = FtpServerProcess::kUser;
        profile->password = password;
        // A saved password lets Connect log in without a password dialog; the test that wants that
        // dialog clears this flag afterwards.
        profile->savePassword = 1;
        // Port 0 selects the fixture's own server, so only tests with a second server pass a port.
        profile->port = port != 0 ? port : server.port();
        profile->passive = 1;
        // The root "/" is stored as an empty root directory; every other value is stored as given,
        // including a relative one such as "pub/".
        profile->rootDir = rootDir == "/" ? "" : rootDir;
        app->settings.profiles.SetAt(name, std::move(profile));
    }

    // Tree(1) is the lower region, which receives the remote host in the Local - Remote
    // arrangement.
    CBrowserView* Lower() const { return frame->Tree(1); }

    /// Connects the lower region, through a new profile name, to a scripted server on port.
    void ConnectScripted(const std::string& name, std::uint16_t port)
    {
        auto profile = std::make_unique<PROFILE>();
        profile->name = name;
        profile->host = "127.0.0.1";
        profile->user = "u";
        profile->password = "p";
        profile->port = port;
        profile->passive = 1;
        app->settings.profiles.SetAt(name, std::move(profile));
        // The dialog plan is queued before the action fires, so the Connect dialog that the action
        // opens is answered with this profile.
        PlanConnect(prompt, name);
        frame->action(Command::Connect)->trigger();
    }

    // remote is declared before server, so the server is built with a directory that already
    // exists and is destroyed before that directory is.
    TempTree remote;
    FtpServerProcess server{remote.path()};
};

} // namespace

TEST_F(Connecting, ConnectShowsTheHostInTheLowerRegion)
{
    EXPECT_TRUE(Enabled(Command::Connect));
    PlanConnect(prompt, "local server");
    frame->action(Command::Connect)->trigger();
    ASSERT_NE(app->links.connections[1], nullptr);
    EXPECT_NE(app->links.sessions[1], nullptr);
    EXPECT_EQ(app->currentRegion, 1);
    // The root label joins the profile name with its host in parentheses.
    EXPECT_EQ(Lower()->rootItem()->text(0), "local server (127.0.0.1)") << "the profile and its host";
    EXPECT_EQ(Lower()->SelectedItem(), Lower()->rootItem()) << "it opens at the profile's root";
    EXPECT_EQ(frame->windowTitle(), "local server \u2014 Local Machine \u2014 Tidewell");
    EXPECT_EQ(frame->PathBar(1)->text(), "/");
    EXPECT_EQ(Lower()->connection(), app->links.connections[1].get());
    EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"empty", "pub"}));
    EXPECT_EQ(app->settings.profileName[1], "local server");
    StoredValue remembered;
    // Region 1 is stored under "Profile Name2", one above the region index, and is read straight
    // from the store's file to show it reached disk.
    ASSERT_TRUE(ValueStore(app->settings.store->file()).QueryValue(app->settings.SettingsKey(), "Profile Name2", remembered))
        << "a new profile for the region is remembered on disk at once";
    // The stored value carries its terminating NUL: "local server" has 12 characters, plus the NUL
    // gives 13 bytes.
    EXPECT_EQ(remembered.data, std::string("local server\0", 13));
    EXPECT_FALSE(frame->messagePane()->text().isEmpty());
    // A good connection raises no message and no question.
    EXPECT_TRUE(prompt.shown().empty());

    // The remote tree reads lazily like the local one, and its commands work.
    DirItem* pub = ChildNamed(Lower()->rootItem(), "pub");
    Lower()->setCurrentItem(pub);
    // pub lists one row because only readme.txt is a file there; linux is a folder and stays in
    // the tree. Its size of 7 is the length of "read me".
    ASSERT_EQ(frame->List(1)->rows().rowCount(), 1);
    EXPECT_EQ(frame->List(1)->rows().EntryAt(0)->name, "readme.txt");
    EXPECT_EQ(frame->List(1)->rows().EntryAt(0)->size, 7u);
    frame->SetActiveView(Lower());
    EXPECT_TRUE(Enabled(Command::RefreshFolder));
    Lower()->setCurrentItem(Lower()->rootItem());
    EXPECT_TRUE(Enabled(Command::RefreshFolder)) << "a remote root can be refreshed";
    Lower()->setCurrentItem(pub);
    // A file added on disk after pub was read appears only after RefreshFolder, which takes the
    // list from 1 row to 2.
    remote.File("pub/added.txt", "a");
    frame->action(Command::RefreshFolder)->trigger();
    EXPECT_EQ(frame->List(1)->rows().rowCount(), 2);
    // Expanding every subfolder first asks for confirmation, which this answers Yes.
    prompt.Plan(PromptAnswer::Yes);
    frame->action(Command::ExpandAllSubDirs)->trigger();
    DirItem* linux = ChildNamed(ChildNamed(Lower()->rootItem(), "pub"), "linux");
    ASSERT_NE(linux, nullptr);
    // The expansion also read the deeper folder linux, whose one entry is kernel.tar.
    EXPECT_TRUE(linux->node()->listed);
    EXPECT_EQ(linux->node()->entries.size(), 1u);
    // RefreshAll rebuilds the tree from the server and must come back with the same two folders.
    frame->action(Command::RefreshAll)->trigger();
    EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"empty", "pub"}));
}

TEST_F(Connecting, TheInitialRootDirectoryIsCheckedAndShown)
{
    // Each case gives a profile root, whether the missing-root message is expected, and the root
    // label expected: the name, then the host with the root as it was normalised.
    struct Case {
        const char* rootDir;
        bool message;
        const char* label;
    };
    for (const Case& c : {Case{"/pub", false, "/pub (127.0.0.1/pub)"}, Case{"/empty", true, "/empty (127.0.0.1/empty)"},
                          Case{"/missing", true, "/missing (127.0.0.1/missing)"}, Case{"pub/", false, "pub/ (127.0.0.1/pub)"}}) {
        SCOPED_TRACE(c.rootDir);
        prompt.Clear();
        AddProfile(c.rootDir, c.rootDir, "secret");
        PlanConnect(prompt, c.rootDir);
        // From the second case on, a connection from the previous case is open, so Connect first
        // asks whether to close it and the prompt answers Ok; the first case has nothing to close.
        if (app->links.connections[1])
            prompt.Plan(PromptAnswer::Ok);  // "This will close current connection"
        frame->action(Command::Connect)->trigger();
        // Even a root reported as missing leaves the region connected.
        ASSERT_NE(app->links.connections[1], nullptr) << "the connection stays all the same";
        const bool told = !prompt.texts().empty() &&
                          prompt.texts().back() == "The initial remote root directory specified on the profile does not exist";
        EXPECT_EQ(told, c.message) << (prompt.texts().empty() ? "" : prompt.texts().back());
        EXPECT_EQ(Lower()->rootItem()->text(0), c.label);
        // A root that opens is listed from itself, so "/pub" and "pub/" both show pub's only
        // folder, linux.
        if (!c.message) {
            EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"linux"})) << "listed from the root itself";
        }
    }
    // Below "/pub" the paths carry the root directory.
    AddProfile("pub", "/pub", "secret");
    // The loop left a connection open, so the close question is answered here as well.
    prompt.Plan(PromptAnswer::Ok);
    PlanConnect(prompt, "pub");
    frame->action(Command::Connect)->trigger();
    // Items below a profile root carry that root in their paths: linux under "/pub" is
    // "/pub/linux".
    EXPECT_EQ(Lower()->ItemPath(ChildNamed(Lower()->rootItem(), "linux")), "/pub/linux");
    EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"linux"}));
}

TEST_F(Connecting, ARefusedLoginIsToldAndTheNextConnectWorks)
{
    AddProfile("wrong", "/", "not the password");
    PlanConnect(prompt, "wrong");
    frame->action(Command::Connect)->trigger();
    ASSERT_EQ(prompt.texts().size(), 1u);
    // The single message is the server's refusal, beginning with the 530 reply code.
    EXPECT_EQ(prompt.texts()[0].substr(0, 4), "530 ") << prompt.texts()[0];
    EXPECT_EQ(app->links.connections[1], nullptr);
    // The failed login leaves the new session in place but no connection, and the tree keeps its
    // default label.
    EXPECT_NE(app->links.sessions[1], nullptr) << "the new session stays";
    EXPECT_EQ(Lower()->rootItem()->text(0), "Remote Host");

    // No connection is open after the failure, so this Connect needs no close answer.
    PlanConnect(prompt, "local server");
    frame->action(Command::Connect)->trigger();
    EXPECT_NE(app->links.connections[1], nullptr);
}

TEST_F(Connecting, ReconnectingAsksBeforeClosingTheConnection)
{
    PlanConnect(prompt, "local server");
    frame->action(Command::Connect)->trigger();
    RemoteConnection* first = app->links.connections[1].get();
    ASSERT_NE(first, nullptr);

    PlanConnect(prompt, "local server");
    // Answering Cancel to the close question must keep the open connection untouched.
    prompt.Plan(PromptAnswer::Cancel);
    frame->action(Command::Connect)->trigger();
    EXPECT_EQ(prompt.texts().back(), "This will close current connection");
    // The close question offers exactly OK and Cancel.
    EXPECT_EQ(prompt.shown().back().buttons, PromptButtons::OkCancel);
    EXPECT_EQ(app->links.connections[1].get(), first) << "Cancel keeps it";
    EXPECT_TRUE(first->IsOpen()) << "and it outlives the session it was opened through";
    // After the cancel the root is listed again with the same two folders.
    EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"empty", "pub"})) << "listed again";

    // Cancel after choosing another profile: the region stays the first profile's in every way.
    AddProfile("other", "/pub", "other password");
    // The label is saved so it can be compared after cancelling a switch to a different profile.
    const QString label = Lower()->rootItem()->text(0);
    PlanConnect(prompt, "other");
    prompt.Plan(PromptAnswer::Cancel);
    frame->action(Command::Connect)->trigger();
    EXPECT_EQ(app->links.connections[1].get(), first);
    // The remembered profile name and RegionProfile, which a reconnection would use, both stay
    // with the first profile.
    EXPECT_EQ(app->settings.profileName[1], "local server");
    ASSERT_NE(app->settings.RegionProfile(1), nullptr);
    EXPECT_EQ(app->settings.RegionProfile(1)->name, "local server") << "what a reconnection would use";
    EXPECT_EQ(Lower()->rootItem()->text(0), label);

    // OK closes it; when the new login then fails the region holds nothing of the old one.
    AddProfile("wrong", "/", "not the password");
    PlanConnect(prompt, "wrong");
    // Ok closes the first connection before the wrong login is tried, so the failure leaves
    // nothing of the old connection: no connection, an empty default tree and an empty list.
    prompt.Plan(PromptAnswer::Ok);
    frame->action(Command::Connect)->trigger();
    EXPECT_EQ(app->links.connections[1], nullptr);
    EXPECT_EQ(Lower()->connection(), nullptr);
    EXPECT_EQ(Lower()->rootItem()->text(0), "Remote Host");
    EXPECT_EQ(Lower()->rootItem()->childCount(), 0);
    EXPECT_EQ(frame->List(1)->rows().rowCount(), 0);
}

TEST_F(Connecting, ASecondConnectionToTheSameHost)
{
    // OpenSameHostConnection looks the profile up through the region's remembered profile name, so
    // the name is set first.
    app->settings.profileName[1] = "local server";
    SameHostConnection extra = OpenSameHostConnection(app->settings, 1, app->links.trust);
    ASSERT_NE(extra.session, nullptr);
    EXPECT_EQ(extra.session->context(), 13u);
    ASSERT_NE(extra.connection, nullptr);
    // The extra connection is live: it can change directory on the server independently.
    EXPECT_TRUE(extra.connection->SetCurrentDirectory("/pub"));

    // A region whose profile name matches no profile still gets a session but no connection, and
    // shows no message.
    app->settings.profileName[0] = "nobody";
    SameHostConnection none = OpenSameHostConnection(app->settings, 0, app->links.trust);
    EXPECT_NE(none.session, nullptr);
    EXPECT_EQ(none.connection, nullptr);
    EXPECT_TRUE(prompt.shown().empty()) << "quiet";
}

TEST_F(Connecting, RemoteRemoteAsksForBothRegionsAtStart)
{
    // The arrangement is changed and marked modified so Exit writes it, and the restart reads it
    // back.
    app->settings.connectionType = RemoteRemote;
    app->settings.MarkSettingsModified();
    app->settings.profilesDirty = true;
    Exit();

    // The first dialog is cancelled; the second still opens, offering the lower region.
    int firstOffered = -1;
    int secondOffered = -1;
    // The first Connect dialog is cancelled by answering 0, after recording the region it offered.
    prompt.PlanDialog([&firstOffered](ModalDialog& modal) {
        firstOffered = dynamic_cast<CConnectDialog&>(modal).regionChoice;
        return 0;
    });
    PlanConnect(prompt, "local server", -1, &secondOffered);
    Start(false);
    // The dialogs come one per region: the first offers the upper region, and the second, despite
    // the cancel, offers the lower one.
    EXPECT_EQ(firstOffered, 0);
    EXPECT_EQ(secondOffered, 1);
    EXPECT_EQ(app->links.connections[0], nullptr);
    ASSERT_NE(app->links.connections[1], nullptr);
    // The cancelled upper region keeps its default tree while the lower one is connected.
    EXPECT_EQ(frame->Tree(0)->rootItem()->text(0), "Remote Host") << "the upper region is left as it was";
    EXPECT_EQ(frame->Tree(1)->rootItem()->text(0), "local server (127.0.0.1)");
}

TEST_F(Connecting, AnAddressOnTheCommandLineOpensTheRemoteRegionThereAndKeepsNothing)
{
    const std::string settingsKey = app->settings.SettingsKey();
    // The key under which profile places would be remembered, read later to check that none was
    // written.
    const std::string profilePlaces = app->settings.keyPath.BuildSoftwarePath("Places", "Profiles");
    // Marking the profiles dirty makes Exit write profile.orv, giving the baseline the restarts
    // below are compared against.
    app->settings.profilesDirty = true;
    Exit();
    std::string profilesBefore;
    ASSERT_EQ(ReadWholeFile(home.path("profile.orv"), profilesBefore), 0);
    const std::string server = "127.0.0.1:" + std::to_string(this->server.port());
    // Builds user:password@host:port for addresses that carry their login.
    const std::string login = std::string(FtpServerProcess::kUser) + ":" + FtpServerProcess::kPassword + "@" + server;

    // Each case gives the arrangement stored before the start, the address passed on the command
    // line, the region expected to connect (or -1), the path it opens, the one message expected,
    // and whether a password is asked for.
    struct Case {
        int connectionType;
        std::string address;
        int region;             // the region connected; -1 none
        std::string selected;   // the path it opens
        std::string message;    // told instead
        bool asksPassword = false;
    };
    const Case cases[] = {
        {LocalRemote, "ftp://" + login + "/pub/linux", 1, "/pub/linux", ""},
        {RemoteRemote, "ftp://" + login + "/pub", 0, "/pub", ""},
        {LocalRemote, "ftp://" + std::string(FtpServerProcess::kUser) + "@" + server, 1, "/", "", true},
        {LocalRemote, "ftp://" + login + "/nothing", 1, "/",
         "The directory /nothing could not be opened:\n/nothing does not exist."},
        {LocalRemote, "ftp://127.0.0.1:0/", -1, "", "The port in ftp://127.0.0.1:0/ is not a number from 1 to 65535."},
        {LocalRemote, "scp://host/", -1, "",
         "The address scp://host/ cannot be opened: Tidewell opens ftp://, ftpes://, ftps:// and sftp:// addresses."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        prompt.Clear();
        std::string asked;
        if (c.asksPassword) {
            // The password dialog's label is recorded and the right password typed, answering 1 to
            // accept.
            prompt.PlanDialog([&asked](ModalDialog& modal) {
                auto& dialog = dynamic_cast<PasswordDialog&>(modal);
                asked = dialog.findChild<QLabel*>()->text().toStdString();
                dialog.passwordBox()->setText(FtpServerProcess::kPassword);
                return 1;
            });
        }
        {
            // The arrangement is written as a four-byte DWORD: the type number in the first byte
            // and three zero bytes, which holds for type numbers below 256. The block closes and
            // flushes the store before Start reads it.
            ValueStore values(home.path("values.txt"));
            values.SetValue(settingsKey, StoredValue{"Connection Type", RegDword, std::string(1, static_cast<char>(c.connectionType)) +
                                                                                      std::string(3, '\0')});
            values.Flush();
        }
        // The address is passed as the only command-line argument to a fresh start.
        Start(false, {QString::fromStdString(c.address)});
        EXPECT_EQ(app->splashEnabled, false) << "no splash before an address";
        EXPECT_EQ(prompt.texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(asked, c.asksPassword ? "&Password for tester at 127.0.0.1:" : "");
        // Exactly the case's region must be connected; with -1 neither region is.
        for (int region : {0, 1}) {
            const bool connected = region == c.region;
            ASSERT_EQ(app->links.connections[static_cast<std::size_t>(region)] != nullptr, connected) << region;
            if (!connected)
                continue;
            CBrowserView* tree = frame->Tree(region);
            // With no profile, the root is labelled by the host alone.
            EXPECT_EQ(tree->rootItem()->text(0), "127.0.0.1") << "no profile to name";
            EXPECT_EQ(tree->SelectedPath(), c.selected);
            EXPECT_TRUE(frame->windowTitle().startsWith("127.0.0.1 \u2014 ")) << frame->windowTitle().toStdString();
            // The connection comes back with the address's login after it was lost.
            app->links.connections[static_cast<std::size_t>(region)]->Close();
            tree->setCurrentItem(ChildNamed(tree->rootItem(), "empty"));
            EXPECT_TRUE(tree->connection()->IsOpen());
            EXPECT_EQ(frame->List(region)->rows().rowCount(), 0);
        }
        // Each case exits so the profile file and the stored places can be compared with the
        // baseline.
        Exit();
        std::string profilesAfter;
        ASSERT_EQ(ReadWholeFile(home.path("profile.orv"), profilesAfter), 0);
        EXPECT_EQ(profilesAfter, profilesBefore) << "no profile is made for an address";
        StoredValue place;
        // Enumerating index 0 under the places key returns RegNoMoreItems, meaning no value was
        // stored there.
        EXPECT_EQ(ValueStore(home.path("values.txt")).EnumValue(profilePlaces, 0, 4096, 4096, place), RegNoMoreItems)
            << "no place is remembered for a server without a profile";
    }
    // Every case ended with Exit, so the application is started again before the test ends.
    Start();
}

TEST_F(Connecting, ALostConnectionIsToldAndOpenedAgainByTheNextAction)
{
    // A server that goes away (closing the connection, refusing logins) and comes back.
    std::atomic<bool> down{false};
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        // While down, a reconnection's AUTH gets 421 and the handler returns false; every other
        // verb returns false without a reply. The later messages quote these: a read fails with
        // "The server closed the connection", and a reconnection with the 421 reply.
        if (down && verb == "AUTH") {
            client.Reply("421 Service not available.");
            return false;
        }
        if (down)
            return false;
        if (verb == "LIST") {
            // Listings are keyed by the client's recorded directory; an unknown directory gets an
            // empty listing.
            static const std::map<std::string, std::string> listings = {
                {"/", "drwxr-xr-x 2 a b 4096 Mar 07 14:05 a\r\ndrwxr-xr-x 2 a b 4096 Mar 07 14:05 b\r\n"},
                {"/a", "-rw-r--r-- 1 a b 5 Mar 07 14:05 in-a.txt\r\n"},
                {"/b", "-rw-r--r-- 1 a b 5 Mar 07 14:05 in-b.txt\r\n"}};
            client.Reply("150 Listing.");
            client.SendData(listings.count(client.cwd) ? listings.at(client.cwd) : "");
            client.Reply("226 Done.");
            return true;
        }
        if (verb == "CWD")
            client.cwd = argument.size() > 1 && argument.back() == '/' ? argument.substr(0, argument.size() - 1) : argument;
        return ScriptedFtpServer::Standard(client, verb, argument);
    });
    ConnectScripted("flaky", server.port());
    ASSERT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"a", "b"}));
    const std::vector<std::string> sent = server.commands();
    // Exactly one LIST is sent: the root read while connecting is the listing the tree shows, not
    // read a second time.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("LIST", 0) == 0; }), 1)
        << "the root checked on connecting is the root the tree shows";
    DirItem* a = ChildNamed(Lower()->rootItem(), "a");
    DirItem* b = ChildNamed(Lower()->rootItem(), "b");

    // The server goes away: the folder's reason is told once, and the tree keeps its items.
    down = true;
    Lower()->setCurrentItem(a);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"The directory /a could not be read:\nThe server closed the connection."}));
    EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(a->node()->listed) << "read again next time";

    // The next action connects again, and says why it cannot.
    prompt.Clear();
    // The next action tries to connect again, and its failure message carries the server's 421
    // reply.
    Lower()->setCurrentItem(b);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"The connection to 127.0.0.1 was lost, and connecting again failed:\n"
                                                        "421 Service not available."}));
    EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"a", "b"}));

    // Back: the next action connects again without a word, and the folder is read.
    prompt.Clear();
    // With the server back, the next action reconnects silently, reads the folder, and logs both
    // the loss and the reconnection.
    down = false;
    Lower()->setCurrentItem(a);
    EXPECT_TRUE(prompt.texts().empty()) << prompt.texts().front();
    ASSERT_EQ(frame->List(1)->rows().rowCount(), 1);
    EXPECT_EQ(frame->List(1)->rows().EntryAt(0)->name, "in-a.txt");
    EXPECT_EQ(Lower()->connection(), app->links.connections[1].get());
    EXPECT_TRUE(Lower()->connection()->IsOpen());
    const QString log = StatusLog::Instance().text();
    EXPECT_TRUE(log.contains("The connection to 127.0.0.1 was lost; connecting again.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Connected to 127.0.0.1 again."));
}

TEST_F(Connecting, ALongWaitLocksTheWindowAndItsCancelStopsTheWaitAtOnce)
{
    // A server that says nothing about one directory until the test is over.
    std::atomic<bool> over{false};
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "CWD") {
            client.cwd = argument.size() > 1 && argument.back() == '/' ? argument.substr(0, argument.size() - 1) : argument;
            client.Reply("250 OK.");
        } else if (verb == "LIST" && client.cwd == "/slow") {
            while (!over)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        } else if (verb == "LIST") {
            client.Reply("150 Listing.");
            client.SendData("drwxr-xr-x 2 a b 4096 Mar 07 14:05 slow\r\n");
            client.Reply("226 Done.");
        } else {
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    });
    ConnectScripted("slow", server.port());
    DirItem* slow = ChildNamed(Lower()->rootItem(), "slow");
    ASSERT_NE(slow, nullptr);

    // The user waits a while, then presses the dialog's Cancel.
    bool shownLocked = false;
    std::chrono::steady_clock::time_point cancelled;
    QTimer watch;
    // Every 20 ms the timer looks for a visible wait dialog. When one is up, it records whether
    // the window is busy with its central widget disabled, notes the time, stops itself and emits
    // canceled as the Cancel button would.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QProgressDialog* dialog = app->waits()->dialog(); dialog != nullptr && dialog->isVisible()) {
            shownLocked = frame->busy() && !frame->centralWidget()->isEnabled();
            cancelled = std::chrono::steady_clock::now();
            watch.stop();
            emit dialog->canceled();  // as its Cancel button does
        }
    });
    watch.start(20);
    // Events are processed once so that anything left from connecting is over before the timed
    // wait begins.
    QCoreApplication::processEvents();  // back in the event loop, as between two user actions: connecting's waits are over
    const auto start = std::chrono::steady_clock::now();
    // This call blocks on the silent LIST; the timer can only fire during it if the wait keeps
    // processing events, and the checks below rely on that.
    Lower()->setCurrentItem(slow);
    const auto end = std::chrono::steady_clock::now();
    over = true;
    EXPECT_TRUE(shownLocked) << "the dialog came, and the window took no input meanwhile";
    // The dialog must not appear before WaitWatch::kPatience has passed.
    EXPECT_GE(cancelled - start, WaitWatch::kPatience) << "not for a short wait";
    // After the cancel, control must return within 200 ms.
    EXPECT_LT(end - cancelled, std::chrono::milliseconds(200)) << "Cancel answered at once";
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"The directory /slow could not be read:\nCancelled by the user."}));
    // qWaitFor polls for up to 1000 ms until the window is no longer busy and the wait dialog is
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->busy() && app->waits()->dialog() == nullptr; }, 1000))
        << "the window answers again once the wait is over";
}

TEST_F(Connecting, AServerWithAnUnknownCertificateIsShownAndConnectedOnlyWhenTrusted)
{
    // The served tree holds one file and no folders, so the trusted connection shows an empty
    // tree.
    TempTree files;
    files.File("secure.txt", "s");
    FtpServerProcess tlsServer(files.path(), {"--tls", TestCertificates::Get().path("self.pem")});
    AddProfile("secure", "/", FtpServerProcess::kPassword, tlsServer.port());
    // The profile requires explicit TLS, so the self-signed certificate is presented to the
    // certificate dialog.
    app->settings.profiles.Lookup("secure")->setSecurity(FtpSecurity::RequireExplicitTls);

    // 0 refuses the certificate and 1 trusts it. The refused pass opens nothing, so the trusted
    // pass needs no close answer.
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer == 1 ? "trusted" : "refused");
        prompt.Clear();
        StatusLog::Instance().Clear();
        PlanConnect(prompt, "secure");
        std::string fingerprint;
        prompt.PlanDialog([&fingerprint, answer](ModalDialog& modal) {
            fingerprint = dynamic_cast<CertificateDialog&>(modal).certificate().sha256;
            return answer;
        });
        frame->action(Command::Connect)->trigger();
        // 95 characters fits a SHA-256 fingerprint written as two hex digits per byte with colons
        // between: 64 plus 31.
        ASSERT_EQ(fingerprint.size(), 95u);
        if (answer == 0) {
            ASSERT_EQ(prompt.texts().size(), 1u);
            // The refusal message names the certificate as not trusted and includes its
            // fingerprint.
            EXPECT_NE(prompt.texts()[0].find("is not trusted"), std::string::npos) << prompt.texts()[0];
            EXPECT_NE(prompt.texts()[0].find(fingerprint), std::string::npos) << prompt.texts()[0];
            EXPECT_EQ(app->links.connections[1], nullptr);
            continue;
        }
        EXPECT_TRUE(prompt.texts().empty());
        ASSERT_NE(app->links.connections[1], nullptr);
        // The root's tooltip reports the TLS encryption, and the log records the encryption and
        // the fingerprint.
        EXPECT_TRUE(Lower()->rootItem()->toolTip(0).startsWith("Encrypted: TLS 1.")) << Lower()->rootItem()->toolTip(0).toStdString();
        EXPECT_EQ(ChildNames(Lower()->rootItem()), std::vector<std::string>{}) << "files only: no folders";
        const QString log = StatusLog::Instance().text();
        EXPECT_TRUE(log.contains("The connection is encrypted"));
        EXPECT_TRUE(log.contains(QString::fromStdString(fingerprint))) << log.toStdString();
    }
}

TEST_F(Connecting, AnSftpProfileAsksAboutAnUnknownHostKeyAndLogsInByTheUsersKey)
{
    if (!SshdProcess::available())
        GTEST_SKIP() << "sshd is not installed";
    SshdProcess sshd;
    TempTree files;
    files.File("docs/readme.txt", "r");
    // The user's own key, in the home the program sees; known_hosts does not exist yet.
    home.Dir(".ssh");
    fs::copy_file(sshd.sshDirectory() + "/id_ed25519", home.path(".ssh/id_ed25519"));
    // The profile root is the served tree's own path. The password is empty and is not saved, so
    // only the key can log in.
    AddProfile("shell", files.path(), "", sshd.port());
    PROFILE& profile = *app->settings.profiles.Lookup("shell");
    profile.setProtocol(RemoteProtocol::Sftp);
    profile.user = SshdProcess::User();
    profile.savePassword = 0;

    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer == 1 ? "trusted always" : "refused");
        prompt.Clear();
        PlanConnect(prompt, "shell");
        QString shown;
        prompt.PlanDialog([&shown, answer](ModalDialog& modal) {
            auto& dialog = dynamic_cast<HostKeyDialog&>(modal);
            shown = dialog.text();
            // The always box is ticked on both passes, so only the answer decides whether the key
            // is written.
            dialog.alwaysBox()->setChecked(true);
            return answer;
        });
        frame->action(Command::Connect)->trigger();
        EXPECT_TRUE(shown.contains("[127.0.0.1]:" + QString::number(sshd.port()))) << shown.toStdString();
        EXPECT_TRUE(shown.contains("ssh-ed25519")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("SHA256:")) << shown.toStdString();
        if (answer == 0) {
            ASSERT_EQ(prompt.texts().size(), 1u);
            // A refused host key is told, connects nothing and creates no known_hosts file.
            EXPECT_NE(prompt.texts()[0].find("was not trusted"), std::string::npos) << prompt.texts()[0];
            EXPECT_EQ(app->links.connections[1], nullptr);
            EXPECT_FALSE(fs::exists(home.path(".ssh/known_hosts")));
            continue;
        }
        // The key logs in, so no password is asked and no message appears.
        EXPECT_TRUE(prompt.texts().empty()) << "no password asked: the key did";
        ASSERT_NE(app->links.connections[1], nullptr);
        EXPECT_TRUE(Lower()->rootItem()->toolTip(0).startsWith("Encrypted: SSH")) << Lower()->rootItem()->toolTip(0).toStdString();
        EXPECT_EQ(ChildNames(Lower()->rootItem()), std::vector<std::string>{"docs"});
    }
    // known_hosts begins with "|1|", the hashed host form.
    EXPECT_EQ(ReadFile(home.path(".ssh/known_hosts")).rfind("|1|", 0), 0u) << "added hashed";

    // Known now: connecting again asks only whether to close the open connection.
    prompt.Clear();
    PlanConnect(prompt, "shell");
    prompt.Plan(PromptAnswer::Ok);
    frame->action(Command::Connect)->trigger();
    // With the key now known, the only question is whether to close the open connection.
    EXPECT_EQ(prompt.shown().size(), 1u);
    ASSERT_NE(app->links.connections[1], nullptr);
    EXPECT_EQ(ChildNames(Lower()->rootItem()), std::vector<std::string>{"docs"});
}

TEST_F(Connecting, AProfileWithoutASavedPasswordAsksForItAndWritesItNowhere)
{
    // An empty, unsaved password makes every Connect ask for it.
    AddProfile("ask me", "/", "");
    app->settings.profiles.Lookup("ask me")->savePassword = 0;
    StatusLog::Instance().Clear();
    // A wrong guess first, then the right password. The refused pass leaves no connection, so the
    // second pass needs no close answer.
    for (const char* typed : {"wrong-guess", FtpServerProcess::kPassword}) {
        SCOPED_TRACE(typed);
        prompt.Clear();
        PlanConnect(prompt, "ask me");
        std::string asked;
        prompt.PlanDialog([&asked, typed](ModalDialog& modal) {
            auto& dialog = dynamic_cast<PasswordDialog&>(modal);
            asked = dialog.findChild<QLabel*>()->text().toStdString();
            dialog.passwordBox()->setText(typed);
            return 1;
        });
        frame->action(Command::Connect)->trigger();
        EXPECT_EQ(asked, "&Password for tester at 127.0.0.1:");
        const bool right = std::string(typed) == FtpServerProcess::kPassword;
        EXPECT_EQ(app->links.connections[1] != nullptr, right);
        // The wrong guess gives exactly one message and the right password gives none.
        EXPECT_EQ(prompt.texts().size(), right ? 0u : 1u) << "a refused login is told, and asked again next time";
    }
    // Connecting again in this session does not ask again.
    app->links.connections[1]->Close();
    Lower()->setCurrentItem(ChildNamed(Lower()->rootItem(), "pub"));
    EXPECT_NE(app->links.connections[1], nullptr);
    EXPECT_TRUE(app->links.connections[1]->IsOpen());

    // Forcing a write of the profiles shows that neither typed password reaches the file or the
    // stored profile, and the session log holds neither.
    app->settings.profilesDirty = true;
    Exit();
    std::string file;
    ASSERT_EQ(ReadWholeFile(home.path("profile.orv"), file), 0);
    EXPECT_EQ(file.find("wrong-guess"), std::string::npos);
    ProfileStore stored;
    ASSERT_TRUE(ReadProfileFile(home.path("profile.orv"), stored));
    ASSERT_NE(stored.Lookup("ask me"), nullptr);
    EXPECT_EQ(stored.Lookup("ask me")->password, "") << "typed, not saved";
    for (const char* secret : {"wrong-guess", FtpServerProcess::kPassword})
        EXPECT_FALSE(StatusLog::Instance().text().contains(secret)) << secret << " in the session log";
    // The test exited, so the application is started again before it ends.
    Start();
}

TEST_F(Connecting, AProfileWithoutAnInitialDirectoryOpensWhereTheServerLogsIn)
{
    const std::map<std::string, std::string> listings = {
        {"/", "drwxr-xr-x 2 a b 4096 Mar 07 14:05 home\r\n"},
        {"/home", "drwxr-xr-x 2 a b 4096 Mar 07 14:05 ann\r\n"},
        {"/home/ann", "-rw-r--r-- 1 a b 5 Mar 07 14:05 notes.txt\r\n"},
    };
    // The scripted server logs the user in at /home/ann and serves listings for that path and each
    // folder above it.
    ScriptedFtpServer scripted(DirectoryServer(listings, "/home/ann"));
    ConnectScripted("login directory", scripted.port());
    ASSERT_NE(app->links.connections[1], nullptr);
    // A profile without a root opens at the login directory, while the tree itself still starts at
    // "/".
    EXPECT_EQ(Lower()->SelectedPath(), "/home/ann") << "as the peers open it";
    EXPECT_EQ(ChildNames(Lower()->rootItem()), (std::vector<std::string>{"home"})) << "the tree still starts at the root";
}

TEST_F(Connecting, SwitchingProfilesKeepsEachOnesRememberedPlace)
{
    AddProfile("other", "/", "secret");
    PlanConnect(prompt, "local server");
    frame->action(Command::Connect)->trigger();
    // Opening a path remembers it as the profile's last directory.
    Lower()->OpenPath("/pub/linux", true);
    EXPECT_EQ(app->settings.LastDirectory("local server"), "/pub/linux");

    PlanConnect(prompt, "other");
    // The switch closes the first connection, and the empty tree shown in between must not
    // overwrite that profile's remembered place.
    prompt.Plan(PromptAnswer::Ok);  // "This will close current connection"
    frame->action(Command::Connect)->trigger();
    EXPECT_EQ(app->settings.LastDirectory("local server"), "/pub/linux") << "not the empty tree's root in between";
    Lower()->OpenPath("/pub", true);

    PlanConnect(prompt, "local server");
    prompt.Plan(PromptAnswer::Ok);
    frame->action(Command::Connect)->trigger();
    // Reconnecting to the first profile reopens its remembered place, while the other profile
    // keeps its own.
    EXPECT_EQ(Lower()->SelectedPath(), "/pub/linux") << "back where it was";
    EXPECT_EQ(app->settings.LastDirectory("other"), "/pub");
}

TEST_F(Connecting, SwitchingTheArrangementKeepsEachRememberedPlace)
{
    // Queues a settings sheet that clicks the ChoicePage button whose id is the arrangement
    // number, then accepts the sheet.
    const auto arrange = [this](int type) {
        PlanSheet(prompt, [type](CSheet& sheet) {
            PageOf<ChoicePage>(sheet, 0).buttons()->button(type)->click();
            sheet.accept();
        });
    };
    frame->Tree(0)->OpenPath(home.path(), true);
    // The local region's remembered place is stored under the empty profile name.
    const std::string localPlace = app->settings.LastDirectory("");
    ASSERT_FALSE(localPlace.empty());

    // Remote - Remote: the upper region is connected, the lower one left alone.
    arrange(RemoteRemote);
    // The switch to Remote - Remote raises a Connect dialog for the upper region, then another
    // dialog that is answered 0.
    PlanConnect(prompt, "local server", 0);
    prompt.PlanDialog([](ModalDialog&) { return 0; });
    frame->action(Command::Option)->trigger();
    ASSERT_NE(app->links.connections[0], nullptr);
    frame->Tree(0)->OpenPath("/pub/linux", true);
    EXPECT_EQ(app->settings.LastDirectory("local server"), "/pub/linux");
    // Connecting the upper region must leave the local place unchanged rather than replace it with
    // the new tree's root.
    EXPECT_EQ(app->settings.LastDirectory(""), localPlace) << "the local region's place, not the new tree's root";

    // Back to Local - Remote: the upper tree is the local machine's again.
    arrange(LocalRemote);
    // The return to Local - Remote raises one more dialog, answered 0; exhausted confirms that
    // every queued plan was used.
    prompt.PlanDialog([](ModalDialog&) { return 0; });
    frame->action(Command::Option)->trigger();
    EXPECT_TRUE(prompt.exhausted());
    EXPECT_EQ(app->settings.LastDirectory("local server"), "/pub/linux") << "not the rebuilt tree's root";
    // The rebuilt local tree reopens the remembered place, and the upper region's connection is
    // closed rather than kept.
    EXPECT_EQ(frame->Tree(0)->SelectedPath(), localPlace) << "back where it was";
    EXPECT_EQ(app->links.connections[0], nullptr) << "the upper region's login is not kept open behind the local tree";
}

TEST_F(Connecting, ARegionTellsOfListingLinesItCouldNotRead)
{
    // Each listing mixes readable lines with lines that are not entries: one in "/" and two in
    // "/pub".
    const std::map<std::string, std::string> listings = {
        {"/", "drwxr-xr-x 2 a b 4096 Mar 07 14:05 pub\r\nthis is no entry\r\n"},
        {"/pub", "-rw-r--r-- 1 a b 5 Mar 07 14:05 notes.txt\r\nnor this\r\nnor that\r\n"},
    };
    ScriptedFtpServer scripted(DirectoryServer(listings, "/"));
    ConnectScripted("odd lines", scripted.port());
    ASSERT_NE(app->links.connections[1], nullptr);
    // The message pane counts the unreadable lines in the listing just read, "1 line" in the
    // singular, and the session log quotes each one.
    EXPECT_EQ(frame->messagePane()->text(), "1 line of the listing of / could not be read (the session log shows them).");
    EXPECT_TRUE(StatusLog::Instance().text().contains("Not understood in the listing: this is no entry"));

    Lower()->OpenPath("/pub", true);
    // Reading /pub replaces the message with its own count of two, and the one readable entry is
    // still listed.
    EXPECT_EQ(frame->messagePane()->text(), "2 lines of the listing of /pub could not be read (the session log shows them).");
    EXPECT_EQ(frame->List(1)->model()->rowCount(), 1) << "what could be read is shown";
}
