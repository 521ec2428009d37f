/*
 * Small lookups on this machine: the running executable's location through /proc/self/exe, the
 * user's base and home directories from the environment or the account, and checks on directories
 * and names.
 */
#include "platform/fs/Paths.h"

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the length it returns sizes the string. One byte of
    // the buffer is left unused.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

std::string ExecutableDirectory()
{
    const std::string path = ExecutablePath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecutableName()
{
    std::string name = ExecutablePath();
    // With no "/", npos + 1 wraps to 0 and the whole path is kept. A leading dot is kept, so
    // ".tool" stays ".tool", while "/opt/run.sh" gives "run".
    name = name.substr(name.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsWritableDirectory(const std::string& directory)
{
    struct stat st {};
    // Creating an entry needs both write and search permission on the directory. access checks
    // them for the real user.
    return !directory.empty() && ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(directory.c_str(), W_OK | X_OK) == 0;
}

bool StaysInDirectory(std::string_view name)
{
    // The explicit length 2 puts the NUL among the searched characters; a plain "/\0" literal
    // would end at the NUL.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool IsSafeName(std::string_view name)
{
    return StaysInDirectory(name) && std::none_of(name.begin(), name.end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               // Rejects bytes 0x00 to 0x1F and DEL. Bytes 0x80 and above pass.
               return u < 0x20 || u == 0x7f;
           });
}

std::string TrimSpace(const std::string& text)
{
    // '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return. For
    // example, "  a b\n" becomes "a b".
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string UserBaseDirectory(const char* variable, const char* fallback)
{
    const char* set = std::getenv(variable);
    // A relative value is ignored. With HOME unset, the fallback hangs off the root: "/.config".
    if (set != nullptr && *set == '/')
        return set;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/" + fallback;
}

std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    // The account's entry from getpwuid is used only when $HOME is not absolute.
    if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir != nullptr && *account->pw_dir == '/')
        return account->pw_dir;
    return "/";
}
