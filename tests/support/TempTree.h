/*
 * Makes a fresh directory under the system temporary directory, hands out paths and files inside
 * it, and removes the whole tree on destruction. Copying is forbidden, so only one object ever
 * deletes a given tree. ReadFile and Files read results back, with Files keyed by path relative to
 * the root.
 */
#pragma once
// A directory tree for a test, made under a fresh temporary directory and removed afterwards.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

class TempTree {
public:
    TempTree()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string
        // passed through data().
        std::string pattern = (std::filesystem::temp_directory_path() / "tidewell-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // canonical resolves any symlinks in the temporary path, so every path handed out is
        // absolute and free of links.
        m_root = std::filesystem::canonical(pattern);
    }
    ~TempTree()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_root, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::string path(const std::string& relative = {}) const
    {
        // An empty relative path gives the root itself, with no trailing separator.
        return relative.empty() ? m_root.string() : (m_root / relative).string();
    }

    void Dir(const std::string& relative) const { std::filesystem::create_directories(m_root / relative); }
    void File(const std::string& relative, const std::string& content = {}) const
    {
        // Parents are made first, so File("a/b/c.txt") works in an empty tree.
        std::filesystem::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative, std::ios::binary) << content;
    }
    void Link(const std::string& relative, const std::string& target) const
    {
        // The target is stored as given; a relative target resolves against the link's own
        // directory.
        std::filesystem::create_symlink(target, m_root / relative);
    }

private:
    std::filesystem::path m_root;
};

/// The whole content of the file at path; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields no characters, giving the empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Every file below root with its bytes, by relative path.
inline std::map<std::string, std::string> Files(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
    return files;
}
