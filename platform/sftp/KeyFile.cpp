#include "platform/sftp/KeyFile.h"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t kLargestKeyFile = 64 * 1024;
constexpr char kOpenSsh[] = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr char kMagic[] = "openssh-key-v1";  // and its NUL

} // namespace

std::optional<bool> KeyFileIsEncrypted(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(kLargestKeyFile, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.find("PRIVATE KEY-----") == std::string::npos)
        return std::nullopt;
    if (text.find(kOpenSsh) == std::string::npos)  // PEM
        return text.find("ENCRYPTED") != std::string::npos;

    // openssh-key-v1: the magic, then the cipher's name as a string ("none" when plain).
    std::stringstream lines(text.substr(text.find(kOpenSsh) + sizeof kOpenSsh - 1));
    std::string base64, line;
    while (std::getline(lines, line) && line.rfind("-----END", 0) != 0) {
        for (char c : line)
            if (c != '\r' && c != ' ')
                base64 += c;
    }
    base64.resize(base64.size() / 4 * 4);
    std::string bytes(base64.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    if (n < static_cast<int>(sizeof kMagic + 4) || bytes.compare(0, sizeof kMagic, std::string(kMagic, sizeof kMagic)) != 0)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + sizeof kMagic;
    const std::size_t length = (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
    if (length > 64 || sizeof kMagic + 4 + length > static_cast<std::size_t>(n))
        return std::nullopt;
    return bytes.compare(sizeof kMagic + 4, length, "none") != 0;
}
