#include "settings/HostProfileSheet.h"

#include "settings/CSheet.h"
#include "settings/Directory.h"
#include "core/settings/PasswordVault.h"
#include "core/settings/ProfileRecord.h"
#include "settings/ProfilePage.h"

bool RunHostProfileSheet(PROFILE& profile, bool isNew, const std::string& email, QWidget* parent, PasswordVault* vault)
{
    CSheet sheet(QStringLiteral("Host Profile"), parent);
    auto* general = new Profile(email, vault == nullptr || !vault->Available());
    auto* directory = new Directory;
    std::string kept;  // the keyring's password, shown but not the profile's own
    const std::string keptFor = profile.name;  // the name it is kept under
    if (!isNew) {
        general->name = profile.name;
        general->host = profile.host;
        general->user = profile.user;
        general->password = profile.password;
        if (general->password.empty() && profile.savePassword != 0 && profile.anonymous == 0 && vault != nullptr) {
            kept = vault->Load(profile.name).value_or(std::string());
            general->password = kept;
        }
        general->savePassword = profile.savePassword;
        general->anonymous = profile.anonymous;
        general->port = profile.port;
        general->useDefaultPort = profile.useDefaultPort;
        general->passive = profile.passive;
        general->security = profile.security();
        general->protocol = profile.protocol();
        directory->rootDir = profile.rootDir;
    }
    sheet.AddPage(general);
    sheet.AddPage(directory);
    if (sheet.DoModal() != QDialog::Accepted || general->name.empty())
        return false;
    profile.name = general->name;
    profile.host = general->host;
    profile.user = general->user;
    // Unchanged, still saved and under the same name: it stays in the keyring alone, and the
    // profile as it was. A renamed profile carries it, to be kept under its new name.
    const bool stillKept =
        !kept.empty() && general->password == kept && general->savePassword != 0 && general->name == keptFor;
    profile.password = stillKept ? std::string() : general->password;
    profile.savePassword = general->savePassword;
    profile.anonymous = general->anonymous;
    profile.port = general->port;
    profile.useDefaultPort = general->useDefaultPort;
    profile.passive = general->passive;
    profile.setSecurity(general->security);
    profile.setProtocol(general->protocol);
    profile.rootDir = directory->rootDir;
    return true;
}
