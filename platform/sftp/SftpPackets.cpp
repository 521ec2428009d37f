/*
 * Encodes SFTP requests and decodes replies in the protocol's big-endian framing. Request appends
 * fields behind a four-byte placeholder that Finish overwrites with the length. Reply reads fields
 * from a cursor that starts after the type byte and turns any overrun into a lasting failure.
 * PacketReader buffers the raw byte stream and cuts whole length-prefixed packets out of it.
 */
#include "platform/sftp/SftpPackets.h"

namespace sftp {

namespace {

// Bits of an attribute block's flags word; Attrs reads the present fields in this order.
constexpr std::uint32_t kAttrSize = 0x1;
constexpr std::uint32_t kAttrUidGid = 0x2;
constexpr std::uint32_t kAttrPermissions = 0x4;
constexpr std::uint32_t kAttrTimes = 0x8;
constexpr std::uint32_t kAttrExtended = 0x80000000;

// Most significant byte first: 0x00000105 is written as 00 00 01 05.
void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

} // namespace

Request::Request(Type type, std::optional<std::uint32_t> id)
{
    m_bytes.assign(4, '\0');  // the length, filled in by Finish
    m_bytes.push_back(static_cast<char>(type));
    // Only INIT goes without an id.
    if (id)
        PutU32(m_bytes, *id);
}

Request& Request::U32(std::uint32_t value)
{
    PutU32(m_bytes, value);
    return *this;
}

Request& Request::U64(std::uint64_t value)
{
    // The high word goes first, as the protocol's 64-bit fields require.
    PutU32(m_bytes, static_cast<std::uint32_t>(value >> 32));
    PutU32(m_bytes, static_cast<std::uint32_t>(value));
    return *this;
}

Request& Request::String(std::string_view text)
{
    // A string is its 32-bit length followed by its bytes, with no terminator.
    PutU32(m_bytes, static_cast<std::uint32_t>(text.size()));
    m_bytes.append(text);
    return *this;
}

Request& Request::Attrs(std::optional<std::uint32_t> permissions)
{
    // Without permissions, only a flags word of 0 is sent.
    PutU32(m_bytes, permissions ? kAttrPermissions : 0);
    if (permissions)
        PutU32(m_bytes, *permissions);
    return *this;
}

std::string Request::Finish() &&
{
    // The prefix does not count itself: a type byte and an id make 5 bytes, so the length is 5.
    const auto length = static_cast<std::uint32_t>(m_bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        m_bytes[static_cast<std::size_t>(i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
    return std::move(m_bytes);
}

bool Reply::Need(std::size_t size)
{
    // Comparing with the remaining count avoids overflow in m_at + size; once a read fails, m_ok
    // stays false and every later read returns zero or empty.
    if (!m_ok || m_body.size() - m_at < size) {
        m_ok = false;
        return false;
    }
    return true;
}

std::uint8_t Reply::U8()
{
    if (!Need(1))
        return 0;
    return static_cast<std::uint8_t>(m_body[m_at++]);
}

std::uint32_t Reply::U32()
{
    if (!Need(4))
        return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(m_body[m_at++]);
    return value;
}

std::uint64_t Reply::U64()
{
    const std::uint64_t high = U32();
    return (high << 32) | U32();
}

std::string Reply::String()
{
    // If the length itself overran, Need fails at once because m_ok is already false.
    const std::uint32_t size = U32();
    if (!Need(size))
        return {};
    std::string text = m_body.substr(m_at, size);
    m_at += size;
    return text;
}

std::string_view Reply::View()
{
    const std::uint32_t size = U32();
    if (!Need(size))
        return {};
    const std::string_view text(m_body.data() + m_at, size);
    m_at += size;
    return text;
}

Attributes Reply::Attrs()
{
    Attributes attributes;
    const std::uint32_t flags = U32();
    // Only fields whose flag is set are present; uid, gid and access time are read and discarded
    // to keep the cursor in place.
    if (flags & kAttrSize)
        attributes.size = U64();
    if (flags & kAttrUidGid) {
        U32();
        U32();
    }
    if (flags & kAttrPermissions)
        attributes.permissions = U32();
    if (flags & kAttrTimes) {
        U32();  // access time
        attributes.mtime = U32();
    }
    if (flags & kAttrExtended) {
        const std::uint32_t count = U32();
        // Extension name and value pairs are skipped; m_ok bounds a huge count.
        for (std::uint32_t i = 0; i < count && m_ok; ++i) {
            String();
            String();
        }
    }
    // A block cut short yields empty Attributes rather than partial fields.
    if (!m_ok)
        return {};
    return attributes;
}

std::optional<std::string> PacketReader::Next()
{
    // Once broken, nothing more comes out until Clear.
    if (m_broken || m_bytes.size() - m_start < 4)
        return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
        length = (length << 8) | static_cast<unsigned char>(m_bytes[m_start + i]);
    if (length == 0 || length > kLargestPacket) {
        m_broken = true;
        return std::nullopt;
    }
    // An incomplete packet leaves the buffer as it is, so a later Add can complete it.
    if (m_bytes.size() - m_start - 4 < length)
        return std::nullopt;
    std::string body = m_bytes.substr(m_start + 4, length);
    m_start += 4 + length;
    if (m_start > 1024 * 1024 || m_start == m_bytes.size()) {  // keep the buffer small without moving it often
        m_bytes.erase(0, m_start);
        m_start = 0;
    }
    return body;
}

} // namespace sftp
