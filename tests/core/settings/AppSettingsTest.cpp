#include "platform/fs/AtomicFile.h"
#include "platform/prompt/UserPrompt.h"
#include "platform/store/ValueStore.h"
#include "core/settings/AppSettings.h"

#include "../../support/TempTree.h"

#include <algorithm>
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
        store = std::make_unique<ValueStore>(dir.path("values.txt"));
        auto settings = std::make_unique<AppSettings>();
        settings->keyPath.ReadNames();
        settings->store = store.get();
        settings->profileFile = dir.path("profile.orv");
        Told(settings->LoadSettings());
        return settings;
    }
    // What the settings would have the user read: each failed load or save's words.
    void Told(const Result& result)
    {
        if (!result)
            told.push_back(result.reason());
    }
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
    std::vector<std::string> told;
    ScriptedPrompt prompt;  // nothing may reach it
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
    EXPECT_EQ(settings->sortedBy, SortedBy::Name);
    EXPECT_EQ(settings->email, "");
    EXPECT_FALSE(settings->profilesDirty);

    Told(settings->SaveSettings());
    EXPECT_FALSE(std::filesystem::exists(dir.path("profile.orv")));
    EXPECT_TRUE(Values().empty()) << "the key exists, with no values";
    EXPECT_TRUE(told.empty());
}

