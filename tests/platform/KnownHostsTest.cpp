/*
 * These tests check a known_hosts reader and writer using made-up key blobs. Check returns a
 * verdict and a line number for a host, port and key, and the table drives it over many small
 * files. Add is tested creating the file and its directory with restricted permissions, writing
 * hashed host lines, and appending to existing contents without changing them. Fingerprint and
 * TypeOf are checked on a key blob and on a malformed one.
 */
#include "platform/sftp/KnownHosts.h"

#include "../support/TempTree.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

namespace {

// A key's wire encoding: its type as an SSH string, then (here) made-up bytes.
KnownHostKey Key(const std::string& type, const std::string& body)
{
    // This is a four-byte big-endian length with only the low byte set, so it is correct only for
    // type names shorter than 256 bytes; "ssh-ed25519" gives 0,0,0,11.
    std::string blob = {0, 0, 0, static_cast<char>(type.size())};
    return {type, blob + type + body};
}

std::string Base64(const std::string& bytes)
{
    // EVP_EncodeBlock writes 4 characters per started 3 bytes plus a terminating NUL; resizing to
    // its return value drops the NUL. For example, 14 bytes need 20 characters and a 21-byte
    // buffer.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                                        static_cast<int>(bytes.size()))));
    return out;
}

} // namespace

TEST(KnownHosts, FindsTheHostsKeyByNamePatternAndPortAndTellsAChangeByLine)
{
    const KnownHostKey ours = Key("ssh-ed25519", "ours");
    const KnownHostKey other = Key("ssh-ed25519", "other");
    const KnownHostKey rsa = Key("ssh-rsa", "rsa");
    // The line starts with a space so it can be appended straight after a host pattern, and it
    // ends with a comment field that Check must ignore.
    const std::string line = " ssh-ed25519 " + Base64(ours.blob) + " comment\n";
    const std::string otherLine = " ssh-ed25519 " + Base64(other.blob) + "\n";
    using V = KnownHosts::Verdict;
    struct Case {
        const char* what;
        std::string file;
        std::string host;
        unsigned port;
        V verdict;
        std::size_t line;
    };
    const Case cases[] = {
        {"by name", "example.net" + line, "example.net", 22, V::Known, 0},
        {"in a list, any case", "a.org,EXAMPLE.net" + line, "example.NET", 22, V::Known, 0},
        {"by wildcard", "*.example.net" + line, "ftp.example.net", 22, V::Known, 0},
        {"by question mark", "host?.net" + line, "host7.net", 22, V::Known, 0},
        {"negated", "*.net,!bad.net" + line, "bad.net", 22, V::Unknown, 0},
        {"with its port", "[example.net]:2222" + line, "example.net", 2222, V::Known, 0},
        {"not on another port", "example.net" + line, "example.net", 2222, V::Unknown, 0},
        {"after comments and blanks", "# note\n\n   \nexample.net" + line, "example.net", 22, V::Known, 0},
        {"another host's key", "other.net" + otherLine, "example.net", 22, V::Unknown, 0},
        {"a key of another type only", "example.net ssh-rsa " + Base64(rsa.blob) + "\n", "example.net", 22, V::Unknown, 0},
        {"changed, on line 2", "# note\nexample.net" + otherLine, "example.net", 22, V::Changed, 2},
        {"an old key beside the current one", "example.net" + otherLine + "example.net" + line, "example.net", 22, V::Known, 0},
        {"revoked", "@revoked *" + line + "example.net" + line, "example.net", 22, V::Revoked, 1},
        {"revoked after the host's own line", "example.net" + line + "# later\n@revoked *" + line, "example.net", 22, V::Revoked, 3},
        {"a certificate authority is no host key", "@cert-authority example.net" + otherLine, "example.net", 22, V::Unknown, 0},
        {"malformed lines are passed over", "example.net ssh-ed25519 !!!\nexample.net\n" + std::string("example.net") + line,
         "example.net", 22, V::Known, 0},
    };
    TempTree dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.File("known_hosts", c.file);
        // Every case rewrites the same file and builds a new KnownHosts, so no state carries over
        // between cases.
        const KnownHosts::Result result = KnownHosts(dir.path("known_hosts")).Check(c.host, c.port, ours);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.line, c.line);
    }
    // A file that does not exist means the host is unknown, not an error.
    EXPECT_EQ(KnownHosts(dir.path("missing")).Check("example.net", 22, ours).verdict, V::Unknown);
}

TEST(KnownHosts, AddsHashedLinesWithoutTouchingTheOthers)
{
    TempTree dir;
    const std::string file = dir.path("ssh/known_hosts");  // neither the file nor its directory exists
    const KnownHosts known(file);
    const KnownHostKey key = Key("ssh-ed25519", "key");
    // A return of 0 means the entry was added.
    ASSERT_EQ(known.Add("example.net", 2222, key), 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.path("ssh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string first = ReadFile(file);
    // The hashed entry starts with "|1|" and never has the host name in clear text, but Check
    // still finds it.
    EXPECT_EQ(first.rfind("|1|", 0), 0u);
    EXPECT_EQ(first.find("example.net"), std::string::npos);
    EXPECT_EQ(known.Check("example.net", 2222, key).verdict, KnownHosts::Verdict::Known);
    // The port is part of what is hashed, so the same host on port 22 does not match an entry
    // added for 2222.
    EXPECT_EQ(known.Check("example.net", 22, key).verdict, KnownHosts::Verdict::Unknown);

    // A last line without its end gets one; what was there stays byte for byte.
    dir.File("ssh/known_hosts", first + "# mine, unterminated");
    ASSERT_EQ(known.Add("second.net", 22, key), 0);
    const std::string both = ReadFile(file);
    // Only a prefix is compared: the old bytes, the newline Add supplied, then the start of the
    // new hashed line.
    EXPECT_EQ(both.rfind(first + "# mine, unterminated\n|1|", 0), 0u) << both;
    EXPECT_EQ(known.Check("second.net", 22, key).verdict, KnownHosts::Verdict::Known);

    EXPECT_EQ(KnownHosts::Fingerprint(Key("ssh-ed25519", "")).rfind("SHA256:", 0), 0u);
    EXPECT_EQ(KnownHosts::TypeOf(key.blob), "ssh-ed25519");
    // A length prefix of 0xffffffff runs past the 6-byte blob, so no type can be read and TypeOf
    // returns an empty string.
    EXPECT_EQ(KnownHosts::TypeOf(std::string("\xff\xff\xff\xffxx", 6)), "");
}
