#include "core/address/Location.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

TEST(Location, ParsesLocalPathsAndFtpAddresses)
{
    struct Case {
        const char* text;
        bool ok;
        bool remote = false;
        const char* host = "";
        std::uint16_t port = 0;
        const char* user = "";
        const char* password = "";
        const char* path = "";
    };
    const Case cases[] = {
        {"/home/ann", true, false, "", 0, "anonymous", "", "/home/ann"},
        {"ftp://ftp.example.org", true, true, "ftp.example.org", 0, "anonymous", "guest@example.com", "/"},
        {"ftp://ann:s%40cret@host:2121/pub/a%20b", true, true, "host", 2121, "ann", "s@cret", "/pub/a b"},
        {"ftp://ann@host/", true, true, "host", 0, "ann", "guest@example.com", "/"},
        {"ftp://[::1]:21/x", true, true, "::1", 21, "anonymous", "guest@example.com", "/x"},
        {"FTP://host/caf%E9/%C3%A9", true, true, "host", 0, "anonymous", "guest@example.com", "/caf\xe9/\xc3\xa9"},
        {"ftp://ann:@host/", true, true, "host", 0, "ann", "", "/"},
        {"ftp://host:0/", false},
        {"ftp://host:70000/", false},
        {"ftp://host:21x/", false},
        {"ftp:///path", false},
        {"ftp://host/%zz", false},
        {"ftp://host/%4", false},
        {"ftp://host/a b", false},
        {"ftp://[::1/x", false},
        {"ftp://[::1]x/", false},
        {"ftp://ho st/", false},
        {"ftp://a%2Fb/", false},  // a host name holds no escapes
        {"ftp://Ann@FTP.Example.org/Pub", true, true, "ftp.example.org", 0, "Ann", "guest@example.com", "/Pub"},
        {"ftp://host/why?%23not#", true, true, "host", 0, "anonymous", "guest@example.com", "/why?#not#"},
        {"ftp://host:/x", true, true, "host", 0, "anonymous", "guest@example.com", "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<Location> location = ParseLocation(c.text, error);
        ASSERT_EQ(location.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(location->remote, c.remote);
        EXPECT_EQ(location->host, c.host);
        EXPECT_EQ(location->port, c.port);
        EXPECT_EQ(location->user, c.user);
        if (c.remote) {
            EXPECT_EQ(location->password, c.password);
            // Only the address's own password counts as given, an empty one included.
            EXPECT_EQ(location->namesPassword, std::string(c.text).find(":s%40") != std::string::npos ||
                                                   std::string(c.text).find("ann:@") != std::string::npos);
        }
        EXPECT_EQ(location->path, c.path);
    }
}

TEST(Location, IsShownWithoutItsPassword)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ftp://ann:s%40cret@host:2121/pub", "ftp://ann:****@host:2121/pub"},
        {"sftp://ann:p@ss@host/x", "sftp://ann:****@host/x"},
        {"ftp://ann:@host/", "ftp://ann:****@host/"},
        {"ftp://ann@host/", "ftp://ann@host/"},
        {"ftp://host/a:b@c", "ftp://host/a:b@c"},
        {"/home/a:b@c", "/home/a:b@c"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(Shown(text), shown) << text;
}

TEST(Location, TheSchemeChoosesTheProtocolTheEncryptionAndTheDefaultUser)
{
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const struct {
        const char* text;
        RemoteProtocol protocol;
        FtpSecurity security;
        std::string user;
        std::string password;
    } cases[] = {
        {"ftp://host/", RemoteProtocol::Ftp, FtpSecurity::TlsIfAvailable, "anonymous", "guest@example.com"},
        {"ftpes://host/", RemoteProtocol::Ftp, FtpSecurity::RequireExplicitTls, "anonymous", "guest@example.com"},
        {"FTPS://host/", RemoteProtocol::Ftp, FtpSecurity::ImplicitTls, "anonymous", "guest@example.com"},
        {"sftp://host/", RemoteProtocol::Sftp, FtpSecurity::TlsIfAvailable, me->pw_name, ""},
        {"SFTP://ann:pw@host/", RemoteProtocol::Sftp, FtpSecurity::TlsIfAvailable, "ann", "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<Location> location = ParseLocation(c.text, error);
        ASSERT_TRUE(location) << error;
        EXPECT_TRUE(location->remote);
        EXPECT_EQ(location->protocol, c.protocol);
        EXPECT_EQ(location->security, c.security);
        EXPECT_EQ(location->host, "host");
        EXPECT_EQ(location->user, c.user);
        EXPECT_EQ(location->password, c.password);
    }
}
