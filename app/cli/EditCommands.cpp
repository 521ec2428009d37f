/*
 * Runs mkdir, rm and mv from the command line on a local path or on a server. Read separates the
 * shared connection options and the allowed flags from the locations. Open parses a location,
 * refuses paths that go through "." or "..", and connects when the location is remote. KindOf
 * tells what a path holds without following a link. Each command prints failures to stderr through
 * Fail and returns 1 on any failure, or kEditBadUsage for bad arguments.
 */
#include "app/cli/EditCommands.h"

#include "app/cli/Login.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemotePath.h"
#include "resources/Strings.h"
#include "core/transfer/CopyReport.h"
#include "core/transfer/FilePrimitives.h"
#include "core/transfer/TreeDelete.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// Prints with the program's prefix and returns 1, so callers can return or store the result
// directly.
int Fail(const std::string& text)
{
    std::fprintf(stderr, "tidewell-cli: %s\n", text.c_str());
    return 1;
}

// The options every one of them takes, and the locations left.
struct Arguments {
    bool passive = true;
    bool requireTls = false;
    std::string trust;
    std::vector<std::string> flags;      // "-p", "-r"
    std::vector<std::string> locations;
};

// Gives nothing for an unknown option; a lone "-" counts as a location.
std::optional<Arguments> Read(const std::vector<std::string>& args, const std::vector<std::string>& flags)
{
    Arguments read;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--active")
            read.passive = false;
        else if (args[i] == "--require-tls")
            read.requireTls = true;
        else if (args[i] == "--trust" && i + 1 < args.size())
            read.trust = args[++i];
        else if (std::find(flags.begin(), flags.end(), args[i]) != flags.end())
            read.flags.push_back(args[i]);
        else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-")
            return std::nullopt;
        else
            read.locations.push_back(args[i]);
    }
    return read;
}

// Whether Read kept this flag; a repeated flag still counts once.
bool Has(const Arguments& read, const char* flag) { return std::find(read.flags.begin(), read.flags.end(), flag) != read.flags.end(); }

// A place on one machine: its connection (none for this one) and its path, without a
// trailing "/"; the root of a server is "/".
struct Place {
    Location location;
    std::unique_ptr<RemoteConnection> connection;
    std::string path;
};

std::optional<Place> Open(const std::string& text, const Arguments& read, std::string& error)
{
    std::optional<Location> location = ParseLocation(text, error);
    if (!location)
        return std::nullopt;
    // Checked before connecting, so an empty path never opens a connection.
    if (location->path.empty()) {
        error = "An empty path names no place.";
        return std::nullopt;
    }
    Place place{*location, nullptr, RemotePath(location->path).str()};
    // "." and ".." would name another place than the one written.
    for (std::size_t at = 0; at <= place.path.size();) {
        const std::size_t slash = place.path.find('/', at);
        const std::string part = place.path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "." || part == "..") {
            error = Shown(text) + " goes through \"" + part + "\": name the place itself.";
            return std::nullopt;
        }
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    // Only a remote place gets a connection, and a connection failure becomes the error text.
    if (location->remote) {
        try {
            place.connection = ConnectTo(*location, read.passive, read.trust, read.requireTls);
        } catch (const RemoteError& e) {
            error = e.what();
            return std::nullopt;
        }
    }
    return place;
}

// What is at path: a link (as itself), a directory or a file; nothing when there is none.
enum class Kind { None, File, Directory, Link };

// Links are never followed: locally this uses lstat, and on a server the entry's own flags plus
// the link listing.
Kind KindOf(const Place& place, const std::string& path)
{
    if (place.connection != nullptr) {
        // A server may give a link to a directory as a directory: its listing of links says.
        const std::optional<FoundFile> entry = place.connection->FindEntry(path);
        if (entry && entry->isDirectory && !entry->isLink && IsLink(place.connection.get(), path))
            return Kind::Link;
        return !entry ? Kind::None : entry->isLink ? Kind::Link : entry->isDirectory ? Kind::Directory : Kind::File;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return Kind::None;
    // Anything that is neither a link nor a directory, such as a device, counts as File.
    return S_ISLNK(st.st_mode) ? Kind::Link : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::File;
}

} // namespace

