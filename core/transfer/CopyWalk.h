#pragma once
// The walks of one copy, over paths of its two machines: chosen files of one directory, or a
// whole directory tree. Each directory is listed at most once; what fails is put in the job's
// report with its reason and the walk goes on; what the target gains is told to the job's
// observer as it happens.

#include "platform/remote/RemotePath.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TransferJob;
struct FileEntry;

class CopyWalk {
public:
    static constexpr int kMaxDepth = 256;

    /// Local files the walk copies are forced to disk together, and named when the walk ends
    /// (see TransferJob::DeferLocalCommits).
    explicit CopyWalk(TransferJob& job);

    /// Files handed on rather than copied by this walk: names of one directory, in the walk's
    /// order, whose copies cannot meet those of any other names handed on (see TemporaryStem).
    /// A directory's names go after the directory is made and before any sub-directory is.
    /// False: the copy stops.
    using Handoff = std::function<bool(const std::string& sourceDirectory, std::vector<std::string> names,
                                       const std::string& targetDirectory)>;
    void HandOff(Handoff handoff) { m_handoff = std::move(handoff); }

    /// Copies each of names from sourceDirectory into targetDirectory here, in turn. False
    /// when the copy had to stop.
    bool CopyEach(const std::string& sourceDirectory, const std::vector<std::string>& names, const std::string& targetDirectory);

    /// Copies each of names from sourceDirectory into targetDirectory, asking before an
    /// overwrite. False when the copy had to stop (a Cancel, a full disk).
    bool CopyFiles(const std::string& sourceDirectory, const std::vector<std::string>& names,
                   const std::string& targetDirectory);

    /// Copies the directory source, with everything below it, into targetDirectory under its
    /// own name: a directory is made (or entered, where one is there already), then its files
    /// copied, then each sub-directory in turn. The tree's listings are read first, to tell
    /// the observer the whole copy's size.
    /// A copy onto itself or into itself is refused with a message, changing nothing; links
    /// to directories below the top are not followed; past kMaxDepth levels (or the system's
    /// path length) the walk goes no deeper. False when it had to stop.
    bool CopyTree(const std::string& source, const std::string& targetDirectory);

private:
    struct Totals {
        int files = 0;
        std::uint64_t bytes = 0;
        int unknown = 0;        // files of unknown size
        bool complete = true;   // every directory could be read
        void Add(const FileEntry* entry);
    };
    void Count(const std::string& source, int depth, Totals& totals);
    bool CopyOne(const std::string& sourceDirectory, const std::string& name, const std::string& targetDirectory);
    /// The files of one directory, copied here or handed on; names that may meet one of
    /// directories (made next) are copied here first.
    bool Share(const std::string& sourceDirectory, const std::vector<std::string>& names, const std::string& targetDirectory,
               const std::vector<std::string>& directories);
    bool CopyLevel(const std::string& source, const std::string& targetDirectory, int depth);
    /// True when both ends are on one machine and the target lies at or below source there.
    bool IntoItself(RemotePath source, RemotePath target) const;
    bool TooLong(const std::string& source, const std::string& target) const;
    /// Lists in directory the temporary file the last copy left there, if any.
    void ListLeftover(const std::string& directory);

    TransferJob& m_job;
    Handoff m_handoff;
};
