#include "platform/fs/LocalFileFind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

LocalFileFind::~LocalFileFind() { Close(); }

bool LocalFileFind::FindFile(const std::string& path)
{
    Close();
    m_dir = ::opendir(path.empty() ? "/" : path.c_str());
    if (m_dir == nullptr)
        m_error = "Cannot read the directory " + path + ": " + std::strerror(errno) + ".";
    return m_dir != nullptr;
}

bool LocalFileFind::FindNextFile(FoundFile& entry)
{
    if (m_dir == nullptr)
        return false;
    const int dirFd = ::dirfd(m_dir);
    while (const dirent* d = ::readdir(m_dir)) {
        struct stat st {};
        // Most entries are not links: one lstat tells everything. Only a link needs a
        // second look at what it leads to.
        if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.name = d->d_name;
        entry.isLink = S_ISLNK(st.st_mode);
        if (entry.isLink) {
            struct stat target {};
            if (::fstatat(dirFd, d->d_name, &target, 0) == 0)
                st = target;
        }
        entry.isDirectory = S_ISDIR(st.st_mode);
        // A directory's link count is 2 plus its sub-directories where the file system keeps
        // it so (1 where it does not: then nothing is known).
        entry.holdsNoDirectory = entry.isDirectory && !entry.isLink && st.st_nlink == 2;
        entry.length = static_cast<std::uint64_t>(st.st_size);
        entry.lastWriteTime = st.st_mtime;
        return true;
    }
    return false;
}

void LocalFileFind::Close()
{
    if (m_dir != nullptr) {
        ::closedir(m_dir);
        m_dir = nullptr;
    }
}
