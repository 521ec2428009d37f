/*
 * Opens a transfer on the connection's data channel and passes every read, write, unsent count and
 * close straight to it; FtpConnection::OpenFile hands out these files.
 */
#include "platform/ftp/FtpFile.h"

#include "platform/ftp/FtpConnection.h"

std::unique_ptr<FtpFile> FtpFile::Open(FtpConnection& connection, const std::string& path, Access access, bool binary,
                                       std::uint64_t offset)
{
    std::string verb = access == Access::Read ? "RETR " : "STOR ";
    // Without REST STREAM, a write from an offset becomes APPE, which adds to the server's file.
    // The offset drops to 0 so no REST is sent: offset 1000 gives "APPE path" with restartAt 0.
    if (access == Access::Write && offset > 0 && !connection.HasFeature("REST STREAM")) {
        verb = "APPE ";
        offset = 0;
    }
    auto channel = connection.OpenData(verb + path, binary, offset);
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<FtpFile>(new FtpFile(std::move(channel)));
}

FtpFile::FtpFile(std::unique_ptr<FtpDataChannel> channel) : m_channel(std::move(channel)) {}

FtpFile::~FtpFile() = default;  // the channel ends an unfinished transfer as abandoned

std::size_t FtpFile::Read(char* buffer, std::size_t size) { return m_channel->Read(buffer, size); }

void FtpFile::Write(const char* buffer, std::size_t size) { m_channel->Write(buffer, size); }

std::uint64_t FtpFile::Unsent() { return m_channel->Unsent(); }

void FtpFile::Close(bool complete) { m_channel->Finish(complete); }

std::unique_ptr<RemoteFile> FtpConnection::OpenFile(const std::string& path, RemoteFile::Access access, bool binary,
                                                    std::uint64_t offset)
{
    return FtpFile::Open(*this, path, access, binary, offset);
}
