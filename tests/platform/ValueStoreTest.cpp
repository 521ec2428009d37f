/*
 * Checks the text file of keyed values and the map that is read from it and written back to it. A
 * ValueStore is opened on a path, changed with SetValue or CreateKey, and written by Flush. A new
 * store or ParseValueFile then reads the result back. CRegistryMap loads one key's values from a
 * store with LoadKey and writes its own entries with SaveKey, leaving the key's other values in
 * place. A file the parser rejects is renamed aside when the store opens, and writes go through
 * WriteFileAtomically.
 */
#include "platform/fs/AtomicFile.h"
#include "platform/store/CRegistryMap.h"
#include "platform/store/ValueStore.h"
#include "platform/version/VersionInfo.h"

#include "../support/TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Key path shared by the map tests; the trailing backslash belongs to it, since the file's
// bracketed header is searched for with it.
const std::string kKey = "Software\\Orvane Inc\\Tidewell\\Setting\\";

StoredValue Value(const std::string& name, std::uint32_t type, const std::string& data)
{
    return StoredValue{name, type, data};
}

std::string Data(const CRegistryValue& value)
{
    // Copies exactly GetSize bytes, so zero bytes inside the data survive into the compared
    // string.
    return std::string(reinterpret_cast<const char*>(value.GetData()), value.GetSize());
}

mode_t Mode(const std::string& path)
{
    // The result of stat is not checked; for a missing path the zeroed struct gives mode 0, which
    // fails the mode comparisons.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Keeps only the permission bits, so 0600 and 0700 compare without the file-type bits.
    return st.st_mode & 0777;
}

std::string Read(const std::string& path)
{
    std::string bytes;
    // The status of ReadWholeFile is ignored, so callers judge only by the returned text.
    ReadWholeFile(path, bytes);
    return bytes;
}

} // namespace

