// Saved passwords in a real keyring: a private D-Bus session with gnome-keyring-daemon, started
// by scripts/with_keyring.sh around this program.

#include "net/RegionConnection.h"
#include "platform/archive/Archive.h"
#include "platform/fs/AtomicFile.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "core/settings/AppSettings.h"
#include "settings/HostProfileSheet.h"
#include "keyring/Keyring.h"
#include "settings/ProfilePage.h"

#include "../support/CliRun.h"
#include "../support/FtpServerProcess.h"
#include "../support/ScriptedSheet.h"
#include "../support/TempTree.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {


// save is kept as an int flag; port defaults to 21 and is overridden by tests that talk to a live
// server.
std::unique_ptr<PROFILE> MakeProfile(const std::string& name, const std::string& password, int save, std::uint16_t port = 21)
{
    auto profile = std::make_unique<PROFILE>();
    profile->name = name;
    profile->host = "127.0.0.1";
    profile->user = FtpServerProcess::kUser;
    profile->password = password;
    profile->savePassword = save;
    profile->port = port;
    profile->passive = 1;
    return profile;
}

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keyring.Available()) << "run inside scripts/with_keyring.sh"; }

    // Each call builds a fresh AppSettings from profile.orv with the keyring as its vault, so
    // calling it again acts as a restart.
    std::unique_ptr<AppSettings> Start()
    {
        auto settings = std::make_unique<AppSettings>();
        settings->profileFile = dir.path("profile.orv");
        settings->vault = &keyring;
        EXPECT_TRUE(settings->LoadSettings());
        return settings;
    }

    Keyring keyring{10};
    TempTree dir;
    ScriptedPrompt prompt;
    // Installs the scripted prompt for the fixture's whole lifetime, so prompt.shown() can later
    // confirm nothing was asked.
    ScopedPrompt installed{prompt};
};

} // namespace

TEST_F(KeyringTest, KeepsGivesAndForgetsPasswords)
{
    // A name never stored gives nullopt, not an empty password.
    EXPECT_EQ(keyring.Load("never stored"), std::nullopt);
    ASSERT_TRUE(keyring.Store("caf\xc3\xa9 server", "p\xc3\xa4ss word"));
    EXPECT_EQ(keyring.Load("caf\xc3\xa9 server"), "p\xc3\xa4ss word");
    // Storing under the same name again replaces the previous value.
    ASSERT_TRUE(keyring.Store("caf\xc3\xa9 server", "changed"));
    EXPECT_EQ(keyring.Load("caf\xc3\xa9 server"), "changed");
    keyring.Forget("caf\xc3\xa9 server");
    EXPECT_EQ(keyring.Load("caf\xc3\xa9 server"), std::nullopt);

    // A key file's passphrase is kept apart from a profile of the same name.
    ASSERT_TRUE(keyring.Store("/home/ann/.ssh/id_ed25519", "profile's"));
    ASSERT_TRUE(keyring.StorePassphrase("/home/ann/.ssh/id_ed25519", "key's"));
    EXPECT_EQ(keyring.LoadPassphrase("/home/ann/.ssh/id_ed25519"), "key's");
    EXPECT_EQ(keyring.Load("/home/ann/.ssh/id_ed25519"), "profile's");
    // A passphrase for another key path is absent, even though another path under the same
    // directory is stored.
    EXPECT_EQ(keyring.LoadPassphrase("/home/ann/.ssh/id_rsa"), std::nullopt);
}

