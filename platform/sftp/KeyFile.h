#pragma once
// What a private key file tells before it is used: whether a passphrase protects it.

#include <optional>
#include <string>

/// Whether the private key in file (OpenSSH's own format or PEM) is encrypted; nothing when
/// the file is missing, unreadable or holds no private key.
std::optional<bool> KeyFileIsEncrypted(const std::string& file);
