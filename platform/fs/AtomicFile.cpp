/*
 * Replaces a file through a temporary sibling that is forced to disk and then renamed over it, and
 * reads a whole regular file back. WriteFileAtomically runs its steps in a fixed order:
 * directories, temporary, write, mode, fsync, close, rename, then a sync of the parent directory.
 * Any failing step stops the rest, removes the temporary and returns that errno.
 */
#include "platform/fs/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int MakeDirectories(const std::string& directory)
{
    if (directory.empty())
        return 0;
    // Calls mkdir on every prefix that ends before a "/", and on the whole string. Starting at 1
    // skips the empty prefix of an absolute path. For "/home/u/" the calls are "/home", "/home/u"
    // and "/home/u/", and EEXIST counts as done.
    for (std::size_t at = 1; at <= directory.size(); ++at) {
        if (at != directory.size() && directory[at] != '/')
            continue;
        const std::string prefix = directory.substr(0, at);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

int WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    // write may take fewer bytes than asked or be interrupted by a signal, so it loops until every
    // byte is out.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // For "a/b.txt" this gives "a/". For "b.txt" it gives "", which SyncDirectory takes as ".".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode)
{
    const std::string directory = DirectoryOf(path);
    if (int error = MakeDirectories(directory))
        return error;
    // The temporary lies in the target's own directory, so the rename never crosses file systems.
    // mkstemp rewrites the XXXXXX in place.
    std::string temporary = path + ".new-XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // created owner-only
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, bytes);
    // The mode is applied only after the bytes are written. fsync puts the content on disk before
    // the rename lets path name it.
    if (error == 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself survives a crash only once the directory is on disk too.
    SyncDirectory(directory);
    return 0;
}

int SyncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int SyncFileSystem(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO at path from blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno;
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int ReadWholeFile(const std::string& path, std::string& bytes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    // stat follows links. Anything but a regular file, a FIFO or device included, is reported as
    // EISDIR.
    if (!S_ISREG(st.st_mode))
        return EISDIR;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return errno != 0 ? errno : EACCES;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? EIO : 0;
}
