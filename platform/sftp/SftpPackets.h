#pragma once
// The SFTP packets of protocol version 3 (draft-ietf-secsh-filexfer-02), as the client sends and
// reads them: building requests, and taking replies apart with every length checked, so that a
// server's bytes can never reach past what it sent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sftp {

enum Type : std::uint8_t {
    kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5, kWrite = 6, kLstat = 7, kFstat = 8,
    kSetstat = 9, kFsetstat = 10, kOpendir = 11, kReaddir = 12, kRemove = 13, kMkdir = 14, kRmdir = 15,
    kRealpath = 16, kStat = 17, kRename = 18, kReadlink = 19, kSymlink = 20,
    kStatus = 101, kHandle = 102, kData = 103, kName = 104, kAttrs = 105, kExtended = 200, kExtendedReply = 201,
};

enum Status : std::uint32_t {
    kOk = 0, kEof = 1, kNoSuchFile = 2, kPermissionDenied = 3, kFailure = 4, kBadMessage = 5,
    kNoConnection = 6, kConnectionLost = 7, kOpUnsupported = 8,
    // Later versions' codes, which some servers send anyway.
    kNoSpaceOnFilesystem = 14, kQuotaExceeded = 15, kFileAlreadyExists = 11, kWriteProtect = 12,
    kDirNotEmpty = 18, kNotADirectory = 19, kInvalidFilename = 20, kLinkLoop = 21,
};

enum OpenFlags : std::uint32_t { kOpenRead = 1, kOpenWrite = 2, kOpenAppend = 4, kOpenCreate = 8, kOpenTruncate = 0x10 };

/// The largest packet taken from a server: a read's data (up to 256 KiB) and its framing.
constexpr std::uint32_t kLargestPacket = 256 * 1024 + 1024;

struct Attributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> permissions;  ///< mode bits, file type included
    std::optional<std::uint32_t> mtime;
    bool isDirectory() const { return permissions && (*permissions & 0170000) == 0040000; }
    bool isLink() const { return permissions && (*permissions & 0170000) == 0120000; }
};

/// A request being built: the length is filled in by Finish.
class Request {
public:
    /// type and, for all but INIT, the request's id.
    Request(Type type, std::optional<std::uint32_t> id);
    Request& U32(std::uint32_t value);
    Request& U64(std::uint64_t value);
    Request& String(std::string_view text);
    /// Attributes with only the permissions set (or none).
    Request& Attrs(std::optional<std::uint32_t> permissions = std::nullopt);
    /// The packet's bytes, framed.
    std::string Finish() &&;

private:
    std::string m_bytes;
};

/// A reply taken apart: every read checks what is left and fails (ok() false) past the end.
class Reply {
public:
    /// body: the packet without its length field.
    explicit Reply(std::string body) : m_body(std::move(body)) {}
    Type type() const { return m_body.empty() ? Type{0} : static_cast<Type>(static_cast<unsigned char>(m_body[0])); }
    bool ok() const { return m_ok; }
    std::uint8_t U8();
    std::uint32_t U32();
    std::uint64_t U64();
    std::string String();
    /// A string without copying it: valid while the reply lives.
    std::string_view View();
    Attributes Attrs();
    /// Where the next read starts (1 after the type).
    std::size_t at() const { return m_at; }

private:
    bool Need(std::size_t size);
    std::string m_body;
    std::size_t m_at = 1;
    bool m_ok = true;
};

/// Collects a server's bytes and cuts them into packets.
class PacketReader {
public:
    void Add(const char* data, std::size_t size) { m_bytes.append(data, size); }
    /// The next whole packet's body; nothing while it has not all arrived. A length over
    /// kLargestPacket (or zero) sets broken(): the stream can no longer be trusted.
    std::optional<std::string> Next();
    bool broken() const { return m_broken; }
    void Clear() { m_bytes.clear(); m_start = 0; m_broken = false; }

private:
    std::string m_bytes;
    std::size_t m_start = 0;
    bool m_broken = false;
};

} // namespace sftp
