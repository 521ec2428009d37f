#pragma once
// FileFind over the local file system (POSIX directory streams).

#include "platform/fs/FileFind.h"

#include <dirent.h>

class LocalFileFind final : public FileFind {
public:
    LocalFileFind() = default;
    ~LocalFileFind() override;
    LocalFileFind(const LocalFileFind&) = delete;
    LocalFileFind& operator=(const LocalFileFind&) = delete;

    /// Reports "." and ".." like any other directory; callers skip them.
    /// A link to a directory is a directory with isLink set; a dangling link is a file
    /// of the link's own length and time. Entries that vanish while being read are skipped.
    bool FindFile(const std::string& path) override;
    bool FindNextFile(FoundFile& entry) override;
    void Close() override;
    std::string LastError() const override { return m_error; }

private:
    DIR* m_dir = nullptr;
    std::string m_error;
};
