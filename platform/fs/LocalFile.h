#pragma once
// A local file read or written with plain system calls: nothing is held back in our own
// buffers, so whatever Write returned from is with the operating system.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

/// A failed system call on path: its text names the path, what was being done and why.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& text, std::string path, int error)
        : std::runtime_error(text), m_path(std::move(path)), m_error(error)
    {
    }
    const std::string& path() const { return m_path; }
    /// The errno value.
    int error() const { return m_error; }

private:
    std::string m_path;
    int m_error;
};

/// Which file a name or an open file is: its device and inode.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

/// The file at path itself (a link is not followed); nothing when there is none.
std::optional<FileId> FileIdOf(const std::string& path);

class LocalFile {
public:
    /// Opens an existing regular file for reading; anything else (a directory, a FIFO, a device)
    /// is refused without waiting on it. Throws FileError.
    static std::unique_ptr<LocalFile> OpenRead(const std::string& path);
    /// Creates path, or empties it if it exists, for writing; a link at path is refused, never
    /// followed. Throws FileError (also when path is a directory). While open the file is
    /// locked (flock) as being written.
    static std::unique_ptr<LocalFile> Create(const std::string& path);
    /// Opens the existing regular file at path to write on after its first length bytes, for a
    /// copy that continues where an earlier one stopped; anything past them is cut off. A link
    /// at path is refused, never followed, and so is a file now shorter than length or one
    /// another open file is writing (locked by Create or Continue). Throws FileError.
    static std::unique_ptr<LocalFile> Continue(const std::string& path, std::uint64_t length);
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    std::uint64_t Size() const;
    FileId Id() const;
    /// Up to size bytes; 0 at the end. Throws FileError.
    std::size_t Read(char* buffer, std::size_t size);
    /// The next Read starts at offset. Throws FileError.
    void Seek(std::uint64_t offset);
    /// All size bytes. Throws FileError (a full disk, for example). Every few MiB the
    /// system is asked to start writing to disk what it holds, so that the final Sync
    /// finds little left to do while a long copy keeps the disk busy all along.
    void Write(const char* buffer, std::size_t size);
    /// Forces what was written onto the disk. Throws FileError.
    void Sync();
    /// Throws FileError when the system reports a late write error.
    void Close();

    /// Marks the file as a copy this program has begun and not finished (an extended
    /// attribute), the only proof a later copy takes that the file is its own to continue or
    /// replace. False where the file system keeps no such marks.
    bool MarkUnfinished();
    /// Takes the mark off: the copy is complete.
    void MarkFinished();
    /// True when the file at path itself (a link is not followed) carries the mark.
    static bool IsUnfinishedCopy(const std::string& path);

private:
    LocalFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    [[noreturn]] void Fail(const char* what) const;

    int m_fd;
    std::string m_path;
    std::uint64_t m_written = 0;
    std::uint64_t m_flushedUpTo = 0;
};
