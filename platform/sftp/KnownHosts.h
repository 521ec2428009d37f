#pragma once
// The host keys a user trusts, in OpenSSH's known_hosts file: read on every check (plain and
// hashed names, wildcards, "[host]:port", @revoked), and appended to, hashed, when the user
// trusts a new key always. Nothing in the file is ever rewritten.

#include <cstddef>
#include <string>

struct KnownHostKey {
    std::string type;  ///< "ssh-ed25519", as the key's own encoding names it
    std::string blob;  ///< the key in SSH wire encoding
};

class KnownHosts {
public:
    enum class Verdict {
        Known,    ///< the file holds this key for this host
        Unknown,  ///< the file holds no key of this type for this host
        Changed,  ///< the file holds another key of this type for this host: refuse
        Revoked,  ///< the file marks this key @revoked: refuse
    };
    struct Result {
        Verdict verdict = Verdict::Unknown;
        std::size_t line = 0;  ///< for Changed and Revoked: the line (from 1) that says so
    };

    explicit KnownHosts(std::string file) : m_file(std::move(file)) {}
    const std::string& file() const { return m_file; }

    /// How host (with port; 22 is written without) stands with key. A missing or unreadable
    /// file holds nothing.
    Result Check(const std::string& host, unsigned port, const KnownHostKey& key) const;
    /// Appends key for host, the name hashed as OpenSSH hashes it, creating the file (and its
    /// directory) owner-only when missing. Returns 0 or the errno of the failure; on failure
    /// the file is as it was.
    int Add(const std::string& host, unsigned port, const KnownHostKey& key) const;

    /// "host", or "[host]:port" for a port other than 22: the name the file uses.
    static std::string NameOf(const std::string& host, unsigned port);
    /// "SHA256:" and the unpadded base64 of the key's SHA-256, as OpenSSH shows a fingerprint.
    static std::string Fingerprint(const KnownHostKey& key);
    /// The key's type, read from the start of its wire encoding; empty when malformed.
    static std::string TypeOf(const std::string& blob);

private:
    std::string m_file;
};