TEST_F(KeyringTest, SavedPasswordsMoveFromTheProfileFileToTheKeyringAndUnsavedOnesGoNowhere)
{
    {
        // A file as an older version wrote it: every password in it, saved or not.
        ProfileStore old;
        old.SetAt("Old", MakeProfile("Old", "old-secret", 1));
        old.SetAt("Unsaved", MakeProfile("Unsaved", "unsaved-secret", 0));
        ArchiveWriter archive;
        old.Write(archive);
        // Written with mode 0600; a return of 0 means the atomic write succeeded.
        ASSERT_EQ(WriteFileAtomically(dir.path("profile.orv"), archive.bytes(), 0600), 0);
    }
    {
        auto settings = Start();
        EXPECT_EQ(settings->profiles.Lookup("Old")->password, "old-secret") << "an old file keeps working";
        settings->profiles.SetAt("New", MakeProfile("New", "new-secret", 1));
        settings->profilesDirty = true;
        // Saving is what moves the saved passwords out of the file; profilesDirty makes the save
        // write profiles at all.
        EXPECT_TRUE(settings->SaveSettings());
    }
    const std::string file = ReadFile(dir.path("profile.orv"));
    // None of the three passwords may stay in the file, the unsaved one included.
    for (const char* secret : {"old-secret", "unsaved-secret", "new-secret"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret << " is in the profile file";
    EXPECT_EQ(keyring.Load("Old"), "old-secret");
    EXPECT_EQ(keyring.Load("New"), "new-secret");
    // An unsaved password is dropped entirely rather than moved into the keyring.
    EXPECT_EQ(keyring.Load("Unsaved"), std::nullopt);

    // Connecting takes the keyring's password without asking.
    auto settings = Start();
    PROFILE& old = *settings->profiles.Lookup("Old");
    // After the restart the profile in memory holds no password; EnsurePassword fills it from the
    // keyring.
    EXPECT_EQ(old.password, "");
    ASSERT_TRUE(EnsurePassword(old, &keyring));
    RunTrust run;
    EXPECT_EQ(LoginOf(old, run).password, "old-secret");
    EXPECT_TRUE(prompt.shown().empty());

    // The sheet shows it, says nothing of a missing keyring, and an edit that leaves it alone
    // keeps it out of the profile.
    PROFILE edited = *settings->profiles.Lookup("New");
    PlanSheet(prompt, [](CSheet& sheet) {
        auto& page = PageOf<Profile>(sheet, 0);
        // The page shows the keyring's password even though the profile itself holds none.
        EXPECT_EQ(page.passwordBox()->text(), "new-secret");
        EXPECT_TRUE(page.keyringNote()->isHidden());
        page.hostBox()->setText("localhost");
        sheet.accept();
    });
    ASSERT_TRUE(RunHostProfileSheet(edited, false, "ann@example.com", nullptr, &keyring));
    // The untouched password stays in the keyring and is cleared from the edited profile.
    EXPECT_EQ(edited.password, "");
    EXPECT_EQ(edited.host, "localhost");

    // A renamed one takes it to its new name, and a removed one takes it along.
    PlanSheet(prompt, [](CSheet& sheet) {
        PageOf<Profile>(sheet, 0).nameBox()->setText("Renamed");
        sheet.accept();
    });
    ASSERT_TRUE(RunHostProfileSheet(edited, false, "ann@example.com", nullptr, &keyring));
    settings->profiles.RemoveKey("New");
    settings->profiles.SetAt("Renamed", std::make_unique<PROFILE>(edited));
    settings->profilesDirty = true;
    // This save carries the keyring entry from "New" to "Renamed".
    EXPECT_TRUE(settings->SaveSettings());
    EXPECT_EQ(keyring.Load("Renamed"), "new-secret");
    EXPECT_EQ(keyring.Load("New"), std::nullopt);
    EXPECT_EQ(ReadFile(dir.path("profile.orv")).find("new-secret"), std::string::npos);
}

TEST_F(KeyringTest, TheCommandLineLogsInWithAProfilesSavedPassword)
{
    TempTree served;
    served.File("hello.txt", "hi");
    FtpServerProcess server(served.path());
    {
        auto settings = Start();
        settings->profiles.SetAt("kept", MakeProfile("kept", FtpServerProcess::kPassword, 1, server.port()));
        settings->profilesDirty = true;
        EXPECT_TRUE(settings->SaveSettings());
    }
    ASSERT_EQ(ReadFile(dir.path("profile.orv")).find(FtpServerProcess::kPassword), std::string::npos);
    // The command line reads the same profile file and keyring; a successful listing starts with
    // "hello.txt" followed by a tab.
    const CliRun run = Cli(dir, "ls --profiles " + dir.path("profile.orv") + " --profile kept /");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("hello.txt\t", 0), 0u) << run.out;
    // The password must not appear in error output either.
    EXPECT_EQ(run.err.find(FtpServerProcess::kPassword), std::string::npos);
}

TEST_F(KeyringTest, EnsureProfileKeepsThePasswordInTheKeyringNotTheFile)
{
    TempTree served;
    served.File("hello.txt", "hi");
    FtpServerProcess server(served.path());
    // The password is embedded in the URL itself, as user:password before the host.
    const std::string address = "ftp://" + std::string(FtpServerProcess::kUser) + ":" + FtpServerProcess::kPassword +
                                "@127.0.0.1:" + std::to_string(server.port()) + "/";
    const CliRun added = Cli(dir, "ensure-profile --profiles " + dir.path("profile.orv") + " made '" + address + "'");
    ASSERT_EQ(added.status, 0) << added.err;
    // Nothing is written to error output when the keyring takes the password.
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(ReadFile(dir.path("profile.orv")).find(FtpServerProcess::kPassword), std::string::npos);
    EXPECT_EQ(keyring.Load("made"), std::string(FtpServerProcess::kPassword));
    const CliRun run = Cli(dir, "ls --profiles " + dir.path("profile.orv") + " --profile made /");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("hello.txt\t", 0), 0u) << run.out;
}
