#pragma once
// Where a profile's saved password (and an SSH key's passphrase) is kept instead of the profile file: the desktop's keyring.
// The settings see only this; the keyring itself lives with Qt (settings/Keyring.h).

#include <optional>
#include <string>

class PasswordVault {
public:
    virtual ~PasswordVault() = default;
    /// Whether the vault answers at all.
    virtual bool Available() = 0;
    /// Keeps password for the profile of that name; false when the vault did not take it.
    virtual bool Store(const std::string& profile, const std::string& password) = 0;
    /// The profile's password; nothing when none is kept or the vault does not answer.
    virtual std::optional<std::string> Load(const std::string& profile) = 0;
    virtual void Forget(const std::string& profile) = 0;
    /// The same for the passphrase of an SSH key file, kept under the file's path.
    virtual bool StorePassphrase(const std::string& keyFile, const std::string& passphrase) = 0;
    virtual std::optional<std::string> LoadPassphrase(const std::string& keyFile) = 0;
};
