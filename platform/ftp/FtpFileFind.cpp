#include "platform/ftp/FtpFileFind.h"

#include "platform/ftp/FtpConnection.h"
#include "platform/remote/RemotePath.h"

#include <chrono>
#include <ctime>
#include <optional>

namespace {

// A failure of the connection (or the user's stop, which has no reply code either), not the
// server's answer to the command.
bool ConnectionTrouble(const RemoteError& e)
{
    const int code = e.replyCode();
    return code == 0 || code == 421 || code == 425 || code == 426;
}

constexpr std::size_t kMinimumListingRate = 1024;  // bytes a second, once the data time limit has passed
}

FtpFileFind::FtpFileFind(FtpConnection& connection, bool linksAsLinks) : m_connection(connection), m_linksAsLinks(linksAsLinks) {}

FtpFileFind::~FtpFileFind() { Close(); }

bool FtpFileFind::FindFile(const std::string& path)
{
    Close();
    m_error.clear();
    m_unreadable.clear();
    m_permanent = false;
    try {
        if (!path.empty() && !m_connection.SetCurrentDirectory(path)) {
            m_error = m_connection.LastError();
            m_permanent = true;  // refused, or the connection is gone
            return false;
        }
        const bool mlsd = m_connection.supportsMlsd() && !m_linksAsLinks;
        if (mlsd || !m_connection.listsHidden()) {
            Take(Parse(Fetch(mlsd ? "MLSD" : "LIST"), mlsd));
        } else {
            // "LIST -a" shows dot files on most servers. One that takes "-a" for a name
            // answers with an error or nothing where "LIST" lists entries: it gets plain LIST
            // from now on.
            bool refused = false;
            try {
                Take(Parse(Fetch("LIST -a"), false));
            } catch (const RemoteError& e) {
                if (ConnectionTrouble(e) || m_connection.listsHiddenSurely())
                    throw;  // the connection failed, or the directory was refused: not the option
                refused = true;
            }
            if (!refused && !m_entries.empty())
                m_connection.setListsHiddenSurely();
            if (refused || (m_entries.empty() && !m_connection.listsHiddenSurely())) {
                try {
                    ParsedListing plain = Parse(Fetch("LIST"), false);
                    if (refused || !plain.entries.empty())
                        m_connection.setListsHidden(false);
                    Take(std::move(plain));
                } catch (const RemoteError& e) {
                    if (refused || ConnectionTrouble(e))
                        throw;
                    // "LIST -a" listed it, empty: that stands.
                }
            }
        }
        std::erase_if(m_entries, [](const ListedEntry& entry) { return entry.name == "." || entry.name == ".."; });
        ResolveLinks(path);
    } catch (const RemoteError& e) {
        m_entries.clear();
        m_unreadable.clear();
        m_error = e.what();
        m_permanent = e.replyCode() >= 500 || dynamic_cast<const RemoteCancelled*>(&e) != nullptr || !m_connection.IsOpen();
        return false;
    }
    m_open = true;
    m_connection.Notify(StatusHandleCreated);
    return true;
}

ParsedListing FtpFileFind::Parse(const std::string& data, bool mlsd)
{
    const std::string system = mlsd ? std::string() : m_connection.System();
    return ParseListing(data, mlsd, std::time(nullptr), system, Breather());
}

void FtpFileFind::Take(ParsedListing listing)
{
    m_entries = std::move(listing.entries);
    m_unreadable = std::move(listing.unreadable);
    // Each line the session log can show; past a screenful, how many more there were.
    constexpr std::size_t kLogged = 20;
    for (std::size_t at = 0; at < m_unreadable.size() && at < kLogged; ++at)
        m_connection.Notify(StatusListingUnreadable, m_unreadable[at]);
    if (m_unreadable.size() > kLogged)
        m_connection.Notify(StatusListingUnreadable, "(and " + std::to_string(m_unreadable.size() - kLogged) + " more lines)");
}

