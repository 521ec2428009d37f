#pragma once
// The program's version information, compiled in, and the key paths derived from it.

#include <map>
#include <string>

/// Named version strings, as a version resource would hold them.
using VersionBlock = std::map<std::string, std::string>;

/// "CompanyName" "Orvane Inc", "ProductName" "Tidewell", "ProductVersion" from the build.
const VersionBlock& ProgramVersion();

/// program and the version, as "tidewell 1.2.0".
std::string VersionText(const std::string& program);

/// Company, product and executable names, and the key paths built from them.
struct RegistryKeyPath {
    std::string companyName;
    std::string productName;
    std::string exeName;  ///< the executable's name without directory and extension
    const VersionBlock* version = &ProgramVersion();

    /// Sets out to the named string and returns true; returns false with out unchanged when
    /// there is no version block or no such string.
    bool ReadVersionString(const std::string& name, std::string& out) const;

    /// Reads "CompanyName" and "ProductName" into companyName and productName.
    void ReadNames();

    /// companyName\productName\section\ and, for a non-empty subsection, subsection\.
    std::string BuildPath(const std::string& section, const std::string& subsection) const;

    /// "Software\" followed by BuildPath.
    std::string BuildSoftwarePath(const std::string& section, const std::string& subsection) const;
};