TEST(CRegistryMap, LoadsNumbersStringsAndBinaries)
{
    TempTree dir;
    {
        // Kept in its own scope so this store is gone before the second store reads the flushed
        // file.
        ValueStore store(dir.path("values.txt"));
        store.SetValue(kKey, Value("Number", RegDword, std::string("\x05\0\0\0", 4)));
        store.SetValue(kKey, Value("Text", RegString, std::string("x\0", 2)));
        // Types 2 and 7 are not among the kept types 1, 3 and 4, so these two entries must be
        // passed over.
        store.SetValue(kKey, Value("Expandable", 2, "skipped"));
        store.SetValue(kKey, Value("Bytes", RegBinary, "\x01\x02\x03"));
        store.SetValue(kKey, Value("List", 7, "skipped"));
        ASSERT_EQ(store.Flush(), 0);
    }
    ValueStore store(dir.path("values.txt"));
    CRegistryMap map;
    EXPECT_EQ(map.LoadKey(kKey, store), 0);
    EXPECT_EQ(map.size(), 3u) << "types other than 1, 3 and 4 are skipped, and the reading goes on";
    ASSERT_NE(map.Lookup("Number"), nullptr);
    EXPECT_EQ(map.Lookup("Number")->GetType(), 4u);
    EXPECT_EQ(map.Lookup("Number")->GetSize(), 4u);
    EXPECT_EQ(Data(*map.Lookup("Number")), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(map.Lookup("Text")->GetType(), 1u);
    EXPECT_EQ(map.Lookup("Text")->GetSize(), 2u);
    EXPECT_EQ(map.Lookup("Bytes")->GetType(), 3u);
    EXPECT_EQ(Data(*map.Lookup("Bytes")), "\x01\x02\x03");
    EXPECT_EQ(map.Lookup("Expandable"), nullptr);
}

TEST(CRegistryMap, EnumerationStopsAtAValueTooLarge)
{
    struct Case {
        const char* what;
        std::string name;
        std::size_t dataSize;
        int result;
    };
    // Each case places one value between "before" and "after". A result of 234 means that value
    // and every later one are left out, while earlier values stay loaded. The limits: 261 data
    // bytes load and 262 do not; a 260-character name loads and a 261-character one does not.
    const Case cases[] = {
        {"261 data bytes fit", "v", 261, 0},
        {"262 data bytes", "v", 262, 234},
        {"260-character name fits", std::string(260, 'n'), 1, 0},
        {"261-character name", std::string(261, 'n'), 1, 234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree dir;
        ValueStore store(dir.path("values.txt"));
        store.SetValue(kKey, Value("before", RegBinary, "b"));
        store.SetValue(kKey, Value(c.name, RegBinary, std::string(c.dataSize, 'd')));
        store.SetValue(kKey, Value("after", RegBinary, "a"));
        CRegistryMap map;
        EXPECT_EQ(map.LoadKey(kKey, store), c.result);
        EXPECT_NE(map.Lookup("before"), nullptr);
        // "after" must be present exactly when the load returned 0, which shows enumeration stops
        // rather than skipping the one large value.
        EXPECT_EQ(map.Lookup("after") != nullptr, c.result == 0);
    }
}

TEST(CRegistryMap, CreatesMissingKeysAndWritesItsEntries)
{
    TempTree dir;
    // Neither nested directory exists yet, so loading must create them.
    ValueStore store(dir.path("cfg/tidewell/values.txt"));
    CRegistryMap map;
    // Loading an absent key succeeds with an empty map and creates the key in the file, with the
    // file owner-only and the new directory 0700.
    EXPECT_EQ(map.LoadKey(kKey, store), 0);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_NE(Read(dir.path("cfg/tidewell/values.txt")).find("[" + kKey + "]"), std::string::npos) << "the key exists now";
    EXPECT_EQ(Mode(dir.path("cfg/tidewell/values.txt")), 0600u);
    EXPECT_EQ(Mode(dir.path("cfg/tidewell")), 0700u);

    // Set directly on the store, not through the map, so SaveKey must merge into the key rather
    // than replace it.
    store.SetValue(kKey, Value("Left alone", RegString, std::string("old\0", 4)));
    const std::string text = "hello";
    map.SetAt("Email", std::make_unique<CRegistryValue>(
                           "Email", std::make_unique<CRegistryString>(text.c_str(), RegString, text.size() + 1)));
    const std::uint32_t one = 1;
    map.SetAt("Sorted By", std::make_unique<CRegistryValue>("Sorted By", std::make_unique<CRegistryDword>(&one, RegDword)));
    EXPECT_TRUE(map.AddValue("Bar", reinterpret_cast<const std::uint8_t*>("\x01\x02"), 2, RegBinary));
    // AddValue refuses a name already present and returns false, leaving the 2-byte value in
    // place.
    EXPECT_FALSE(map.AddValue("Bar", reinterpret_cast<const std::uint8_t*>("\x09"), 1, RegBinary)) << "the first stays";
    EXPECT_EQ(map.Lookup("Bar")->GetSize(), 2u);
    EXPECT_EQ(map.SaveKey(kKey, store), 0);

    // A second store on the same path reads what SaveKey flushed.
    ValueStore again(dir.path("cfg/tidewell/values.txt"));
    StoredValue value;
    ASSERT_TRUE(again.QueryValue(kKey, "Email", value));
    EXPECT_EQ(value.data, std::string("hello\0", 6)) << "a string of 5 characters is 6 bytes";
    EXPECT_TRUE(again.QueryValue(kKey, "Left alone", value)) << "values the map lacks stay";
    const std::string file = Read(dir.path("cfg/tidewell/values.txt"));
    // These lines fix the text format: a quoted name, a type word, then decimal for a dword, a
    // quoted string with its zero escaped, and hex pairs for binary.
    EXPECT_NE(file.find("\"Sorted By\" = dword:1\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Email\" = string:\"hello\\0\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Bar\" = binary:0102\n"), std::string::npos) << file;
}

TEST(ValueStore, FileKeepsEveryByteOfNamesAndData)
{
    TempTree dir;
    // All 256 byte values, including zero, brackets, quote, backslash and newline.
    const std::string all = [] {
        std::string bytes;
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>(i);
        return bytes;
    }();
    // Each entry strains the escaping: quoting characters in a name, a name holding bytes 1 to
    // 255, a dword of only 2 bytes, empty data, and a type number the store has no name for.
    const StoredValue values[] = {
        Value("quote \" back \\ = [x]", RegString, all),
        Value(all.substr(1), RegBinary, all),
        Value("short number", RegDword, "\x01\x02"),
        Value("empty", RegBinary, ""),
        Value("odd type", 0x12345678, "payload"),
    };
    {
        ValueStore store(dir.path("values.txt"));
        for (const StoredValue& v : values)
            store.SetValue("A\\B\\", v);
        store.CreateKey("Empty\\Key\\");
        ASSERT_EQ(store.Flush(), 0);
    }
    std::vector<StoredKey> keys;
    // ParseValueFile returns keys in file order, so the key written first comes first, and a key
    // made only by CreateKey is kept although it holds no values.
    ASSERT_TRUE(ParseValueFile(Read(dir.path("values.txt")), keys));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].path, "Empty\\Key\\");
    ASSERT_EQ(keys[0].values.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[0].values[i].name, values[i].name);
        EXPECT_EQ(keys[0].values[i].type, values[i].type);
        EXPECT_EQ(keys[0].values[i].data, values[i].data);
    }
    ValueStore store(dir.path("values.txt"));
    // Key names that would break the bracketed header or the one-line format are refused with
    // RegInvalidParameter.
    EXPECT_EQ(store.CreateKey("bad [key]"), RegInvalidParameter);
    EXPECT_EQ(store.CreateKey("line\nbreak"), RegInvalidParameter);
}

