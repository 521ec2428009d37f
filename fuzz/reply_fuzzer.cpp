// The reply parser on arbitrary bytes, fed in pieces of arbitrary sizes (the first byte of the
// input chooses them): it gives whole replies or refuses, never crashes, and never holds more
// than its limits allow.

#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpReplyParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    FtpReplyParser parser;
    try {
        for (std::size_t at = 1; at < size; at += piece) {
            parser.Feed(std::string_view(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at)));
            while (const std::optional<FtpReply> reply = parser.Next()) {
                if (reply->code < 100 || reply->code > 999 || reply->text.size() > FtpReplyParser::kMaxReply + FtpReplyParser::kMaxLine)
                    __builtin_trap();
            }
        }
    } catch (const RemoteError&) {
        // Refused: the connection would be dropped.
    }
    return 0;
}