int MakeDirectoryCommand(const std::vector<std::string>& args)
{
    const std::optional<Arguments> read = Read(args, {"-p"});
    if (!read || read->locations.size() != 1)
        return kEditBadUsage;
    std::string error;
    std::optional<Place> place = Open(read->locations[0], *read, error);
    if (!place)
        return Fail(error);
    const bool parents = Has(*read, "-p");
    // With -p each missing directory from the top down; an existing directory is no failure.
    std::vector<std::string> steps{place->path};
    // Prepends each parent up to but not including the root, so "/a/b/c" gives /a, /a/b, /a/b/c. A
    // relative path stops at ".".
    if (parents)
        for (RemotePath up = RemotePath(place->path).Parent(); !up.IsRoot() && up.str() != "."; up = up.Parent())
            steps.insert(steps.begin(), up.str());
    for (const std::string& step : steps) {
        const Kind kind = KindOf(*place, step);
        // An existing directory is skipped when it is a parent, or when it is the target itself
        // with -p. Without -p, an existing target fails.
        if (kind == Kind::Directory && (parents || step != place->path))
            continue;
        // A file or link in the way causes a failure rather than being replaced.
        if (kind != Kind::None)
            return Fail(step == place->path ? Shown(read->locations[0]) + " already exists." : step + " is in the way: it is no directory.");
        if (const Result made = MakeDirectory(place->connection.get(), step); !made)
            return Fail(WithReason(kFailedToCreateDirectory, step, made));
    }
    return 0;
}

int RemoveCommand(const std::vector<std::string>& args)
{
    const std::optional<Arguments> read = Read(args, {"-r"});
    if (!read || read->locations.empty())
        return kEditBadUsage;
    // Every location is tried. Any failure leaves the status at 1, and the rest still go ahead.
    int status = 0;
    for (const std::string& text : read->locations) {
        std::string error;
        std::optional<Place> place = Open(text, *read, error);
        if (!place) {
            status = Fail(error);
            continue;
        }
        // The kind decides the action. A link to a directory is Link, so it is erased as an entry,
        // never as a tree.
        const Kind kind = KindOf(*place, place->path);
        if (kind == Kind::None) {
            status = Fail(Shown(text) + ": there is nothing of that name.");
        } else if (kind == Kind::Directory && !Has(*read, "-r")) {
            status = Fail(Shown(text) + " is a directory: -r deletes it with all it holds.");
        } else if (kind == Kind::Directory && (place->path.empty() || place->path == "/")) {
            // A root directory is never deleted, even with -r.
            status = Fail(Shown(text) + " is the root: it is not deleted.");
        } else if (kind == Kind::Directory) {
            CopyReport report("deleted");
            // Also fails when DeleteTree succeeded but the report is not empty, so the report's
            // text is printed in both cases.
            if (!DeleteTree(place->connection.get(), place->path, report) || !report.empty())
                status = Fail(report.Text());
        } else if (const Result erased = EraseFile(place->connection.get(), place->path); !erased) {  // a link goes as itself
            status = Fail(WithReason(kFailedToDeleteFile, place->path, erased));
        }
    }
    return status;
}

int MoveCommand(const std::vector<std::string>& args)
{
    // mv takes no flags and exactly two locations.
    const std::optional<Arguments> read = Read(args, {});
    if (!read || read->locations.size() != 2)
        return kEditBadUsage;
    std::string error;
    std::optional<Location> from = ParseLocation(read->locations[0], error);
    // The second location is parsed only if the first one parsed, so error keeps the first
    // failure.
    std::optional<Location> to = from ? ParseLocation(read->locations[1], error) : std::nullopt;
    if (!from || !to)
        return Fail(error);
    if (to->path.empty())
        return Fail("An empty path names no place.");
    // Both locations must be on this machine, or on one server account as LoginFor and
    // SameServerAccount compare them; otherwise mv refuses instead of copying.
    if (from->remote != to->remote || (from->remote && !SameServerAccount(LoginFor(*from, true, ""), LoginFor(*to, true, ""))))
        return Fail("mv moves within one machine: " + Shown(read->locations[0]) + " and " + Shown(read->locations[1]) +
                    " are on two. Copy with cp, then delete with rm.");
    // Only the source is opened, and the target path uses the same connection.
    std::optional<Place> place = Open(read->locations[0], *read, error);
    if (!place)
        return Fail(error);
    std::string target = RemotePath(to->path).str();
    const Kind kind = KindOf(*place, place->path);
    if (kind == Kind::None)
        return Fail(Shown(read->locations[0]) + ": there is nothing of that name.");
    // Into a directory that is there, under the same name; never over an entry.
    if (KindOf(*place, target) == Kind::Directory)
        target = RemotePath(target).Child(RemotePath(place->path).Name()).str();
    // For example, moving /a/x into /a would name /a/x again.
    if (target == place->path)
        return Fail(Shown(read->locations[0]) + " is already there.");
    // An existing entry, a link included, is never overwritten.
    if (KindOf(*place, target) != Kind::None)
        return Fail(target + " already exists: it is not replaced.");
    // Directories and everything else are renamed through separate primitives; a link is renamed
    // as a file.
    const Result moved = kind == Kind::Directory ? RenameDirectory(place->connection.get(), place->path, target)
                                                 : RenameFile(place->connection.get(), place->path, target);
    if (!moved)
        return Fail(WithReason(kind == Kind::Directory ? kFailedToRenameDirectory : kFailedToRenameFile, place->path, moved));
    return 0;
}
