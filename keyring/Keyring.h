#pragma once
// The desktop's keyring (the Secret Service, through QtKeychain) as the place for saved
// passwords. Each call waits for the keyring with the event loop running, so the window keeps
// painting, and gives up after a time limit; a keyring that does not answer once is not asked
// again in this run.

#include "core/settings/PasswordVault.h"

#include <QString>
#include <optional>

namespace QKeychain {
class Job;
}

class Keyring final : public PasswordVault {
public:
    /// limitSeconds: how long one call may wait (a locked keyring asks the user to unlock it).
    explicit Keyring(int limitSeconds = 60) : m_limitSeconds(limitSeconds) {}

    bool Available() override;
    bool Store(const std::string& profile, const std::string& password) override;
    std::optional<std::string> Load(const std::string& profile) override;
    void Forget(const std::string& profile) override;
    bool StorePassphrase(const std::string& keyFile, const std::string& passphrase) override;
    std::optional<std::string> LoadPassphrase(const std::string& keyFile) override;

private:
    bool StoreEntry(const QString& key, const std::string& secret);
    std::optional<std::string> LoadEntry(const QString& key);
    /// Starts job and waits for it; its error code, or nothing when it did not finish in time.
    std::optional<int> Run(QKeychain::Job* job, std::string* text = nullptr);

    int m_limitSeconds;
    std::optional<bool> m_available;
};
