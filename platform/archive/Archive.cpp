/*
 * Writes and reads a little-endian archive format whose texts carry a length prefix of varying
 * width and may be stored as UTF-16LE, which is turned into UTF-8 when read. The reader counts the
 * bytes it may still take in m_left and throws ArchiveError on any read beyond that or beyond the
 * stream's end, so a damaged length fails instead of reading on.
 */
#include "platform/archive/Archive.h"

void ArchiveWriter::WriteU16(std::uint16_t value)
{
    // Low byte first: 0x1234 is written as 0x34 and then 0x12.
    WriteU8(static_cast<std::uint8_t>(value));
    WriteU8(static_cast<std::uint8_t>(value >> 8));
}

void ArchiveWriter::WriteU32(std::uint32_t value)
{
    WriteU16(static_cast<std::uint16_t>(value));
    WriteU16(static_cast<std::uint16_t>(value >> 16));
}

void ArchiveWriter::WriteText(const std::string& text)
{
    const std::uint64_t length = text.size();
    // A length below 0xFF takes one byte; 0xFF announces a 16-bit length, and 0xFF followed by
    // 0xFFFF a 32-bit one, so 300 is written as FF 2C 01.
    if (length < 0xff) {
        WriteU8(static_cast<std::uint8_t>(length));
    } else if (length < 0xfffe) {
        // 0xFFFE itself would read as the mark of a 16-bit text.
        WriteU8(0xff);
        WriteU16(static_cast<std::uint16_t>(length));
    } else {
        WriteU8(0xff);
        WriteU16(0xffff);
        WriteU32(static_cast<std::uint32_t>(length));
    }
    WriteBytes(text);
}

std::uint8_t ArchiveReader::ReadU8()
{
    if (m_left < 1)
        throw ArchiveError("unexpected end of file");
    const int c = m_in.get();
    if (c == std::char_traits<char>::eof())
        throw ArchiveError("unexpected end of file");
    --m_left;
    return static_cast<std::uint8_t>(c);
}

std::uint16_t ArchiveReader::ReadU16()
{
    // The low byte is read in its own statement because the order in which the two operands of |
    // are read would be unspecified.
    const std::uint16_t low = ReadU8();
    return static_cast<std::uint16_t>(low | (ReadU8() << 8));
}

std::uint32_t ArchiveReader::ReadU32()
{
    const std::uint32_t low = ReadU16();
    return low | (static_cast<std::uint32_t>(ReadU16()) << 16);
}

std::string ArchiveReader::ReadBytes(std::uint64_t count)
{
    // Checked before allocating: a damaged length must not cost more than the file holds.
    if (count > m_left)
        throw ArchiveError("unexpected end of file");
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (!m_in.read(bytes.data(), static_cast<std::streamsize>(count)))
        throw ArchiveError("unexpected end of file");
    m_left -= count;
    return bytes;
}

std::string ArchiveReader::ReadText()
{
    bool wide = false;
    std::uint64_t length = ReadU8();
    // For FF 2C 01 the word 300 is neither the wide mark nor 0xFFFF, so length becomes 300; FF FF
    // FF is followed by a 32-bit length.
    if (length == 0xff) {
        std::uint16_t word = ReadU16();
        if (word == 0xfffe) {
            // A 16-bit text: the length starts over, counting characters.
            wide = true;
            // In the wide case the new prefix counts UTF-16 units, which are read below as two
            // bytes each.
            length = ReadU8();
            if (length == 0xff)
                word = ReadU16();
        }
        if (length == 0xff)
            length = word < 0xffff ? word : ReadU32();
    }
    if (!wide)
        return ReadBytes(length);
    return Utf16LeToUtf8(ReadBytes(length * 2));
}

namespace {

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

} // namespace

std::string Utf16LeToUtf8(const std::string& bytes)
{
    std::string out;
    // An odd last byte is not a whole unit and is left out.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&bytes](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(i);
        // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600.
        if (u >= 0xd800 && u < 0xdc00 && i + 1 < units && unit(i + 1) >= 0xdc00 && unit(i + 1) < 0xe000) {
            AppendUtf8(out, 0x10000 + ((u - 0xd800) << 10) + (unit(i + 1) - 0xdc00));
            ++i;
        } else if (u >= 0xd800 && u < 0xe000) {
            // A surrogate without its partner becomes U+FFFD.
            AppendUtf8(out, 0xfffd);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}
