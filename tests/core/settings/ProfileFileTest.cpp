#include "platform/archive/Archive.h"
#include "core/settings/ProfileStore.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

std::string Body(const PROFILE& profile)
{
    ArchiveWriter writer;
    profile.Serialize(writer);
    return writer.bytes();
}

std::string File(const ProfileStore& store)
{
    ArchiveWriter writer;
    store.Write(writer);
    return writer.bytes();
}

// Reads a file into store; returns whether it read to the end without damage.
bool Read(const std::string& bytes, ProfileStore& store)
{
    std::istringstream in(bytes);
    ArchiveReader reader(in, bytes.size());
    try {
        store.Read(reader);
        return true;
    } catch (const ArchiveError&) {
        return false;
    }
}

std::unique_ptr<PROFILE> Named(const std::string& name)
{
    auto profile = std::make_unique<PROFILE>();
    profile->name = name;
    return profile;
}

const std::string kEmptyBody(24, '\0');
const std::string kClassRecord = Bytes({0xff, 0xff, 0x03, 0x00, 0x07, 0x00}) + "PROFILE";

} // namespace

TEST(ProfileFile, BodiesAndTextsByteForByte)
{
    EXPECT_EQ(Body(PROFILE{}), kEmptyBody);

    PROFILE sample;
    sample.port = 21;
    EXPECT_EQ(Body(sample).substr(14, 2), Bytes({0x15, 0x00})) << "the port after six texts and two flags";

    struct Case {
        std::size_t length;
        std::string prefix;
    };
    for (const Case& c : {Case{0, Bytes({0x00})}, Case{254, Bytes({0xfe})}, Case{255, Bytes({0xff, 0xff, 0x00})},
                          Case{65533, Bytes({0xff, 0xfd, 0xff})}, Case{65534, Bytes({0xff, 0xff, 0xff, 0xfe, 0xff, 0x00, 0x00})},
                          Case{70000, Bytes({0xff, 0xff, 0xff, 0x70, 0x11, 0x01, 0x00})}}) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        ArchiveWriter writer;
        writer.WriteText(text);
        EXPECT_EQ(writer.bytes(), c.prefix + text);
        std::istringstream in(writer.bytes());
        ArchiveReader reader(in, writer.bytes().size());
        EXPECT_EQ(reader.ReadText(), text);
        EXPECT_EQ(reader.left(), 0u);
    }
}

TEST(ProfileFile, ReadsSixteenBitTextsAsUtf8)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {Bytes({0xff, 0xfe, 0xff, 0x02, 'h', 0, 'i', 0}), "hi"},
        {Bytes({0xff, 0xfe, 0xff, 0x00}), ""},
        {Bytes({0xff, 0xfe, 0xff, 0x02, 0xe9, 0x00, 0xac, 0x20}), "\xc3\xa9\xe2\x82\xac"},           // é €
        {Bytes({0xff, 0xfe, 0xff, 0x02, 0x3d, 0xd8, 0x00, 0xde}), "\xf0\x9f\x98\x80"},               // a surrogate pair
        {Bytes({0xff, 0xfe, 0xff, 0xff, 0x01, 0x00, 'a', 0}), "a"},                                   // 2-byte count
        {Bytes({0xff, 0xfe, 0xff, 0x01, 0x00, 0xd8}), "\xef\xbf\xbd"},                              // lone surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.bytes);
        ArchiveReader reader(in, c.bytes.size());
        EXPECT_EQ(reader.ReadText(), c.text);
    }
}

TEST(ProfileFile, OneProfileIsTheFortyTwoByteFile)
{
    ProfileStore store;
    store.SetAt("a", Named("a"));
    const std::string expected = Bytes({0x01, 0x00, 0x01, 'a'}) + kClassRecord + Bytes({0x01, 'a'}) + std::string(23, '\0');
    EXPECT_EQ(File(store), expected);
    EXPECT_EQ(expected.size(), 42u);

    ProfileStore back;
    ASSERT_TRUE(Read(expected, back));
    ASSERT_NE(back.Lookup("a"), nullptr);
    EXPECT_EQ(back.Lookup("a")->name, "a");
}

TEST(ProfileFile, LaterEntriesReferToTheClassRecord)
{
    ProfileStore store;
    store.SetAt("a", Named("a"));
    store.SetAt("b", Named("b"));
    const std::string file = File(store);
    EXPECT_EQ(file.find("PROFILE"), file.rfind("PROFILE")) << "the class record is written once";
    // "a" (bucket 97 % 17 = 12) and "b" (98 % 17 = 13): the second entry carries 01 80.
    const std::string second = Bytes({0x01, 'b', 0x01, 0x80, 0x01, 'b'});
    EXPECT_NE(file.find(second), std::string::npos);
}

