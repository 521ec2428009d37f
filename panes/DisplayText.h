#pragma once
// Turns a name as the machine stores it (bytes, normally UTF-8) into text to show.

#include <QString>
#include <string_view>

/// Invalid UTF-8 shows as U+FFFD and control characters (a newline in a name) as "?";
/// the bytes themselves are kept elsewhere and used for every path.
QString DisplayText(std::string_view bytes);
