/*
 * Cuts buffered control-connection bytes into FTP replies, one per call to Next. Next scans from
 * the start of the buffer and reads the code off the first line. For a multi-line reply it gathers
 * the lines up to the closing one. The consumed bytes are erased only once a whole reply is found,
 * so an incomplete reply is scanned again from the start after the next Feed.
 */
#include "platform/ftp/FtpReplyParser.h"

#include "platform/ftp/FtpConnection.h"

#include <cctype>

namespace {

int CodeOf(std::string_view line)
{
    // Reply codes begin with 1 to 5.
    if (line.size() < 3 || line[0] < '1' || line[0] > '5' ||
        !std::isdigit(static_cast<unsigned char>(line[1])) || !std::isdigit(static_cast<unsigned char>(line[2])) ||
        (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

[[noreturn]] void TooLong(const std::string& what, std::size_t limit)
{
    throw RemoteError("The server sent a " + what + " longer than " + std::to_string(limit) + " bytes.");
}

} // namespace

std::optional<FtpReply> FtpReplyParser::Next()
{
    FtpReply reply;
    std::string endLine;
    std::size_t at = 0;
    for (bool first = true;; first = false) {
        const std::size_t newline = m_buffer.find('\n', at);
        if (newline == std::string::npos) {
            // Bytes after the last newline are a line still arriving; more than kMaxLine of them
            // throws instead of waiting for more.
            if (m_buffer.size() - at > kMaxLine)
                TooLong("reply line", kMaxLine);
            return std::nullopt;
        }
        std::string_view line(m_buffer.data() + at, newline - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kMaxLine)
            TooLong("reply line", kMaxLine);
        at = newline + 1;
        if (first) {
            reply.code = CodeOf(line);
            reply.text = std::string(line);
            if (reply.code == 0)
                throw RemoteError("The server's answer is not an FTP reply: " + std::string(line.substr(0, 200)));
            if (line.size() <= 3 || line[3] != '-')
                break;
            // For "230-Welcome" the closing line is one that starts with "230 ", or is "230"
            // alone.
            endLine = reply.text.substr(0, 3) + " ";
            continue;
        }
        reply.text += "\n";
        reply.text += line;
        if (reply.text.size() > kMaxReply)
            TooLong("reply", kMaxReply);
        // Lines in between may start with anything, even another code followed by '-', without
        // ending the reply.
        if (line.compare(0, 4, endLine) == 0 || line == std::string_view(endLine).substr(0, 3))
            break;
    }
    m_buffer.erase(0, at);
    return reply;
}
