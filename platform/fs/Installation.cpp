/*
 * Tells whether a directory, with links resolved, is one of the shared program directories, and
 * derives the documentation directory from the build-defined relative path.
 */
#include "platform/fs/Installation.h"

#include <filesystem>

bool IsSharedProgramDirectory(const std::string& directory)
{
    std::error_code failed;
    // canonical resolves links, so a link to a listed directory matches. A directory that does not
    // exist gives false.
    const std::filesystem::path real = std::filesystem::canonical(directory, failed);
    if (failed)
        return false;
    for (const char* shared : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/games", TIDEWELL_INSTALL_BINDIR}) {
        std::error_code missing;
        if (real == std::filesystem::canonical(shared, missing) && !missing)
            return true;
    }
    return false;
}

std::string InstalledDocumentationDirectory(const std::string& programDirectory)
{
    // lexically_normal removes "." and ".." segments without consulting the disk, so the result
    // need not exist.
    return (std::filesystem::path(programDirectory) / TIDEWELL_DOC_FROM_PROGRAM).lexically_normal().string();
}
