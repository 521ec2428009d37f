#pragma once
// A remote file open for reading (RETR) or writing (STOR) over one connection. Bytes go
// straight through the data connection's socket in the caller's blocks.

#include "platform/remote/RemoteConnection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class FtpConnection;
class FtpDataChannel;

class FtpFile final : public RemoteFile {
public:
    /// Opens path on connection in binary (TYPE I) or ASCII (TYPE A) mode. Throws RemoteError
    /// (the server's reply when it refuses). The connection carries nothing else until the
    /// file is closed.
    /// From offset on (binary mode): a read skips that many bytes (REST); a write continues a
    /// file of offset bytes (REST and STOR where the server offers REST STREAM, else APPE).
    static std::unique_ptr<FtpFile> Open(FtpConnection& connection, const std::string& path, Access access, bool binary,
                                         std::uint64_t offset = 0);
    /// Closes as an abandoned transfer if Close was not called.
    ~FtpFile() override;

    std::size_t Read(char* buffer, std::size_t size) override;
    void Write(const char* buffer, std::size_t size) override;
    std::uint64_t Unsent() override;
    /// Not complete: the server's complaint about the abandoned transfer is taken quietly.
    void Close(bool complete) override;

private:
    explicit FtpFile(std::unique_ptr<FtpDataChannel> channel);

    std::unique_ptr<FtpDataChannel> m_channel;
};
