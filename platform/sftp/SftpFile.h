#pragma once
// A remote file over SFTP, with several requests in flight each way so that a large file moves
// near the link's speed: reads ask ahead of the caller, writes go out while the caller makes
// the next block, and the server's acknowledgements are collected as they come.

#include "platform/remote/RemoteConnection.h"

#include <vector>

class SftpConnection;
struct _LIBSSH2_SFTP_HANDLE;

class SftpFile final : public RemoteFile {
public:
    /// Opens the absolute path. A write from offset continues a file of that size; from 0 it
    /// replaces the file. binary false: text, whose line ends travel as CR LF (as FTP's ASCII
    /// mode has them) and are stored as the server's LF; text starts at offset 0 only. Throws
    /// RemoteError.
    static std::unique_ptr<SftpFile> Open(SftpConnection& connection, const std::string& path, Access access,
                                          bool binary, std::uint64_t offset);
    ~SftpFile() override;

    std::size_t Read(char* buffer, std::size_t size) override;
    void Write(const char* buffer, std::size_t size) override;
    std::uint64_t Unsent() override;
    void Close(bool complete) override;

private:
    SftpFile(SftpConnection& connection, _LIBSSH2_SFTP_HANDLE* handle, std::string path, bool binary);
    /// Hands what is written to libssh2; waits only while more than a few megabytes are
    /// unacknowledged, or (all) until everything is acknowledged.
    void Push(bool all);
    bool HandleLive() const;

    SftpConnection& m_connection;
    _LIBSSH2_SFTP_HANDLE* m_handle;
    unsigned m_generation;
    std::string m_path;
    bool m_binary;
    bool m_closed = false;
    std::vector<char> m_raw;  // the last read's bytes as stored; kept to spare an allocation per read
    std::vector<char> m_in;  // received, not yet handed out (from m_inStart)
    std::size_t m_inStart = 0;
    bool m_lastWasCr = false;  // text: the last byte seen was CR (a CR LF may straddle blocks)
    std::vector<char> m_out;  // written, not yet acknowledged (from m_outStart)
    std::size_t m_outStart = 0;
    bool m_midCall = false;  // the last write call asked to be called again
};
