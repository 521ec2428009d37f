/*
 * Checks that the settings record loads its values from the value store and its profiles from a
 * separate profile file, and writes back only what was marked changed. The fixture builds each
 * record as a program start would: a fresh store on the fixture's file, names read for the key
 * path, the store and profile path handed in, then LoadSettings. SaveSettings writes the seven key
 * values only after MarkSettingsModified, and writes the profile file when profilesDirty is set.
 * Messages go to the scripted prompt.
 */
#include "platform/fs/AtomicFile.h"
#include "platform/prompt/UserPrompt.h"
#include "platform/store/ValueStore.h"
#include "settings/AppSettings.h"

#include "../support/TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const std::string kKey = "Software\\Orvane Inc\\Tidewell\\Setting\\";

class Settings : public ::testing::Test {
protected:
    // A fresh settings record over the fixture's files, as at a start of the program.
    std::unique_ptr<AppSettings> Start()
    {
        // This replaces and destroys the previous store, so a record from an earlier Start must
        // not be used after the next Start.
        store = std::make_unique<ValueStore>(dir.path("values.txt"));
        auto settings = std::make_unique<AppSettings>();
        settings->keyPath.ReadNames();
        settings->store = store.get();
        settings->profileFile = dir.path("profile.orv");
        settings->LoadSettings();
        return settings;
    }
    // Reads the file directly and returns the values of the settings key, or an empty list when
    // that key is absent; a parse failure fails the test.
    std::vector<StoredValue> Values()
    {
        std::string text;
        ReadWholeFile(dir.path("values.txt"), text);
        std::vector<StoredKey> keys;
        EXPECT_TRUE(ParseValueFile(text, keys));
        for (const StoredKey& key : keys) {
            if (key.path == kKey)
                return key.values;
        }
        return {};
    }

    TempTree dir;
    std::unique_ptr<ValueStore> store;
    ScriptedPrompt prompt;
    // Declared after prompt so that prompt is constructed first, because it is handed the prompt
    // on construction.
    ScopedPrompt installed{prompt};
};

} // namespace

TEST_F(Settings, FirstRunHasTheSampleProfileAndWritesNothingAtExit)
{
    auto settings = Start();
    EXPECT_EQ(settings->profiles.size(), 1u);
    const PROFILE* sample = settings->profiles.Lookup(settings->profiles.Names().front());
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->user, "anonymous");
    EXPECT_EQ(sample->anonymous, 1);
    EXPECT_EQ(sample->port, 21);
    EXPECT_EQ(sample->useDefaultPort, 1);
    EXPECT_FALSE(sample->host.empty());
    EXPECT_EQ(settings->sortedBy, 0);
    EXPECT_EQ(settings->email, "");
    EXPECT_FALSE(settings->profilesDirty);

    // Nothing was marked, so saving writes no profile file, yet afterwards the settings key exists
    // with no values.
    settings->SaveSettings();
    EXPECT_FALSE(std::filesystem::exists(dir.path("profile.orv")));
    EXPECT_TRUE(Values().empty()) << "the key exists, with no values";
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(Settings, MarkedSettingsWriteAllSevenValues)
{
    {
        auto settings = Start();
        settings->sortedBy = SortByDate;
        settings->profileName[1] = "Mirror";
        // SaveSettings writes the seven values here after this mark, while the unmarked first-run
        // save wrote none.
        settings->MarkSettingsModified();
        settings->SaveSettings();
    }
    const std::vector<StoredValue> values = Values();
    std::vector<std::string> names;
    for (const StoredValue& v : values)
        names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Version", "Profile Name1", "Profile Name2", "Email", "Sorted By",
                                               "Connection Type", "Transfer Type"}));
    // Strings are stored with their terminating zero: the unset first profile name is one zero
    // byte, and "Mirror" is 6 characters plus 1, so 7 bytes.
    EXPECT_EQ(values[0].data, std::string("\x03\0\0\0", 4));
    EXPECT_EQ(values[1].data, std::string("\0", 1));
    EXPECT_EQ(values[2].data, std::string("Mirror\0", 7));
    EXPECT_EQ(values[4].type, RegDword);
    // SortByDate is stored as a 4-byte dword holding 1.
    EXPECT_EQ(values[4].data, std::string("\x01\0\0\0", 4));
    EXPECT_FALSE(std::filesystem::exists(dir.path("profile.orv"))) << "the profiles did not change";

    auto again = Start();
    EXPECT_EQ(again->sortedBy, SortByDate);
    // The second start reads the written values back.
    EXPECT_EQ(again->profileName[0], "");
    EXPECT_EQ(again->profileName[1], "Mirror");
}

