#pragma once
// A remote file over SFTP, with many requests in flight each way so that a large file moves
// near the link's speed: reads ask ahead of the caller, writes go out while the caller makes
// the next block, and the server's acknowledgements are collected as they come. Giving a
// transfer up leaves the connection usable: the answers still on their way are dropped.

#include "platform/remote/RemoteConnection.h"

#include <deque>
#include <vector>

class SftpConnection;

class SftpFile final : public RemoteFile {
public:
    /// Opens the absolute path. A write from offset continues a file of that size; from 0 it
    /// replaces the file. A read from offset starts there. binary false: text, whose line ends
    /// travel as CR LF (as FTP's ASCII mode has them) and are stored as the server's LF; text
    /// starts at offset 0 only. Throws RemoteError.
    static std::unique_ptr<SftpFile> Open(SftpConnection& connection, const std::string& path, Access access,
                                          bool binary, std::uint64_t offset);
    ~SftpFile() override;

    std::size_t Read(char* buffer, std::size_t size) override;
    void Write(const char* buffer, std::size_t size) override;
    std::uint64_t Unsent() override;
    void Close(bool complete) override;
    /// A binary write closed whole: every block was acknowledged at its offset, from 0 on a
    /// replaced file or from the end of a continued one.
    std::optional<std::uint64_t> ConfirmedSize() const override { return m_confirmed; }

private:
    SftpFile(SftpConnection& connection, std::string handle, std::string path, bool binary, bool writing, std::uint64_t offset);
    /// Throws when the connection this file was opened on is gone.
    void CheckLive() const;
    /// Takes the next read's bytes into m_in; false at the end of the file.
    bool Fill();
    /// Asks for more of the file while fewer reads than the window are in flight.
    void ReadAhead();
    /// Sends size bytes as writes from the current offset.
    void SendWrites(const char* data, std::size_t size);
    /// Takes the acknowledgements that have come (wait: at least the oldest, waiting for it). A
    /// refusal (a full disk) is thrown.
    void CollectAcks(bool wait);
    /// Every request still in flight is given up.
    void AbandonAll();

    struct Request {
        std::uint32_t id;
        std::uint64_t offset;
        std::uint32_t length;
    };

    SftpConnection& m_connection;
    std::string m_handle;
    unsigned m_generation;
    std::string m_path;
    bool m_binary;
    bool m_writing;
    bool m_closed = false;
    std::optional<std::uint64_t> m_confirmed;
    std::uint64_t m_offset;  // the next byte to ask for or to write
    std::deque<Request> m_inFlight;  // reads or writes, oldest first
    std::size_t m_window = 4;  // reads in flight, growing to the most
    bool m_ended = false;  // a read found the end of the file
    std::uint64_t m_unacknowledged = 0;
    std::vector<char> m_in;  // received, not yet handed out (from m_inStart)
    std::size_t m_inStart = 0;
    std::vector<char> m_text;  // a text write's bytes as stored
    bool m_lastWasCr = false;  // text: the last byte seen was CR (a CR LF may straddle blocks)
};
