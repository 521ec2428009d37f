/*
 * Turns a user's conflict choice into an action for one entry, and builds the texts that show a
 * conflict: a free name, sizes with thousands separators and local times. Decide relies on
 * ResumeAt to tell whether a resume is possible. Its Skip results carry a reason for the user,
 * while Replace, Resume and Rename carry none.
 */
#include "core/transfer/Conflict.h"

#include "core/listing/DirNode.h"


#include <cstdio>

using Action = ConflictDecision::Action;

std::optional<std::uint64_t> Conflict::ResumeAt() const
{
    // No resume for ASCII copies or directories, and none without a known source size to compare
    // the kept bytes with.
    if (!canContinue || source.directory || !source.size)
        return std::nullopt;
    // The unfinished copy is tried before a shorter target; a count of 0, or one not below the
    // source's size, gives no resume from it. Example: 400 bytes left of a 1000-byte source resume
    // at 400.
    if (partial && *partial > 0 && *partial < *source.size)
        return partial;
    if (targetExists && !target.directory && target.size && *target.size > 0 && *target.size < *source.size)
        return target.size;
    return std::nullopt;
}

ConflictDecision Decide(const Conflict& conflict, ConflictChoice choice)
{
    if (choice == ConflictChoice::Skip)
        return {Action::Skip, "Skipped as asked: the target was left as it is."};
    if (conflict.kindsDiffer()) {
        if (choice == ConflictChoice::Rename)
            return {Action::Rename, {}};
        // Any choice but Rename leaves a file and a directory of one name both in place.
        return {Action::Skip, conflict.target.directory ? "A directory of that name is in the way; a file never replaces a directory."
                                                        : "A file of that name is in the way of the directory."};
    }
    if (!conflict.targetExists) {
        // Only an unfinished copy is there: anything but Resume starts again.
        if (choice == ConflictChoice::Resume && conflict.ResumeAt())
            return {Action::Resume, {}};
        return {Action::Replace, {}};
    }
    const ConflictSide& from = conflict.source;
    const ConflictSide& to = conflict.target;
    switch (choice) {
    case ConflictChoice::Overwrite: return {Action::Replace, {}};
    case ConflictChoice::OverwriteIfNewer:
        // A missing time on either side means no overwrite, and equal times count as not newer.
        if (!from.modified || !to.modified)
            return {Action::Skip, "Not overwritten: the modification times of both files are not known."};
        if (*from.modified <= *to.modified)
            return {Action::Skip, "Not overwritten: the target is as new as the source or newer."};
        return {Action::Replace, {}};
    case ConflictChoice::OverwriteIfDifferentSize:
        // An unknown size on either side counts as different, so the target is replaced.
        if (from.size && to.size && *from.size == *to.size)
            return {Action::Skip, "Not overwritten: the target has the same size."};
        return {Action::Replace, {}};
    case ConflictChoice::Resume:
        if (conflict.ResumeAt())
            return {Action::Resume, {}};
        // Reached only when ResumeAt gave nothing. The reasons are tried from the most specific:
        // ASCII mode first, then equal sizes, then every other case.
        if (!conflict.canContinue)
            return {Action::Skip, "Not resumed: a copy in ASCII mode cannot continue where one stopped."};
        if (from.size && to.size && *from.size == *to.size)
            return {Action::Skip, "Not resumed: the target is complete already (the same size)."};
        return {Action::Skip, "Not resumed: the target is not shorter than the source."};
    case ConflictChoice::Rename: return {Action::Rename, {}};
    case ConflictChoice::Skip: break;
    }
    return {Action::Skip, {}};
}

std::string FreeName(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    if (!taken(name))
        return name;
    // "archive.tar.gz" becomes "archive (1).tar.gz"; a leading dot is no extension.
    std::size_t dot = name.find('.', 1);
    // A name with no dot after its first character takes the number at its end: ".bashrc" becomes
    // ".bashrc (1)".
    if (dot == std::string::npos)
        dot = name.size();
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    // The counter climbs until taken says no, so the loop ends only when some candidate is free.
    for (int n = 1;; ++n) {
        const std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!taken(candidate))
            return candidate;
    }
}

std::string DescribeSize(const std::optional<std::uint64_t>& size)
{
    if (!size)
        return "unknown size";
    if (*size < 1000)
        return ShortSize(*size);
    std::string digits = std::to_string(*size);
    // Commas go in from the right every three digits: 4404019 becomes "4404,019" and then
    // "4,404,019".
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return ShortSize(*size) + " (" + digits + " bytes)";
}

std::string DescribeTime(const std::optional<std::time_t>& time)
{
    if (!time)
        return "unknown time";
    std::tm local {};
    localtime_r(&*time, &local);
    char shown[32];
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &local);
    return shown;
}

std::string ConflictQuestion(const Conflict& conflict)
{
    // Without a '/', rfind gives npos, which wraps to 0 after adding 1, so the whole path is the
    // name.
    std::string name = conflict.target.path.substr(conflict.target.path.rfind('/') + 1);
    const auto side = [](const char* label, const ConflictSide& s) {
        return std::string(label) + s.path + " on " + s.machine + ": " + (s.directory ? "a directory" : DescribeSize(s.size)) + ", " +
               DescribeTime(s.modified);
    };
    std::string text;
    // With only an unfinished copy in the way, the question is about starting again, and the
    // target line is left out.
    if (!conflict.targetExists)
        text = "An unfinished copy of \"" + name + "\" (" + DescribeSize(conflict.partial) + ") is at the target. Copy again from the start?";
    else
        text = "\"" + name + "\" exists already at the target. Overwrite it?";
    text += "\n" + side("Source: ", conflict.source);
    if (conflict.targetExists)
        text += "\n" + side("Target: ", conflict.target);
    return text;
}

