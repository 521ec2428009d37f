#pragma once
// Whether the bytes a resumed copy keeps are the source's first bytes: digests of a file's
// first bytes, asked of a server (HASH with RANG, XSHA256, XMD5, where its FEAT offers one)
// and worked out here for a local file, to compare.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/remote/RemoteConnection.h"

class FtpConnection;

/// The algorithm connection would give a prefix digest by; nothing when it offers none.
std::optional<std::string> RemoteDigestAlgorithm(const FtpConnection& connection);

/// The digest of the first length bytes of path on the server, by RemoteDigestAlgorithm;
/// nothing when the server offers no way or its answer cannot be read. Throws RemoteError when
/// the connection fails.
std::optional<PrefixDigest> RemotePrefixDigest(FtpConnection& connection, const std::string& path, std::uint64_t length);

/// The digest of the first length bytes of the local file at path; nothing when it cannot be
/// read that far or keepGoing (run between blocks) says stop.
std::optional<PrefixDigest> LocalPrefixDigest(const std::string& path, std::uint64_t length, const std::string& algorithm,
                                              const std::function<bool()>& keepGoing);
