/*
 * Carries out each look-up and operation on either side: a null connection means the local system
 * call, any other the RemoteConnection call. MakeDirectory, EraseDirectory, EraseFile and
 * RenameFile pass their call through Retry. Renames refuse to replace an existing entry on both
 * sides.
 */
#include "core/transfer/FilePrimitives.h"

#include "core/listing/DirNode.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemotePath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A system call's outcome on this machine: done, or why not by errno.
Result Local(bool done) { return done ? Result() : Result(Failure::OfErrno(errno, std::string(std::strerror(errno)) + ".")); }

template <typename Call>
Result Retry(Call call)
{
    Result result = call();
    // Repeats only while the call fails with a retryable failure, up to kPrimitiveAttempts calls
    // in all: with 5, the first call and at most four more.
    for (int attempt = 1; attempt < kPrimitiveAttempts && !result && result.failure().retryable(); ++attempt)
        result = call();
    return result;
}

// rename that refuses to replace: a rename must never destroy another file.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    // With RENAME_NOREPLACE the kernel itself fails with EEXIST when the new name exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the flag is unsupported; any other errno is returned as the failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: look first.
    struct stat st {};
    // lstat also catches a dangling link at the new name.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    // Only ENOENT proves the name is free; any other lstat error fails with its own errno.
    return errno == ENOENT && std::rename(from.c_str(), to.c_str()) == 0;
}

Result RemoteRename(RemoteConnection& connection, const std::string& from, const std::string& to)
{
    // Servers replace an existing target without asking; the program never does.
    if (connection.FindEntry(to))
        return Failure::OfErrno(EEXIST, "An entry of the new name exists already.");
    return connection.Rename(from, to);
}

} // namespace

TargetKind FindTarget(RemoteConnection* connection, const std::string& path)
{
    if (connection != nullptr) {
        const std::optional<FoundFile> entry = connection->FindEntry(path);
        // An entry that is not a directory counts as a file.
        return !entry ? TargetKind::None : entry->isDirectory ? TargetKind::Directory : TargetKind::File;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return TargetKind::None;
    return S_ISDIR(st.st_mode) ? TargetKind::Directory : TargetKind::File;
}

std::string WithReason(const char* text, const std::string& path, const Result& failed)
{
    // Example: text, a newline, then "path: reason".
    return std::string(text) + "\n" + path + ": " + failed.reason();
}

std::optional<FileEntry> EntryAt(RemoteConnection* connection, const std::string& path)
{
    const std::string name = RemotePath(path).Name();
    if (connection != nullptr) {
        std::optional<FoundFile> found = connection->FindEntry(path);
        if (!found)
            return std::nullopt;
        // The entry's name is replaced with the path's last component.
        found->name = name;
        return MakeFileEntry(*found);
    }
    struct stat st {};
    // stat follows links, unlike the lstat in FindTarget.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return EntryOf(name, static_cast<std::uint64_t>(st.st_size), st.st_mtime);
}

Result MakeDirectory(RemoteConnection* connection, const std::string& path)
{
    // The mode 0777 is further narrowed by the process umask.
    return Retry([&] { return connection != nullptr ? connection->CreateDirectory(path) : Local(::mkdir(path.c_str(), 0777) == 0); });
}

Result EraseDirectory(RemoteConnection* connection, const std::string& path)
{
    return Retry([&] { return connection != nullptr ? connection->RemoveDirectory(path) : Local(::rmdir(path.c_str()) == 0); });
}

Result EraseFile(RemoteConnection* connection, const std::string& path)
{
    return Retry([&] { return connection != nullptr ? connection->Remove(path) : Local(::unlink(path.c_str()) == 0); });
}

Result RenameFile(RemoteConnection* connection, const std::string& from, const std::string& to)
{
    return Retry([&] { return connection != nullptr ? RemoteRename(*connection, from, to) : Local(RenameNoReplace(from, to)); });
}

Result RenameDirectory(RemoteConnection* connection, const std::string& from, const std::string& to)
{
    // Both renames share one path, so a directory also never replaces an existing entry.
    return RenameFile(connection, from, to);
}

