#pragma once
// Where things are on this machine.

#include <string>
#include <string_view>

/// The running executable's directory, ending with "/"; empty when it cannot be found.
std::string ExecutableDirectory();

/// The running executable's file name without directory and extension.
std::string ExecutableName();

/// A per-user base directory: the absolute path in the environment variable (XDG_CONFIG_HOME,
/// XDG_DATA_HOME), else fallback (".config", ".local/share") below $HOME. No trailing "/".
std::string UserBaseDirectory(const char* variable, const char* fallback);

/// True when directory exists and the user may create files in it.
bool IsWritableDirectory(const std::string& directory);

/// True for a name that, put after a directory and "/", names an entry of that directory: not
/// empty, "." or "..", and without "/" or NUL. A tab or a line break is legal: names a machine
/// lists are held to this rule.
bool StaysInDirectory(std::string_view name);

/// StaysInDirectory, and without control characters either: the rule for names a user types.
bool IsSafeName(std::string_view name);

/// The user's home directory: $HOME when it is absolute, else the account's; "/" when
/// neither says.
std::string HomeDirectory();

/// text without leading and trailing white space (tab, line feed, vertical tab, form feed,
/// carriage return, blank): a name or address as typed.
std::string TrimSpace(const std::string& text);
