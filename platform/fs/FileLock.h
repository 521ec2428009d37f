#pragma once
// Keeps other copies of the program from reading and rewriting a file at the same moment:
// an exclusive lock on "<file>.lock" beside it, held for the guard's lifetime.

#include <string>

class FileLock {
public:
    /// Waits up to timeoutMs for the lock on file. When the lock cannot be had in time (or the
    /// lock file cannot be made) the guard holds nothing and locked() is false: a save then goes
    /// ahead unguarded rather than wait without end.
    explicit FileLock(const std::string& file, int timeoutMs = 5000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