TEST(ProfileFile, ReadsEverySchemaAndKeepsWhatCameBeforeDamage)
{
    const std::string entryA = Bytes({0x01, 'a'});
    const std::string body = Bytes({0x01, 'a'}) + std::string(23, '\0');
    for (int schema : {1, 2, 3, 4, 0x8003}) {
        SCOPED_TRACE(schema);
        const std::string file = Bytes({0x01, 0x00}) + entryA +
                                 Bytes({0xff, 0xff, schema & 0xff, schema >> 8, 0x07, 0x00}) + "PROFILE" + body;
        ProfileStore store;
        EXPECT_TRUE(Read(file, store));
        EXPECT_EQ(store.size(), 1u);
    }

    struct Case {
        const char* what;
        std::string file;
        std::size_t profiles;
    };
    const std::string one = entryA + kClassRecord + body;
    const Case damaged[] = {
        {"count 2, ends after the first entry", Bytes({0x02, 0x00}) + one, 1},
        {"zero bytes", "", 0},
        {"body cut short", Bytes({0x01, 0x00}) + entryA + kClassRecord + body.substr(0, 10), 0},
        {"unknown class", Bytes({0x01, 0x00}) + entryA + Bytes({0xff, 0xff, 3, 0, 5, 0}) + "OTHER" + body, 0},
        {"back-reference to an object", Bytes({0x02, 0x00}) + one + Bytes({0x01, 'b', 0x02, 0x00}), 1},
        {"reference to no class", Bytes({0x01, 0x00}) + entryA + Bytes({0x05, 0x80}) + body, 0},
        {"text length of 4 GiB", Bytes({0x01, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), 0},
        {"entry count of 4 billion", Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}) + one, 1},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        ProfileStore store;
        EXPECT_FALSE(Read(c.file, store));
        EXPECT_EQ(store.size(), c.profiles);
    }
}

TEST(ProfileFile, ManyProfilesRoundTripInTheMapsOrder)
{
    ProfileStore store;
    for (int i = 0; i < 300; ++i) {
        auto profile = Named("host " + std::to_string(i));
        profile->host = "ftp" + std::to_string(i) + ".example.org";
        profile->user = "user";
        profile->password = std::string(static_cast<std::size_t>(i), 'p');
        profile->savePassword = i % 2;
        profile->anonymous = 7;  // any value is kept
        profile->reserved = "kept";
        profile->rootDir = "/pub/" + std::to_string(i);
        profile->port = static_cast<std::uint16_t>(60000 + i);
        profile->useDefaultPort = i % 3 == 0;
        profile->passive = 1;
        const std::string name = profile->name;
        store.SetAt(name, std::move(profile));
    }
    const std::vector<std::string> order = store.Names();
    for (std::size_t i = 1; i < order.size(); ++i)
        ASSERT_LE(ProfileStore::Bucket(order[i - 1]), ProfileStore::Bucket(order[i])) << "buckets in order";

    ProfileStore back;
    ASSERT_TRUE(Read(File(store), back));
    // Reading inserts in file order, so each bucket comes back reversed; writing it again
    // restores the original order, and every profile is equal.
    EXPECT_EQ(back.size(), store.size());
    for (const std::string& name : order) {
        SCOPED_TRACE(name);
        ASSERT_NE(back.Lookup(name), nullptr);
        EXPECT_EQ(Body(*back.Lookup(name)), Body(*store.Lookup(name)));
    }
}

TEST(ProfileStore, BucketsAndOrder)
{
    EXPECT_EQ(ProfileStore::Bucket("a"), 97u % 17);
    EXPECT_EQ(ProfileStore::Bucket(""), 0u);
    // Bytes above 0x7f count as negative: h = 0 * 33 + (-1).
    EXPECT_EQ(ProfileStore::Bucket("\xff"), 0xffffffffu % 17);
    EXPECT_EQ(ProfileStore::Bucket("ab"), (97u * 33 + 98) % 17);

    // "a" and "r" (114 % 17 = 12) share a bucket: the newer comes first.
    ProfileStore store;
    store.SetAt("a", Named("a"));
    store.SetAt("b", Named("b"));
    store.SetAt("r", Named("r"));
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"r", "a", "b"}));
    store.SetAt("a", Named("a2"));
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"r", "a", "b"})) << "replacing keeps the place";
    EXPECT_EQ(store.Lookup("a")->name, "a2");
    EXPECT_TRUE(store.RemoveKey("r"));
    EXPECT_FALSE(store.RemoveKey("r"));
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"a", "b"}));
}

TEST(ProfileFile, TheEncryptionChoiceLivesInTheReservedTextBesideWhatOthersPutThere)
{
    const struct {
        const char* reserved;
        FtpSecurity read;
        FtpSecurity set;
        const char* written;
    } cases[] = {
        {"", FtpSecurity::TlsIfAvailable, FtpSecurity::ImplicitTls, "tls=implicit"},
        {"tls=plain", FtpSecurity::PlainOnly, FtpSecurity::RequireExplicitTls, "tls=explicit"},
        {"x=1;tls=implicit;junk", FtpSecurity::ImplicitTls, FtpSecurity::PlainOnly, "x=1;junk;tls=plain"},
        {"tls=from-the-future", FtpSecurity::TlsIfAvailable, FtpSecurity::TlsIfAvailable, "tls=if-available"},
        {"an old note", FtpSecurity::TlsIfAvailable, FtpSecurity::RequireExplicitTls, "an old note;tls=explicit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reserved);
        PROFILE profile;
        profile.reserved = c.reserved;
        EXPECT_EQ(profile.security(), c.read);
        profile.setSecurity(c.set);
        EXPECT_EQ(profile.reserved, c.written);
        PROFILE read;
        const std::string body = Body(profile);
        std::istringstream in(body);
        ArchiveReader reader(in, body.size());
        read.Serialize(reader);
        EXPECT_EQ(read.security(), c.set) << "through the profile file";
    }
}
