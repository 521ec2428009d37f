#pragma once
// Cuts the bytes of a control connection into replies: "ddd text" lines, and multi-line
// replies from "ddd-" to the line that starts with the same code and a blank. Lines and whole
// replies have a size limit, so that a server cannot make the program hold what it likes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct FtpReply;

class FtpReplyParser {
public:
    static constexpr std::size_t kMaxLine = 8192;
    static constexpr std::size_t kMaxReply = 1 << 20;

    /// Adds received bytes.
    void Feed(std::string_view bytes) { m_buffer.append(bytes); }

    /// The next complete reply, taken out of what was fed; nothing while it is incomplete.
    /// Throws RemoteError (reply code 0) for a line that is not a reply or a limit passed.
    std::optional<FtpReply> Next();

    void Clear() { m_buffer.clear(); }

private:
    std::string m_buffer;
};
