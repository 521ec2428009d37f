#include "settings/HostProfileSheet.h"

#include "settings/CSheet.h"
#include "settings/Directory.h"
#include "settings/ProfileRecord.h"
#include "settings/ProfilePage.h"

bool RunHostProfileSheet(PROFILE& profile, bool isNew, const std::string& email, QWidget* parent)
{
    CSheet sheet(QStringLiteral("Host Profile"), parent);
    auto* general = new Profile(email);
    auto* directory = new Directory;
    if (!isNew) {
        general->name = profile.name;
        general->host = profile.host;
        general->user = profile.user;
        general->password = profile.password;
        general->savePassword = profile.savePassword;
        general->anonymous = profile.anonymous;
        general->port = profile.port;
        general->useDefaultPort = profile.useDefaultPort;
        general->passive = profile.passive;
        general->security = profile.security();
        directory->rootDir = profile.rootDir;
    }
    sheet.AddPage(general);
    sheet.AddPage(directory);
    if (sheet.DoModal() != QDialog::Accepted || general->name.empty())
        return false;
    profile.name = general->name;
    profile.host = general->host;
    profile.user = general->user;
    profile.password = general->password;
    profile.savePassword = general->savePassword;
    profile.anonymous = general->anonymous;
    profile.port = general->port;
    profile.useDefaultPort = general->useDefaultPort;
    profile.passive = general->passive;
    profile.setSecurity(general->security);
    profile.rootDir = directory->rootDir;
    return true;
}
