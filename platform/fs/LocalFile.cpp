/*
 * Wraps one file descriptor for unbuffered reading or writing. OpenRead, Create and Continue are
 * the only ways to make one, and each turns a failing call into a FileError. Writes count bytes so
 * the kernel is asked to start write-back every 8 MiB. An extended attribute marks a copy in
 * progress until MarkFinished removes it, and IsUnfinishedCopy checks for it by path.
 */
#include "platform/fs/LocalFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// 8 MiB of written data between requests to start write-back.
constexpr std::uint64_t kWritebackStep = 8u << 20;
constexpr const char* kUnfinishedMark = "user.tidewell.unfinished";

std::string Reason(const std::string& what, const std::string& path, int error)
{
    // Reason("open", "/x", ENOENT) gives "Cannot open /x: ", then the system's message, then a
    // full stop.
    return "Cannot " + what + " " + path + ": " + std::strerror(error) + ".";
}

// Device and inode together; inode numbers alone repeat across file systems.
FileId IdOf(const struct stat& st) { return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}; }

} // namespace

std::unique_ptr<LocalFile> LocalFile::OpenRead(const std::string& path)
{
    // Without O_NONBLOCK opening a FIFO waits for a writer, for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileError(Reason("open", path, errno), path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        throw FileError(error == EISDIR ? Reason("read", path, EISDIR)
                                        : "Cannot read " + path + ": it is not a regular file (a FIFO, socket or device).",
                        path, error);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

std::unique_ptr<LocalFile> LocalFile::Create(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError(Reason("create", path, errno), path, errno);
    // Marked as being written while it is open, so that no other copy continues it meanwhile.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

std::unique_ptr<LocalFile> LocalFile::Continue(const std::string& path, std::uint64_t length)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileError(Reason("open", path, errno), path, errno);
    // The file object owns the descriptor from here on, so every throw below closes it through the
    // destructor.
    std::unique_ptr<LocalFile> file(new LocalFile(fd, path));
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        file->Fail("open");
    if (!S_ISREG(st.st_mode))
        throw FileError("Cannot write " + path + ": it is not a regular file.", path, EINVAL);
    // Another copy (this program running twice) may be writing it still.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw FileError("Cannot continue " + path + ": another copy is writing it.", path, EBUSY);
    if (static_cast<std::uint64_t>(st.st_size) < length)
        throw FileError("Cannot continue " + path + ": it has become shorter (" + std::to_string(st.st_size) + " of " +
                            std::to_string(length) + " bytes).",
                        path, EINVAL);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Cuts off anything past length and puts the write position there, so writing continues right
    // after the kept bytes.
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0 || ::lseek(fd, static_cast<off_t>(length), SEEK_SET) < 0)
        file->Fail("write");
    // Both counters start at length, so write-back ranges cover only bytes written from here on.
    file->m_written = file->m_flushedUpTo = length;
    return file;
}

void LocalFile::Seek(std::uint64_t offset)
{
    // A failed seek is reported as a read failure.
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        Fail("read");
}

LocalFile::~LocalFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LocalFile::Fail(const char* what) const
{
    // errno is saved before building the message, since the string work could change it.
    const int error = errno;
    throw FileError(Reason(what, m_path, error), m_path, error);
}

std::optional<FileId> FileIdOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdOf(st);
}

FileId LocalFile::Id() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        Fail("examine");
    return IdOf(st);
}

std::uint64_t LocalFile::Size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        Fail("examine");
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t LocalFile::Read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            Fail("read");
    }
}

void LocalFile::Write(const char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write");
        }
        done += static_cast<std::size_t>(n);
    }
    m_written += size;
    // Example: after 9 MiB from offset 0, bytes 0 to 9 MiB are queued and m_flushedUpTo becomes 9
    // MiB, so the next request comes at 17 MiB.
    if (m_written - m_flushedUpTo >= kWritebackStep) {
        // Starts the write-back only; it does not wait for the disk.
        ::sync_file_range(m_fd, static_cast<off64_t>(m_flushedUpTo), static_cast<off64_t>(m_written - m_flushedUpTo),
                          SYNC_FILE_RANGE_WRITE);
        m_flushedUpTo = m_written;
    }
}

void LocalFile::Sync()
{
    if (::fsync(m_fd) != 0)
        Fail("write");
}

void LocalFile::Close()
{
    const int fd = m_fd;
    // The descriptor is forgotten before close, so the destructor never closes it a second time,
    // even when Fail throws.
    m_fd = -1;
    if (fd >= 0 && ::close(fd) != 0)
        Fail("write");
}

// The mark's value is the single byte "1".
bool LocalFile::MarkUnfinished() { return ::fsetxattr(m_fd, kUnfinishedMark, "1", 1, 0) == 0; }

void LocalFile::MarkFinished() { ::fremovexattr(m_fd, kUnfinishedMark); }

bool LocalFile::IsUnfinishedCopy(const std::string& path)
{
    char value = 0;
    // lgetxattr does not follow a link. Only a value that is exactly the one byte "1" counts, and
    // a longer value fails the read.
    return ::lgetxattr(path.c_str(), kUnfinishedMark, &value, 1) == 1 && value == '1';
}
