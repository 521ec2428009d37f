#include "platform/sftp/KnownHosts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Base64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Nothing when text is no base64.
std::optional<std::string> Unbase64(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size;  // EVP_DecodeBlock counts the padding as bytes
    out.resize(size);
    return out;
}

std::string HashName(const std::string& salt, const std::string& name)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()), reinterpret_cast<const unsigned char*>(name.data()),
         name.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// OpenSSH's pattern match: '*' any run, '?' any one character, case-insensitive.
bool Wildcard(const char* pattern, const char* text)
{
    for (;; ++pattern, ++text) {
        if (*pattern == '\0')
            return *text == '\0';
        if (*pattern == '*') {
            for (;; ++text) {
                if (Wildcard(pattern + 1, text))
                    return true;
                if (*text == '\0')
                    return false;
            }
        }
        if (*text == '\0')
            return false;
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*text)))
            return false;
    }
}

// Whether a line's host field names name: a hashed entry, or a list of patterns where a
// matching negated one ("!pattern") rules the line out.
bool NamesHost(const std::string& field, const std::string& name)
{
    if (field.rfind("|1|", 0) == 0) {
        const std::size_t bar = field.find('|', 3);
        if (bar == std::string::npos)
            return false;
        const auto salt = Unbase64(field.substr(3, bar - 3));
        const auto hash = Unbase64(field.substr(bar + 1));
        return salt && hash && HashName(*salt, name) == *hash;
    }
    bool named = false;
    std::stringstream patterns(field);
    std::string pattern;
    while (std::getline(patterns, pattern, ',')) {
        const bool negated = !pattern.empty() && pattern[0] == '!';
        if (Wildcard((negated ? pattern.substr(1) : pattern).c_str(), name.c_str())) {
            if (negated)
                return false;
            named = true;
        }
    }
    return named;
}

} // namespace

std::string KnownHosts::NameOf(const std::string& host, unsigned port)
{
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

std::string KnownHosts::Fingerprint(const KnownHostKey& key)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key.blob.data()), key.blob.size(), digest);
    std::string text = Base64(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return "SHA256:" + text;
}

std::string KnownHosts::TypeOf(const std::string& blob)
{
    if (blob.size() < 4)
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t length = (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
    if (length == 0 || length > 64 || length > blob.size() - 4)
        return {};
    return blob.substr(4, length);
}

KnownHosts::Result KnownHosts::Check(const std::string& host, unsigned port, const KnownHostKey& key) const
{
    const std::string name = NameOf(host, port);
    std::ifstream in(m_file);
    Result result;
    bool known = false;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        std::stringstream fields(line);
        std::string first;
        if (!(fields >> first) || first[0] == '#')
            continue;
        std::string marker;
        if (first[0] == '@') {
            marker = first;
            if (!(fields >> first))
                continue;
        }
        std::string type, data;
        if (marker == "@cert-authority" || !(fields >> type >> data) || !NamesHost(first, name))
            continue;
        const auto blob = Unbase64(data);
        if (!blob)
            continue;
        const bool same = *blob == key.blob;
        if (marker == "@revoked") {
            if (same)
                return {Verdict::Revoked, number};
            continue;
        }
        // Another line may hold an old key too: this one is current. A revocation anywhere in
        // the file still counts, so the rest is read.
        if (same)
            known = true;
        else if (type == key.type && result.verdict == Verdict::Unknown)
            result = {Verdict::Changed, number};
    }
    return known ? Result{Verdict::Known, 0} : result;
}

int KnownHosts::Add(const std::string& host, unsigned port, const KnownHostKey& key) const
{
    std::string salt(SHA_DIGEST_LENGTH, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        return EIO;
    std::string entry = "|1|" + Base64(salt) + "|" + Base64(HashName(salt, NameOf(host, port))) + " " + key.type + " " +
                        Base64(key.blob) + "\n";

    const std::filesystem::path path(m_file);
    std::error_code error;
    if (path.has_parent_path() && !std::filesystem::exists(path.parent_path(), error)) {
        if (::mkdir(path.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    const int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // A last line without its line end would run into ours.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        const int reader = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            if (::pread(reader, &last, 1, st.st_size - 1) != 1)
                last = '\n';
            ::close(reader);
        }
        if (last != '\n')
            entry.insert(entry.begin(), '\n');
    }
    // One write, appended: the lines already there are never touched.
    const ssize_t written = ::write(fd, entry.data(), entry.size());
    const int failure = written == static_cast<ssize_t>(entry.size()) ? 0 : (written < 0 ? errno : ENOSPC);
    if (failure != 0 && written > 0)
        if (::ftruncate(fd, st.st_size) != 0) {  // no half line left behind; nothing more to do if not
        }
    if (::close(fd) != 0 && failure == 0)
        return errno;
    return failure;
}
