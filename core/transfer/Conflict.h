#pragma once
// An entry a copy finds in its way at the target, the answers a user may give, and the rule
// that turns an answer into what happens to that one entry. Answered once "for all", the same
// rule decides every later conflict of the copy by its own sizes and times.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

enum class ConflictChoice { Overwrite, OverwriteIfNewer, OverwriteIfDifferentSize, Resume, Rename, Skip };

/// One end of a conflict as the copy knows it; sizes and times may be unknown.
struct ConflictSide {
    std::string path;
    std::string machine;  ///< "Local Machine" or the host
    bool directory = false;
    std::optional<std::uint64_t> size;
    std::optional<std::time_t> modified;
};

struct Conflict {
    ConflictSide source;
    ConflictSide target;
    bool targetExists = true;              ///< false: only an unfinished copy is in the way
    std::optional<std::uint64_t> partial;  ///< the bytes an earlier copy left under a temporary name
    std::string partialPath;               ///< and that name
    bool canContinue = true;               ///< binary transfers: bytes count the same at both ends
    std::string freeName;                  ///< a name not taken in the target's directory

    /// The bytes a resumed copy would keep: the unfinished copy's, else a shorter target's.
    std::optional<std::uint64_t> ResumeAt() const;
    bool kindsDiffer() const { return targetExists && source.directory != target.directory; }
};

struct ConflictAnswer {
    ConflictChoice choice = ConflictChoice::Skip;
    bool applyToAll = false;
    std::string newName;  ///< Rename's name; empty: the conflict's freeName
    bool cancel = false;  ///< stop the whole copy
};

/// What a choice does to one conflict, and why when the entry is left alone.
struct ConflictDecision {
    enum class Action { Replace, Resume, Rename, Skip } action = Action::Skip;
    std::string reason;
};
ConflictDecision Decide(const Conflict& conflict, ConflictChoice choice);

/// name, or "name (1).ext", "name (2).ext"... : the first that taken says is free.
std::string FreeName(const std::string& name, const std::function<bool(const std::string&)>& taken);

/// The conflict as one question to answer Yes (overwrite) or No (skip): the file, both
/// places, and both sizes and times.
std::string ConflictQuestion(const Conflict& conflict);
/// "4.2 MB (4,404,019 bytes)", "unknown size"; a time in local time, "unknown time".
std::string DescribeSize(const std::optional<std::uint64_t>& size);
std::string DescribeTime(const std::optional<std::time_t>& time);
