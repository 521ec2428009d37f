// The SFTP packet reader and reply parsing on arbitrary bytes, fed in pieces of arbitrary sizes
// (the first byte of the input chooses them): every packet is cut within its length, every
// field read stays within its packet, and a length past the limit stops the stream.

#include "platform/sftp/SftpPackets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    sftp::PacketReader reader;
    for (std::size_t at = 1; at < size && !reader.broken(); at += piece) {
        reader.Add(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
        while (std::optional<std::string> body = reader.Next()) {
            if (body->empty() || body->size() > sftp::kLargestPacket)
                __builtin_trap();
            sftp::Reply reply(std::move(*body));
            reply.U32();  // the id
            // Every shape an answer may have, read until the packet ends.
            switch (reply.type()) {
            case sftp::kName:
                for (std::uint32_t n = reply.U32(); n > 0 && reply.ok(); --n) {
                    reply.String();
                    reply.View();
                    reply.Attrs();
                }
                break;
            case sftp::kAttrs: reply.Attrs(); break;
            case sftp::kData:
                if (reply.View().size() > sftp::kLargestPacket)
                    __builtin_trap();
                break;
            default:
                reply.U32();
                reply.String();
                reply.U64();
            }
        }
    }
    return 0;
}
