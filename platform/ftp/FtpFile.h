#pragma once
// A remote file open for reading (RETR) or writing (STOR) over one connection. Bytes go
// straight through the data connection's socket in the caller's blocks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class FtpConnection;
class FtpDataChannel;

class FtpFile {
public:
    enum class Access { Read, Write };

    /// Opens path on connection in binary (TYPE I) or ASCII (TYPE A) mode. Throws FtpError
    /// (the server's reply when it refuses). The connection carries nothing else until the
    /// file is closed.
    /// From offset on (binary mode): a read skips that many bytes (REST); a write continues a
    /// file of offset bytes (REST and STOR where the server offers REST STREAM, else APPE).
    static std::unique_ptr<FtpFile> Open(FtpConnection& connection, const std::string& path, Access access, bool binary,
                                         std::uint64_t offset = 0);
    /// Closes as an abandoned transfer if Close was not called.
    ~FtpFile();

    /// Up to size bytes; 0 at the end of the file. Throws FtpError.
    std::size_t Read(char* buffer, std::size_t size);
    /// All size bytes. Throws FtpError.
    void Write(const char* buffer, std::size_t size);
    /// Nothing is held back between Write and the network, so there is nothing to push out.
    void Flush() {}
    /// Bytes written that the server has not yet acknowledged.
    std::uint64_t Unsent() const;
    /// Ends the transfer. complete: the caller read to the end or wrote everything, and the
    /// server must confirm it (FtpError otherwise, for example a full disk on an upload).
    /// Not complete: the transfer is abandoned and the server's complaint is taken quietly;
    /// the connection stays usable.
    void Close(bool complete);

private:
    explicit FtpFile(std::unique_ptr<FtpDataChannel> channel);

    std::unique_ptr<FtpDataChannel> m_channel;
};