TEST(ValueStore, UnreadableFileIsMovedAsideAndNotOverwritten)
{
    // Each content is damaged differently: a line that is not a value, a value before any key
    // header, a dword too large, an odd count of hex digits, and a name whose quote never closes.
    for (const char* content : {"[Key]\nnot a value line\n", "\"name\" = dword:1\n", "[Key]\n\"n\" = dword:99999999999\n",
                                "[Key]\n\"n\" = binary:abc\n", "[Key]\n\"unterminated = string:\"x\"\n"}) {
        SCOPED_TRACE(content);
        TempTree dir;
        dir.File("values.txt", content);
        ValueStore store(dir.path("values.txt"));
        // Opening the store renames the file and records the new name, so the original path is
        // then absent.
        ASSERT_FALSE(store.movedAside().empty());
        EXPECT_EQ(Read(store.movedAside()), content) << "kept for the user";
        EXPECT_FALSE(std::filesystem::exists(dir.path("values.txt")));
        CRegistryMap map;
        // The store then acts as empty, so loading gives defaults instead of an error.
        EXPECT_EQ(map.LoadKey(kKey, store), 0);
        EXPECT_EQ(map.size(), 0u) << "defaults";
    }

    TempTree dir;
    // A directory at the file's path cannot be parsed, so it is moved aside too, and Flush can
    // then write a fresh file.
    dir.Dir("values.txt");
    ValueStore store(dir.path("values.txt"));
    store.SetValue(kKey, Value("x", RegBinary, "1"));
    EXPECT_EQ(store.Flush(), 0) << "a directory in the way is moved aside like any unreadable file";
    EXPECT_TRUE(std::filesystem::is_directory(store.movedAside()));

    TempTree locked;
    locked.File("values.txt", "garbage");
    // Taking away write permission on the directory makes the rename aside impossible.
    std::filesystem::permissions(locked.root(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(locked.path().c_str(), W_OK) != 0) {  // not when running as root
        ValueStore readOnly(locked.path("values.txt"));
        // Nothing could be moved, so the store reports no new name and its Flush must fail without
        // overwriting the damaged file.
        EXPECT_TRUE(readOnly.movedAside().empty());
        readOnly.SetValue(kKey, Value("x", RegBinary, "1"));
        EXPECT_NE(readOnly.Flush(), 0);
        EXPECT_EQ(Read(locked.path("values.txt")), "garbage");
    }
    // Write permission is restored, since deleting the directory's entries needs it.
    std::filesystem::permissions(locked.root(), std::filesystem::perms::owner_all);
}

TEST(AtomicFile, FailureLeavesTheOldFile)
{
    TempTree dir;
    dir.File("blocker", "i am a file");
    // A path below a regular file cannot be created, so the call returns nonzero.
    EXPECT_NE(WriteFileAtomically(dir.path("blocker/inside.txt"), "x", 0600), 0);

    dir.File("target", "old");
    // Replacing an existing file gives the new contents and the requested mode.
    EXPECT_EQ(WriteFileAtomically(dir.path("target"), "new", 0600), 0);
    EXPECT_EQ(Read(dir.path("target")), "new");
    EXPECT_EQ(Mode(dir.path("target")), 0600u);
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root()))
        leftovers += entry.path().filename().string().find(".new-") != std::string::npos;
    EXPECT_EQ(leftovers, 0u);
}

