/*
 * Reads one directory through a finder picked by the connection: a remote finder, a remote finder
 * that shows links as links, or a local one. Each entry is appended to the caller's listing as a
 * file, a sub-directory or a refused name. UnreadableText later turns the lines the finder could
 * not parse into one message.
 */
#include "core/listing/DirectoryListing.h"

#include "platform/fs/LocalFileFind.h"
#include "platform/fs/Paths.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemotePath.h"

#include <memory>

Result ReadDirectory(RemoteConnection* connection, const std::string& path, DirectoryListing& listing,
                     const std::function<bool()>& breathe, bool linksAsLinks)
{
    std::unique_ptr<FileFind> finder;
    // With a connection, linksAsLinks picks NewLinkFinder; otherwise NewFinder(true) is used.
    if (connection != nullptr)
        finder = linksAsLinks ? connection->NewLinkFinder() : connection->NewFinder(true);
    else
        finder = std::make_unique<LocalFileFind>();
    // A trailing "/" asks for what the directory holds.
    const RemotePath directory(path);
    // The root is passed as its own text, so no second slash is added; "/pub" becomes "/pub/".
    if (!finder->FindFile(directory.IsRoot() ? directory.str() : directory.str() + "/")) {
        const std::string why = finder->LastError();
        // A finder that gives no reason gets generic words, so the failure always says something.
        return Failure{Failure::Kind::Refused, why.empty() ? "The directory could not be read." : why};
    }
    FoundFile found;
    std::size_t count = 0;
    while (finder->FindNextFile(found)) {
        try {
            // The window gets a turn on every 1024th entry (1024, 2048, …): a remote listing
            // through Breathe, a local one through breathe, whose false throws RemoteCancelled.
            if (++count % 1024 == 0) {
                if (connection != nullptr)
                    connection->Breathe();
                else if (breathe && !breathe())
                    throw RemoteCancelled();
            }
        } catch (const RemoteError& e) {
            // A RemoteError here empties the listing, so the caller never keeps a partial result,
            // and the failure is Transient.
            listing = DirectoryListing{};
            return Failure{Failure::Kind::Transient, e.what()};
        }
        if (found.name == "." || found.name == "..")
            continue;
        // A name StaysInDirectory rejects goes only to refused. Directories keep the whole
        // FoundFile, while files become FileEntry texts.
        if (!StaysInDirectory(found.name))
            listing.refused.push_back(std::move(found.name));
        else if (!found.isDirectory)
            listing.files.push_back(MakeFileEntry(found));
        else
            listing.directories.push_back(std::move(found));
    }
    // Unreadable lines are collected only when the listing ran to its end.
    listing.unreadable = finder->UnreadableLines();
    finder->Close();
    return {};
}

std::string UnreadableText(const DirectoryListing& listing, const std::string& path, bool first)
{
    const std::size_t n = listing.unreadable.size();
    // With an empty path and one unreadable line this gives "1 line of the listing of / could not
    // be read".
    std::string text = std::to_string(n) + (n == 1 ? " line" : " lines") + " of the listing of " + (path.empty() ? std::string("/") : path) +
                       " could not be read";
    if (first && n > 0) {
        std::string line = listing.unreadable.front();
        for (char& c : line)  // a server's bytes drive no terminal
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';
        text += "; the first: \"" + line + "\"";
    }
    return text;
}
