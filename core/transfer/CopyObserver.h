#pragma once
// What a copy tells whoever shows it, what it asks them, and the time it gives them: the file at
// hand and how far it has come, conflicts and questions, what it changed in the target's
// directories, and a regular moment to hear a Cancel. The copy asks nobody else: the window
// answers through its dialogs, the command line by its rules. Every call has a default that
// does nothing, or gives the safe answer.

#include "core/listing/DirNode.h"
#include "core/transfer/Conflict.h"

#include <cstdint>
#include <string>

class CopyObserver {
public:
    virtual ~CopyObserver() = default;

    virtual void FileNames(const std::string& source, const std::string& target) { (void)source, (void)target; }
    /// A file of total bytes (0 when unknown) starts.
    virtual void FileStarted(std::uint64_t total) { (void)total; }
    /// done of total bytes of the file have arrived.
    virtual void Progress(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
    /// The whole copy holds files files of bytes bytes, unknownSizes of them of unknown size;
    /// complete false: some directories could not be read, so there may be more.
    virtual void Totals(int files, std::uint64_t bytes, int unknownSizes, bool complete)
    {
        (void)files, (void)bytes, (void)unknownSizes, (void)complete;
    }
    /// Of the whole copy, filesDone files have been dealt with and bytesDone bytes moved or passed over.
    virtual void Overall(int filesDone, std::uint64_t bytesDone) { (void)filesDone, (void)bytesDone; }
    /// An entry is in the copy's way: what shall become of it. Skipped unless overridden.
    virtual ConflictAnswer ResolveConflict(const Conflict& conflict)
    {
        (void)conflict;
        return {};
    }
    /// A question the copy's rules leave to the user (continue a file nobody can check, copy
    /// straight onto the target): true for Yes. No, the safe answer to each, unless overridden.
    virtual bool Confirm(const std::string& question)
    {
        (void)question;
        return false;
    }
    /// Why the copy passed an entry by without a failure of its own (the target is the source
    /// itself, a folder into itself): for the user to read.
    virtual void Tell(const std::string& message) { (void)message; }
    /// Called at most every 16 ms while the copy moves bytes or waits: handle what is waiting.
    virtual void Pump() {}

    /// The copy made the directory name inside parent on the target machine, or entered it
    /// where it was already.
    virtual void DirectoryMade(const std::string& parent, const std::string& name) { (void)parent, (void)name; }
    /// directory on the target now holds entry, in place of any entry of the same name.
    virtual void FileListed(const std::string& directory, const FileEntry& entry) { (void)directory, (void)entry; }
    /// The file name in directory is gone from the target.
    virtual void FileGone(const std::string& directory, const std::string& name) { (void)directory, (void)name; }
};
