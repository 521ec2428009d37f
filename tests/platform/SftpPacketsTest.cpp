/*
 * Tests the SFTP packet code. Request builds a framed request, PacketReader gathers framed bodies
 * from stream bytes handed over in any pieces, and Reply reads fields from a body in order. A
 * malformed stream marks the reader broken, and any read past a body's end leaves the reply not
 * ok, so a server's lengths cannot make the reader overrun its data.
 */
#include "platform/sftp/SftpPackets.h"

#include <gtest/gtest.h>

namespace {

// Prefixes body with its length as four big-endian bytes; a 9-byte body gets 00 00 00 09.
std::string Framed(const std::string& body)
{
    const auto n = static_cast<std::uint32_t>(body.size());
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)} +
           body;
}

} // namespace

TEST(SftpPackets, ARequestIsFramedAndAReplyReadsBackWhatWasWritten)
{
    sftp::Request request(sftp::kWrite, 7);
    request.String("handle").U64(1ull << 40).String(std::string("a\0b", 3));
    const std::string bytes = std::move(request).Finish();
    sftp::PacketReader reader;
    // In pieces, as a channel hands them over.
    for (char c : bytes) {
        // Next gives nothing until the last byte is in, so a partial packet is never returned.
        EXPECT_FALSE(reader.Next().has_value());
        reader.Add(&c, 1);
    }
    std::optional<std::string> body = reader.Next();
    ASSERT_TRUE(body);
    sftp::Reply reply(*body);
    EXPECT_EQ(reply.type(), sftp::kWrite);
    // The first U32 after the type is the request id, 7.
    EXPECT_EQ(reply.U32(), 7u);
    EXPECT_EQ(reply.String(), "handle");
    EXPECT_EQ(reply.U64(), 1ull << 40);
    EXPECT_EQ(reply.View(), std::string_view("a\0b", 3));
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(reply.U32(), 0u) << "past the end";
    EXPECT_FALSE(reply.ok());
}

TEST(SftpPackets, AServerCannotReachPastWhatItSent)
{
    // broken says whether the reader itself rejects the stream; a bad length inside a whole packet
    // only fails the reply.
    const struct {
        const char* name;
        std::string stream;
        bool broken;
    } cases[] = {
        {"zero length", std::string(4, '\0'), true},
        {"longer than any answer", Framed(std::string(1, '\x67')).replace(0, 4, "\x00\x10\x00\x00", 4), true},
        {"a string longer than its packet", Framed(std::string("\x67\0\0\0\1\xff\xff\xff\xff", 9)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sftp::PacketReader reader;
        reader.Add(c.stream.data(), c.stream.size());
        std::optional<std::string> body = reader.Next();
        EXPECT_EQ(reader.broken(), c.broken);
        if (!body)
            continue;
        sftp::Reply reply(*body);
        reply.U32();
        // A string whose length runs past the packet reads as empty and marks the reply not ok.
        EXPECT_TRUE(reply.View().empty());
        EXPECT_FALSE(reply.ok());
    }
}

TEST(SftpPackets, AttributesAreReadWhateverFlagsTheyCarry)
{
    // size, uid/gid, permissions (a directory), times and one extension.
    const std::string body = std::string("\x69\0\0\0\1", 5) + std::string("\x80\0\0\x0f", 4) + std::string("\0\0\0\0\0\0\1\0", 8) +
                             std::string(8, '\0') + std::string("\0\0\x41\xed", 4) + std::string("\0\0\0\5\0\0\0\6", 8) +
                             std::string("\0\0\0\1", 4) + std::string("\0\0\0\1x\0\0\0\1y", 10);
    sftp::Reply reply(body);
    EXPECT_EQ(reply.U32(), 1u);
    const sftp::Attributes attributes = reply.Attrs();
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(attributes.size, 256u);
    EXPECT_TRUE(attributes.isDirectory());
    EXPECT_EQ(attributes.mtime, 6u);
    // Dropping the last three bytes cuts into the extension's last field.
    sftp::Reply cut(body.substr(0, body.size() - 3));
    cut.U32();
    cut.Attrs();
    EXPECT_FALSE(cut.ok()) << "an extension cut short";
}