TEST_F(Settings, MarkedSettingsWriteOnlyTheValuesThatChanged)
{
    {
        auto settings = Start();
        settings->sortedBy = SortedBy::Date;
        settings->profileName[1] = "Mirror";
        settings->MarkSettingsModified();
        Told(settings->SaveSettings());
    }
    const std::vector<StoredValue> values = Values();
    std::vector<std::string> names;
    for (const StoredValue& v : values)
        names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Profile Name2", "Sorted By", "Version"}));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].data, std::string("Mirror\0", 7));
    EXPECT_EQ(values[1].type, RegDword);
    EXPECT_EQ(values[1].data, std::string("\x01\0\0\0", 4));
    EXPECT_EQ(values[2].data, std::string("\x03\0\0\0", 4));
    EXPECT_FALSE(std::filesystem::exists(dir.path("profile.orv"))) << "the profiles did not change";

    auto again = Start();
    EXPECT_EQ(again->sortedBy, SortedBy::Date);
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
        profile->savePassword = 1;
        settings->profiles.SetAt("Work", std::move(profile));
        profile = std::make_unique<PROFILE>();
        profile->name = "Private";
        profile->password = "not-for-the-disk";
        settings->profiles.SetAt("Private", std::move(profile));
        settings->profilesDirty = true;
        Told(settings->SaveSettings());
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("profile.orv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto again = Start();
    EXPECT_EQ(again->profiles.size(), 3u);
    ASSERT_NE(again->profiles.Lookup("Work"), nullptr);
    EXPECT_EQ(again->profiles.Lookup("Work")->password, "secret") << "saved, and no keyring to take it";
    EXPECT_EQ(again->profiles.Lookup("Private")->password, "");
    EXPECT_EQ(ReadFile(dir.path("profile.orv")).find("not-for-the-disk"), std::string::npos)
        << "a password not to be saved is written nowhere";
}

TEST_F(Settings, AProfileFileThatCannotBeWrittenIsReported)
{
    dir.File("profile.orv", "old content");
    auto settings = Start();
    settings->profileFile = dir.path("profile.orv/inside");  // a file where a directory should be
    settings->profilesDirty = true;
    Told(settings->SaveSettings());
    ASSERT_EQ(told.size(), 2u) << "the damage is told at start, then the failed write";
    EXPECT_NE(told[1].find(dir.path("profile.orv/inside")), std::string::npos) << told[1];
    EXPECT_NE(told[1].find("Not a directory"), std::string::npos) << told[1];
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
    EXPECT_EQ(settings->sortedBy, SortedBy::Name) << "absent";
    EXPECT_EQ(settings->profileName[0], "no terminator");
}

TEST(ProfileFilePath, BesideTheProgramWhenWritableElseInTheUsersDirectory)
{
    TempTree dir;
    dir.Dir("bin");
    EXPECT_EQ(ProfileFilePath(dir.path("bin") + "/", "/home/ann/.config/tidewell/"), dir.path("bin") + "/profile.orv");
    EXPECT_EQ(ProfileFilePath(dir.path("missing") + "/", "/home/ann/.config/tidewell/"),
              "/home/ann/.config/tidewell/profile.orv");
    EXPECT_EQ(ProfileFilePath("", "/u/"), "/u/profile.orv");
    // An installed program's directory is everyone's, even for the one user who may write there.
    for (const char* shared : {"/usr/bin/", "/usr/local/bin", "/bin/"})
        EXPECT_EQ(ProfileFilePath(shared, "/u/"), "/u/profile.orv") << shared;
}

TEST_F(Settings, TwoCopiesOfTheProgramKeepEachOthersChanges)
{
    {
        auto seed = Start();
        auto charlie = std::make_unique<PROFILE>();
        charlie->name = "Charlie";
        charlie->user = "charlie";
        seed->profiles.SetAt("Charlie", std::move(charlie));
        seed->profiles.SetAt("a", std::make_unique<PROFILE>());
        seed->profilesDirty = true;
        Told(seed->SaveSettings());
    }
    // Each copy has its own store over the one file, as two processes would.
    const auto startCopy = [this](ValueStore& own) {
        auto settings = std::make_unique<AppSettings>();
        settings->keyPath.ReadNames();
        settings->store = &own;
        settings->profileFile = dir.path("profile.orv");
        Told(settings->LoadSettings());
        return settings;
    };
    ValueStore storeA(dir.path("values.txt"));
    ValueStore storeB(dir.path("values.txt"));
    ValueStore storeBrowsing(dir.path("values.txt"));
    auto a = startCopy(storeA);
    auto b = startCopy(storeB);
    auto browsing = startCopy(storeBrowsing);

    b->sortedBy = SortedBy::Date;
    b->MarkSettingsModified();
    b->profiles.SetAt("Bravo", std::make_unique<PROFILE>());
    b->profilesDirty = true;
    Told(b->SaveSettings());

    a->email = "ann@example.com";
    a->MarkSettingsModified();
    a->profiles.RemoveKey("a");
    a->profilesDirty = true;
    Told(a->SaveSettings());

    // The copy that only browsed writes nothing at all.
    std::string before;
    ReadWholeFile(dir.path("values.txt"), before);
    struct stat valuesBefore {};
    struct stat profilesBefore {};
    ::stat(dir.path("values.txt").c_str(), &valuesBefore);
    ::stat(dir.path("profile.orv").c_str(), &profilesBefore);
    browsing->MarkSettingsModified();  // as Arrange does when the order stays the same
    browsing->profilesDirty = true;    // as a profile edited and confirmed unchanged does
    Told(browsing->SaveSettings());
    struct stat valuesAfter {};
    struct stat profilesAfter {};
    ::stat(dir.path("values.txt").c_str(), &valuesAfter);
    ::stat(dir.path("profile.orv").c_str(), &profilesAfter);
    EXPECT_EQ(valuesBefore.st_ino, valuesAfter.st_ino) << "not rewritten";
    EXPECT_EQ(profilesBefore.st_ino, profilesAfter.st_ino) << "not rewritten";

    ValueStore fresh(dir.path("values.txt"));
    auto after = startCopy(fresh);
    EXPECT_EQ(after->sortedBy, SortedBy::Date);
    EXPECT_EQ(after->email, "ann@example.com");
    EXPECT_EQ(after->profiles.Lookup("a"), nullptr);
    ASSERT_NE(after->profiles.Lookup("Charlie"), nullptr);
    EXPECT_EQ(after->profiles.Lookup("Charlie")->user, "charlie");
    EXPECT_NE(after->profiles.Lookup("Bravo"), nullptr);
    EXPECT_TRUE(told.empty());
}

TEST_F(Settings, ADamagedProfileFileIsToldOnceAndKeptAsideBeforeTheFirstWrite)
{
    const std::string damaged =
        std::string("\x02\x00\x01" "a\xff\xff\x03\x00\x07\x00" "PROFILE\x01" "a", 19) + std::string(23, '\0');
    dir.File("profile.orv", damaged);
    auto settings = Start();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("damaged"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(dir.path("profile.orv")), std::string::npos) << told[0];

    settings->profiles.SetAt("b", std::make_unique<PROFILE>());
    settings->profilesDirty = true;
    Told(settings->SaveSettings());
    settings->profiles.SetAt("c", std::make_unique<PROFILE>());
    settings->profilesDirty = true;
    Told(settings->SaveSettings());
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("profile.orv.damaged-", 0) == 0)
            aside.push_back(entry.path().string());
    ASSERT_EQ(aside.size(), 1u) << "moved aside once, before the first write";
    std::string kept;
    ReadWholeFile(aside[0], kept);
    EXPECT_EQ(kept, damaged) << "every byte kept for the user";
    std::vector<std::string> names = Start()->profiles.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(told.size(), 1u) << "no more messages";

    // An empty file is an empty store: no message, nothing moved.
    told.clear();
    TempTree clean;
    clean.File("profile.orv", "");
    AppSettings empty;
    empty.profileFile = clean.path("profile.orv");
    Told(empty.LoadSettings());
    empty.profilesDirty = true;
    Told(empty.SaveSettings());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(clean.path()), {}), 2) << "the file and its lock";
}
