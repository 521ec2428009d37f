/*
 * Computes digests of a file's first bytes, on the server through FtpConnection commands and
 * locally through OpenSSL, so the two can be compared as lowercase hex. RemoteDigestAlgorithm
 * picks the algorithm from the connection's features. RemotePrefixDigest repeats the same feature
 * test to choose between HASH with RANG and the XSHA256/XMD5 commands. LocalPrefixDigest must be
 * given that same algorithm name for the two results to match.
 */
#include "platform/ftp/PrefixDigest.h"

#include "platform/fs/LocalFile.h"
#include "platform/ftp/FtpConnection.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Only these three names are known; any other gives nullptr, which callers take as unsupported.
const EVP_MD* Digest(const std::string& algorithm)
{
    if (algorithm == "SHA-256")
        return EVP_sha256();
    if (algorithm == "SHA-1")
        return EVP_sha1();
    if (algorithm == "MD5")
        return EVP_md5();
    return nullptr;
}

// Two hex characters per digest byte: 64 for SHA-256, 40 for SHA-1, 32 for MD5. It is only reached
// with names Digest knows.
std::size_t HexLength(const std::string& algorithm) { return static_cast<std::size_t>(EVP_MD_get_size(Digest(algorithm))) * 2; }

// The one word of the reply that is a digest of the expected length.
std::optional<std::string> DigestIn(const std::string& reply, const std::string& algorithm)
{
    // Skips the reply code and its separator (as in "213 "). The remaining words are tried in
    // order, and the first of the right length that is all hex wins, lowercased to match
    // LocalPrefixDigest's output.
    std::istringstream words(reply.size() > 4 ? reply.substr(4) : std::string());
    std::string word;
    while (words >> word) {
        if (word.size() == HexLength(algorithm) &&
            std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
            std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return word;
        }
    }
    return std::nullopt;
}

// "SHA-256*;SHA-1;MD5": the starred one is the server's current choice.
std::optional<std::string> HashChoice(const std::string& offered)
{
    std::istringstream list(offered);
    std::string item;
    while (std::getline(list, item, ';')) {
        // Only a starred item counts; an unstarred list, or a starred name Digest does not know,
        // gives nothing rather than another entry.
        if (!item.empty() && item.back() == '*') {
            item.pop_back();
            if (Digest(item) != nullptr)
                return item;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> RemoteDigestAlgorithm(const FtpConnection& connection)
{
    // HASH is used only alongside RANG STREAM, since a prefix needs a range. When both are
    // offered, the X commands are not tried even if HashChoice finds nothing. XSHA256 is preferred
    // over XMD5.
    if (const auto offered = connection.Feature("HASH"); offered && connection.HasFeature("RANG STREAM"))
        return HashChoice(*offered);
    if (connection.HasFeature("XSHA256"))
        return "SHA-256";
    if (connection.HasFeature("XMD5"))
        return "MD5";
    return std::nullopt;
}

std::optional<PrefixDigest> RemotePrefixDigest(FtpConnection& connection, const std::string& path, std::uint64_t length)
{
    const std::optional<std::string> algorithm = RemoteDigestAlgorithm(connection);
    // Zero length gives nothing, which also keeps length - 1 below from wrapping.
    if (!algorithm || length == 0)
        return std::nullopt;
    FtpReply reply;
    // This is the same test as in RemoteDigestAlgorithm, so here algorithm is the server's HASH
    // choice; ten bytes send "RANG 0 9".
    if (connection.HasFeature("RANG STREAM") && connection.Feature("HASH")) {
        // RANG names the last byte, not the end.
        if (connection.Command("RANG 0 " + std::to_string(length - 1)).code != 350)
            return std::nullopt;
        reply = connection.Command("HASH " + path);
        connection.Command("RANG 1 0");  // the range would hold for the next transfer too
    } else {
        // The X commands take a start of 0 and then length itself, as in "XSHA256 /a 0 10" for ten
        // bytes.
        reply = connection.Command((*algorithm == "MD5" ? "XMD5 " : "XSHA256 ") + path + " 0 " + std::to_string(length));
    }
    if (!reply.completion())
        return std::nullopt;
    const std::optional<std::string> hex = DigestIn(reply.text, *algorithm);
    if (!hex)
        return std::nullopt;
    return PrefixDigest{*algorithm, *hex};
}

std::optional<PrefixDigest> LocalPrefixDigest(const std::string& path, std::uint64_t length, const std::string& algorithm,
                                              const std::function<bool()>& keepGoing)
{
    const EVP_MD* digest = Digest(algorithm);
    if (digest == nullptr)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1)
        return std::nullopt;
    try {
        auto file = LocalFile::OpenRead(path);
        // Reads at most 1 MiB at a time and never past length: 2.5 MiB takes reads of 1, 1 and 0.5
        // MiB.
        std::vector<char> block(1 << 20);
        std::uint64_t left = length;
        while (left > 0) {
            const std::size_t n = file->Read(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size())));
            // A read of zero means the file is shorter than length. keepGoing is asked after every
            // block, the last one included.
            if (n == 0 || !keepGoing())
                return std::nullopt;
            EVP_DigestUpdate(context.get(), block.data(), n);
            left -= n;
        }
    } catch (const FileError&) {
        return std::nullopt;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), value, &size);
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lowercase hex characters, high nibble first: 0x3c gives "3c".
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[value[i] >> 4];
        hex += kHex[value[i] & 15];
    }
    return PrefixDigest{algorithm, hex};
}

// Both members only forward to the free functions above.
std::optional<std::string> FtpConnection::DigestAlgorithm() const { return RemoteDigestAlgorithm(*this); }

std::optional<PrefixDigest> FtpConnection::PrefixDigestOf(const std::string& path, std::uint64_t length)
{
    return RemotePrefixDigest(*this, path, length);
}