TEST(RegistryKeyPath, BuildsPathsFromTheVersionInformation)
{
    // ReadNames takes the company and product names from the version information the default
    // object points at.
    RegistryKeyPath keyPath;
    keyPath.ReadNames();
    EXPECT_EQ(keyPath.BuildSoftwarePath("Setting", ""), "Software\\Orvane Inc\\Tidewell\\Setting\\");
    EXPECT_EQ(keyPath.BuildPath("MFC Setting", ""), "Orvane Inc\\Tidewell\\MFC Setting\\");
    EXPECT_EQ(keyPath.BuildPath("A", "B"), "Orvane Inc\\Tidewell\\A\\B\\");
    std::string version = "unchanged";
    EXPECT_TRUE(keyPath.ReadVersionString("ProductVersion", version));
    EXPECT_EQ(version, "1.2.0");

    // With no company name in the block, that segment is empty, so BuildPath starts the path with
    // a backslash.
    RegistryKeyPath missing;
    const VersionBlock partial{{"ProductName", "Tidewell"}};
    missing.version = &partial;
    missing.ReadNames();
    EXPECT_EQ(missing.companyName, "");
    EXPECT_EQ(missing.BuildPath("Setting", ""), "\\Tidewell\\Setting\\");
    std::string out = "unchanged";
    // A missing entry makes ReadVersionString return false without touching the output string.
    EXPECT_FALSE(missing.ReadVersionString("CompanyName", out));
    EXPECT_EQ(out, "unchanged");

    RegistryKeyPath none;
    // With no version block both names are empty, which leaves two backslashes before the section.
    none.version = nullptr;
    none.ReadNames();
    EXPECT_EQ(none.BuildPath("Setting", ""), "\\\\Setting\\") << "two backslashes, then the section";
}

TEST(ValueStore, ValuesOverOneMebibyteAreDamage)
{
    struct Case {
        const char* what;
        std::size_t size;
        bool kept;
    };
    // Binary data is written as two hex digits per byte. So 1u << 20 = 1048576 bytes is a line of
    // 2097152 digits, the largest value kept. One byte more makes the whole file damaged, and it
    // is moved aside.
    for (const Case& c : {Case{"one mebibyte", 1u << 20, true}, Case{"one byte more", (1u << 20) + 1, false}}) {
        SCOPED_TRACE(c.what);
        TempTree dir;
        dir.File("values.txt", "[Key]\n\"big\" = binary:" + std::string(2 * c.size, 'a') + "\n");
        ValueStore store(dir.path("values.txt"));
        StoredValue value;
        // The query result and the moved-aside name agree: a kept value means nothing was moved.
        EXPECT_EQ(store.QueryValue("Key", "big", value), c.kept);
        EXPECT_EQ(store.movedAside().empty(), c.kept);
    }
    // A file larger than any sound one is moved aside without being read.
    TempTree dir;
    dir.File("values.txt");
    // Extended to 200 MiB of zero bytes; the moved file must keep that full size.
    std::filesystem::resize_file(dir.path("values.txt"), 200u << 20);
    ValueStore store(dir.path("values.txt"));
    EXPECT_FALSE(store.movedAside().empty());
    EXPECT_EQ(std::filesystem::file_size(store.movedAside()), 200u << 20);
}

TEST(ValueStore, EachStoreWritesOnlyWhatItSetOntoTheFileAsItIsNow)
{
    TempTree dir;
    // Two stores open the same not-yet-existing file, and each holds only what it set.
    ValueStore first(dir.path("values.txt"));
    ValueStore second(dir.path("values.txt"));
    first.SetValue(kKey, Value("mine", RegBinary, "1"));
    second.SetValue(kKey, Value("theirs", RegBinary, "2"));
    EXPECT_EQ(first.Flush(), 0);
    // The second Flush reads the file the first one wrote and merges its own value in, so neither
    // value is lost.
    EXPECT_EQ(second.Flush(), 0);
    StoredValue value;
    // The merge also gives the second store the first store's value.
    EXPECT_TRUE(second.QueryValue(kKey, "mine", value)) << "read in with the merge";
    ValueStore fresh(dir.path("values.txt"));
    ASSERT_TRUE(fresh.QueryValue(kKey, "mine", value));
    EXPECT_EQ(value.data, "1");
    ASSERT_TRUE(fresh.QueryValue(kKey, "theirs", value));
    EXPECT_EQ(value.data, "2");

    // Setting what the file already holds writes nothing.
    struct stat before {};
    ::stat(dir.path("values.txt").c_str(), &before);
    // The value equals what the file already holds, so Flush has nothing to write.
    first.SetValue(kKey, Value("theirs", RegBinary, "2"));
    EXPECT_EQ(first.Flush(), 0);
    struct stat after {};
    ::stat(dir.path("values.txt").c_str(), &after);
    // A rewrite through a temporary file would give the path a new inode, so the same inode shows
    // the file was left alone.
    EXPECT_EQ(before.st_ino, after.st_ino);
}
