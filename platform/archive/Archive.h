#pragma once
// The byte encoding of the profile file: little-endian integers and length-prefixed texts.
// The writer appends to a byte string; the reader pulls from a stream of known size and
// throws ArchiveError instead of reading past the end, so a damaged file can neither crash
// the program nor make it allocate more than the file holds.

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArchiveWriter {
public:
    void WriteU8(std::uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteBytes(const std::string& bytes) { m_bytes += bytes; }

    /// A text: its length (1 byte below 255; 0xFF and 2 bytes up to 65533; 0xFF, 0xFFFF and
    /// 4 bytes beyond), then its bytes with no terminator.
    void WriteText(const std::string& text);

    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

class ArchiveReader {
public:
    /// Reads at most size bytes from in.
    ArchiveReader(std::istream& in, std::uint64_t size) : m_in(in), m_left(size) {}

    /// Each throws ArchiveError when fewer bytes are left than it needs.
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::string ReadBytes(std::uint64_t count);

    /// A text in any of the writer's forms, or in the 16-bit form (0xFF, 0xFFFE, then a
    /// length in characters and UTF-16LE text), which comes back as UTF-8.
    std::string ReadText();

    std::uint64_t left() const { return m_left; }

private:
    std::istream& m_in;
    std::uint64_t m_left;
};

/// UTF-16LE bytes to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const std::string& bytes);
