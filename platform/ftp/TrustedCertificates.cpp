/*
 * Keeps a file of server fingerprints the user chose to trust. Check reads the whole file on every
 * call and looks only at lines whose text before the last space is exactly the "HOST PORT" key
 * that Server builds. Add takes a file lock, rereads the file, drops that server's old lines,
 * appends the new fingerprint and replaces the file atomically as owner-only. Stored fingerprints
 * pass through NormalizeFingerprint, so any accepted spelling compares equal to the colon-grouped
 * upper-case hex a certificate carries.
 */
#include "platform/ftp/TrustedCertificates.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// The key a trust line starts with: for example, host "ftp.example.net" on port 990 gives
// "ftp.example.net 990".
std::string Server(const FtpCertificate& certificate)
{
    return certificate.host + " " + std::to_string(certificate.port);
}

} // namespace

TrustedCertificates::TrustedCertificates(std::string file) : m_file(std::move(file)) {}

std::string TrustedCertificates::DefaultFile()
{
    return UserBaseDirectory("XDG_DATA_HOME", ".local/share") + "/tidewell/trusted-certificates";
}

TrustedCertificates::Verdict TrustedCertificates::Check(const FtpCertificate& certificate) const
{
    std::string text;
    // Any nonzero result from reading, a missing file included, means nothing is known of any
    // server.
    if (ReadWholeFile(m_file, text) != 0)
        return Verdict::Unknown;
    const std::string server = Server(certificate);
    std::istringstream lines(text);
    std::string line;
    Verdict verdict = Verdict::Unknown;
    while (std::getline(lines, line)) {
        // The fingerprint follows the last space, because host and port are separated by a space
        // too; a line matches only when everything before that space is the whole key.
        const std::size_t split = line.rfind(' ');
        if (split == std::string::npos || line.compare(0, split, server) != 0 || split != server.size())
            continue;
        // The emptiness test keeps a certificate with no digest from matching a stored value that
        // normalizes to empty.
        if (NormalizeFingerprint(line.substr(split + 1)) == certificate.sha256 && !certificate.sha256.empty())
            return Verdict::Trusted;
        // Scanning goes on after a mismatch, so a later matching line still gives Trusted.
        verdict = Verdict::Changed;
    }
    return verdict;
}

int TrustedCertificates::Add(const FtpCertificate& certificate) const
{
    // Another copy of the program may be adding its own at this moment.
    const FileLock lock(m_file);
    std::string text;
    const int read = ReadWholeFile(m_file, text);
    // ENOENT is a first Add, starting from empty text; any other read error is returned before
    // anything is written.
    if (read != 0 && read != ENOENT)
        return read;
    const std::string server = Server(certificate);
    std::string kept;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t split = line.rfind(' ');
        // Blank lines and every line for this server are dropped, so afterwards the server has
        // only the line appended below.
        if (!line.empty() && !(split == server.size() && line.compare(0, split, server) == 0))
            kept += line + "\n";
    }
    kept += server + " " + certificate.sha256 + "\n";
    return WriteFileAtomically(m_file, kept, 0600);
}