std::function<void()> FtpFileFind::Breather()
{
    return [this] { m_connection.Breathe(); };
}

std::string FtpFileFind::Fetch(const std::string& command)
{
    std::string data;
    const auto channel = m_connection.OpenData(command, true);
    std::vector<char> block(1 << 16);
    // A listing holds the window while it comes: past the data time limit it must keep
    // coming at a useful rate, or it is given up.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(m_connection.timeouts().data);
    while (const std::size_t n = channel->Read(block.data(), block.size())) {
        data.append(block.data(), n);
        m_connection.Breathe();  // a listing that streams in without a pause
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > limit &&
            data.size() < kMinimumListingRate * static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()))
            throw RemoteError("The server sends the listing too slowly: " + std::to_string(data.size()) + " bytes in " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) + " seconds.");
    }
    channel->Finish(true);
    return data;
}

void FtpFileFind::ResolveLinks(const std::string& directory)
{
    for (ListedEntry& entry : m_entries) {
        if (!entry.kindUnknown)
            continue;
        // By its full path: the answer must not hang on where the server is.
        const std::string path = directory.empty() ? entry.name : RemotePath(directory).Child(entry.name).str();
        const std::optional<std::uint64_t> size = m_connection.Size(path);
        entry.isDirectory = !size;
        if (size)
            entry.length = *size;
        entry.kindUnknown = false;
    }
}

bool FtpFileFind::FindNextFile(FoundFile& entry)
{
    if (!m_open || m_next >= m_entries.size())
        return false;
    entry = m_entries[m_next++];
    return true;
}

void FtpFileFind::Close()
{
    if (m_open)
        m_connection.Notify(StatusHandleClosing);
    m_open = false;
    m_entries.clear();
    m_next = 0;
}

std::string FtpFileFind::LastError() const { return m_error; }

bool RetryingFtpFind::FindFile(const std::string& path)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (FtpFileFind::FindFile(path))
            return true;
        if (refused())
            return false;  // asking again gets the same answer
    }
    return false;
}

std::optional<FoundFile> FindRemoteEntry(FtpConnection& connection, const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (connection.supportsMlsd()) {
        try {
            const FtpReply reply = connection.Command("MLST " + path);
            if (!reply.completion())
                return std::nullopt;
            // "250-Listing", then one line of facts that starts with a blank, then "250 End".
            std::size_t start = 0;
            while (start < reply.text.size()) {
                std::size_t end = reply.text.find('\n', start);
                if (end == std::string::npos)
                    end = reply.text.size();
                const std::string line = reply.text.substr(start, end - start);
                start = end + 1;
                if (line.empty() || line[0] != ' ')
                    continue;
                std::optional<ListedEntry> entry = ParseMlsdLine(std::string_view(line).substr(1));
                if (!entry)
                    return std::nullopt;
                const std::size_t last = entry->name.rfind('/');
                if ((last == std::string::npos ? entry->name : entry->name.substr(last + 1)) != name)
                    return std::nullopt;  // a server that ignores case found another name
                entry->name = name;
                return *entry;
            }
            return std::nullopt;
        } catch (const RemoteError&) {
            return std::nullopt;
        }
    }
    RetryingFtpFind finder(connection);
    if (!finder.FindFile(directory))
        return std::nullopt;
    FoundFile entry;
    while (finder.FindNextFile(entry)) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

std::unique_ptr<FileFind> FtpConnection::NewLinkFinder() { return std::make_unique<RetryingFtpFind>(*this, true); }

std::unique_ptr<FileFind> FtpConnection::NewFinder(bool retrying)
{
    if (retrying)
        return std::make_unique<RetryingFtpFind>(*this);
    return std::make_unique<FtpFileFind>(*this);
}

std::optional<FoundFile> FtpConnection::FindEntry(const std::string& path) { return FindRemoteEntry(*this, path); }