TEST_F(Settings, ChangedProfilesAreWrittenOwnerOnlyAndReadBack)
{
    {
        auto settings = Start();
        auto profile = std::make_unique<PROFILE>();
        profile->name = "Work";
        profile->password = "secret";
        settings->profiles.SetAt("Work", std::move(profile));
        // The flag is what asks SaveSettings to write the profile file.
        settings->profilesDirty = true;
        settings->SaveSettings();
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("profile.orv").c_str(), &st), 0);
    // The file holds a password, and it must be written owner-only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto again = Start();
    // The sample profile is read back along with the added one, hence 2.
    EXPECT_EQ(again->profiles.size(), 2u);
    ASSERT_NE(again->profiles.Lookup("Work"), nullptr);
    EXPECT_EQ(again->profiles.Lookup("Work")->password, "secret");
}

TEST_F(Settings, AProfileFileThatCannotBeWrittenIsReported)
{
    dir.File("profile.orv", "old content");
    auto settings = Start();
    // The path runs through the regular file written above, so creating it fails with a
    // not-a-directory error.
    settings->profileFile = dir.path("profile.orv/inside");  // a file where a directory should be
    settings->profilesDirty = true;
    settings->SaveSettings();
    // Exactly one message is shown, and it must name the path and the system's reason; the file in
    // the way keeps its old contents.
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_NE(prompt.texts()[0].find(dir.path("profile.orv/inside")), std::string::npos) << prompt.texts()[0];
    EXPECT_NE(prompt.texts()[0].find("Not a directory"), std::string::npos) << prompt.texts()[0];
    std::string old;
    ReadWholeFile(dir.path("profile.orv"), old);
    EXPECT_EQ(old, "old content");
}

TEST_F(Settings, DamagedProfileFileKeepsWhatWasRead)
{
    // Two entries announced, one present: that one is kept and no sample is added.
    const std::string one = std::string("\x02\x00\x01" "a\xff\xff\x03\x00\x07\x00" "PROFILE\x01" "a", 19) + std::string(23, '\0');
    dir.File("profile.orv", one);
    auto settings = Start();
    EXPECT_EQ(settings->profiles.Names(), (std::vector<std::string>{"a"}));

    dir.File("profile.orv", "");
    EXPECT_EQ(Start()->profiles.size(), 1u) << "a zero-byte file gives the sample profile only";
}

TEST_F(Settings, OddStoredValuesLeaveTheDefaults)
{
    {
        ValueStore raw(dir.path("values.txt"));
        // Each value is odd in one way: an empty string, a 1-byte connection type where 4 bytes
        // are needed, a valid dword, and a string with no terminating zero.
        raw.SetValue(kKey, StoredValue{"Email", RegString, std::string("\0", 1)});
        raw.SetValue(kKey, StoredValue{"Connection Type", RegBinary, "\x01"});
        raw.SetValue(kKey, StoredValue{"Transfer Type", RegDword, std::string("\x01\0\0\0", 4)});
        raw.SetValue(kKey, StoredValue{"Profile Name1", RegString, "no terminator"});
        raw.Flush();
    }
    auto settings = Start();
    EXPECT_EQ(settings->email, "");
    EXPECT_EQ(settings->connectionType, 0) << "fewer than 4 bytes";
    EXPECT_EQ(settings->transferType, 1);
    EXPECT_EQ(settings->sortedBy, 0) << "absent";
    // A string without its zero is still taken whole rather than dropped.
    EXPECT_EQ(settings->profileName[0], "no terminator");
}

TEST(ProfileFilePath, BesideTheProgramWhenWritableElseInTheUsersDirectory)
{
    TempTree dir;
    dir.Dir("bin");
    // The bin directory exists and is writable, so the profile file goes beside the program.
    EXPECT_EQ(ProfileFilePath(dir.path("bin") + "/", "/home/ann/.config/tidewell/"), dir.path("bin") + "/profile.orv");
    // A program directory that does not exist falls back to the user's directory.
    EXPECT_EQ(ProfileFilePath(dir.path("missing") + "/", "/home/ann/.config/tidewell/"),
              "/home/ann/.config/tidewell/profile.orv");
    // An empty program directory also falls back to the user's directory.
    EXPECT_EQ(ProfileFilePath("", "/u/"), "/u/profile.orv");
}
