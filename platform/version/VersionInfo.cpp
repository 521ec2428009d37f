/*
 * Provides the compiled-in version strings and builds backslash-separated key paths from the
 * company and product names read out of them.
 */
#include "platform/version/VersionInfo.h"

const VersionBlock& ProgramVersion()
{
    // Built once, on the first call; the version string comes from a macro the build defines.
    static const VersionBlock block{
        {"CompanyName", "Orvane Inc"},
        {"ProductName", "Tidewell"},
        {"ProductVersion", TIDEWELL_VERSION},
    };
    return block;
}

std::string VersionText(const std::string& program) { return program + " " + ProgramVersion().at("ProductVersion"); }

bool RegistryKeyPath::ReadVersionString(const std::string& name, std::string& out) const
{
    if (version == nullptr)
        return false;
    const auto it = version->find(name);
    if (it == version->end())
        return false;
    out = it->second;
    return true;
}

void RegistryKeyPath::ReadNames()
{
    // Each name stays unchanged when its string is missing.
    ReadVersionString("CompanyName", companyName);
    ReadVersionString("ProductName", productName);
}

std::string RegistryKeyPath::BuildPath(const std::string& section, const std::string& subsection) const
{
    // With companyName "A", productName "B" and section "Setting", this gives "A\B\Setting\"; a
    // subsection "X" adds "X\".
    std::string path = companyName + "\\" + productName + "\\" + section + "\\";
    if (!subsection.empty())
        path += subsection + "\\";
    return path;
}

std::string RegistryKeyPath::BuildSoftwarePath(const std::string& section, const std::string& subsection) const
{
    return "Software\\" + BuildPath(section, subsection);
}
