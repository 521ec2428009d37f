#pragma once
// What tidewell answers on its command line without opening a window: its help, its version
// and where its guide is.

#include <string>
#include <vector>

/// Where the guide (tidewell.html) may be for the program in programDirectory, in order:
/// beside it, as in a build, then in the documentation directory of its installation.
std::vector<std::string> GuidePlaces(const std::string& programDirectory);

/// The first of GuidePlaces that exists; empty when none does.
std::string FindGuide(const std::string& programDirectory);

/// What `tidewell --help` prints: the usage, the address a start may be given, the options,
/// and the guide found for the program in programDirectory (or where it was looked for).
std::string HelpText(const std::string& programDirectory);
