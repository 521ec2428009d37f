/*
 * Finds the program's HTML guide and builds the --help text around it. GuidePlaces gives two
 * candidate paths, and FindGuide returns the first that is a regular file. HelpText either names
 * the guide it found or lists both places it looked.
 */
#include "app/CommandLine.h"

#include "platform/fs/Installation.h"

#include <filesystem>

std::vector<std::string> GuidePlaces(const std::string& programDirectory)
{
    const std::filesystem::path program(programDirectory);
    // Two places, always in this order. The first is lexically normalized, so
    // "bin/./tidewell.html" reads as "bin/tidewell.html"; the second is left as the installation
    // directory gives it.
    return {(program / "tidewell.html").lexically_normal().string(),
            (std::filesystem::path(InstalledDocumentationDirectory(programDirectory)) / "tidewell.html").string()};
}

std::string FindGuide(const std::string& programDirectory)
{
    for (const std::string& place : GuidePlaces(programDirectory)) {
        // The error_code overload keeps a missing or unreadable place from throwing; such a place
        // simply counts as absent.
        std::error_code failed;
        if (std::filesystem::is_regular_file(place, failed))
            return place;
    }
    return {};
}

std::string HelpText(const std::string& programDirectory)
{
    const std::vector<std::string> places = GuidePlaces(programDirectory);
    const std::string guide = FindGuide(programDirectory);
    return "Usage: tidewell [ADDRESS]\n"
           "Copies files and directory trees between this machine and FTP or SFTP servers, or between two servers,\n"
           "by dragging them from one region of the window to the other.\n"
           "\n"
           "  ADDRESS    ftp://[USER[:PASSWORD]@]HOST[:PORT][/PATH]: connects the region for remote hosts\n"
           "             to that server and opens PATH there (the login directory without one), with no\n"
           "             host profile; nothing is saved. ftpes:// requires TLS, ftps:// is TLS from the\n"
           "             first byte, sftp:// is SSH. Without a password a named user is asked for one;\n"
           "             without a user the FTP login is anonymous, the SFTP login yours.\n"
           "  --help     shows this help and exits\n"
           "  --version  shows the version and exits\n"
           "\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are taken too.\n" +
           (guide.empty() ? "The guide is not installed (neither " + places[0] + " nor " + places[1] + " exists).\n"
                          : "The guide: " + guide + "\n");
}
