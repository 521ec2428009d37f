#pragma once
// The two ends of a stream copy: a reader of the source and a writer of the target, on this
// machine or on a server, and the writer that turns line ends in ASCII mode.

#include "platform/fs/LocalFile.h"
#include "platform/remote/RemoteConnection.h"

#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Close(true) after a complete copy must confirm it (a server's final word, a local file on
// disk); Close(false) abandons the transfer quietly.
class CopyReader {
public:
    virtual ~CopyReader() = default;
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    virtual void Close(bool complete) = 0;
};

class CopyWriter {
public:
    virtual ~CopyWriter() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
    virtual void Flush() {}
    /// Bytes written that have not yet reached the other end.
    virtual std::uint64_t Pending() { return 0; }
    virtual void Close(bool complete) = 0;
    /// The size the other end confirmed for the whole file as it was written, if it did.
    virtual std::optional<std::uint64_t> ConfirmedSize() const { return std::nullopt; }
};

class LocalReader final : public CopyReader {
public:
    explicit LocalReader(const std::string& path, std::uint64_t offset = 0) : m_file(LocalFile::OpenRead(path))
    {
        if (offset > 0)
            m_file->Seek(offset);
    }
    std::uint64_t Size() const { return m_file->Size(); }
    std::size_t Read(char* buffer, std::size_t size) override { return m_file->Read(buffer, size); }
    void Close(bool) override { m_file->Close(); }

private:
    std::unique_ptr<LocalFile> m_file;
};

// Each block goes straight to the system; the finished file is forced to disk once, unless
// that is left to a sync of many files (sync false). A complete file is handed over still open
// (done), so that it is renamed into place only while its name still leads to it: an open
// file's inode cannot pass to a file another program makes there meanwhile.
class LocalWriter final : public CopyWriter {
public:
    /// offset: the file holds that many bytes of the copy already, and the copy continues it.
    /// temporary: path is the copy's temporary name, marked as an unfinished copy of ours until
    /// it is complete.
    LocalWriter(const std::string& path, std::unique_ptr<LocalFile>& done, bool sync, std::uint64_t offset, bool temporary)
        : m_file(offset > 0 ? LocalFile::Continue(path, offset) : Fresh(path, temporary)), m_done(done), m_sync(sync)
    {
        if (temporary)
            m_file->MarkUnfinished();
    }
    void Write(const char* data, std::size_t size) override { m_file->Write(data, size); }
    void Close(bool complete) override
    {
        if (!complete) {
            m_file->Close();
            return;
        }
        if (m_sync)
            m_file->Sync();
        m_done = std::move(m_file);
    }

private:
    // An unfinished copy of ours at the temporary name is replaced; anything else that came
    // there since the name was chosen is left alone, and a link is never written through.
    static std::unique_ptr<LocalFile> Fresh(const std::string& path, bool temporary)
    {
        struct stat st {};
        if (temporary && ::lstat(path.c_str(), &st) == 0) {
            if (!LocalFile::IsUnfinishedCopy(path))
                throw FileError("Cannot write " + path + ": a file this program did not leave is there.", path, EEXIST);
            ::unlink(path.c_str());
        }
        return LocalFile::Create(path);
    }

    std::unique_ptr<LocalFile> m_file;
    std::unique_ptr<LocalFile>& m_done;
    bool m_sync;
};

class RemoteReader final : public CopyReader {
public:
    explicit RemoteReader(std::unique_ptr<RemoteFile> file) : m_file(std::move(file)) {}
    std::size_t Read(char* buffer, std::size_t size) override { return m_file->Read(buffer, size); }
    void Close(bool complete) override { m_file->Close(complete); }

private:
    std::unique_ptr<RemoteFile> m_file;
};

class RemoteWriter final : public CopyWriter {
public:
    explicit RemoteWriter(std::unique_ptr<RemoteFile> file) : m_file(std::move(file)) {}
    void Write(const char* data, std::size_t size) override { m_file->Write(data, size); }
    std::uint64_t Pending() override { return m_file->Unsent(); }
    void Close(bool complete) override { m_file->Close(complete); }
    std::optional<std::uint64_t> ConfirmedSize() const override { return m_file->ConfirmedSize(); }

private:
    std::unique_ptr<RemoteFile> m_file;
};

// ASCII mode on this machine: the network's CR LF becomes LF on the way in, and a bare LF
// becomes CR LF on the way out. Line ends may straddle blocks, hence the state.
class LineEndWriter final : public CopyWriter {
public:
    enum class Direction { ToLocal, ToNetwork };
    LineEndWriter(std::unique_ptr<CopyWriter> inner, Direction direction)
        : m_inner(std::move(inner)), m_direction(direction)
    {
    }
    void Write(const char* data, std::size_t size) override
    {
        m_out.clear();
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (m_direction == Direction::ToLocal) {
                if (m_pendingCr && c != '\n')
                    m_out += '\r';
                m_pendingCr = c == '\r';
                if (!m_pendingCr)
                    m_out += c;
            } else {
                if (c == '\n' && m_previous != '\r')
                    m_out += '\r';
                m_out += c;
                m_previous = c;
            }
        }
        m_inner->Write(m_out.data(), m_out.size());
    }
    void Flush() override { m_inner->Flush(); }
    std::uint64_t Pending() override { return m_inner->Pending(); }
    void Close(bool complete) override
    {
        if (complete && m_pendingCr)
            m_inner->Write("\r", 1);
        m_inner->Close(complete);
    }

private:
    std::unique_ptr<CopyWriter> m_inner;
    Direction m_direction;
    std::string m_out;
    bool m_pendingCr = false;
    char m_previous = '\0';
};
