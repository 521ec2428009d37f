/*
 * Drives the two walks of one copy through a TransferJob: CopyFiles for chosen names of one
 * directory and CopyTree for a whole tree. Each first tells the job the copy's totals (CopyFiles
 * only for more than one name), and each ends with the job's Settle. Both pass their files through
 * Share, which either copies them in turn through CopyOne or groups them by TemporaryStem and
 * gives each group to the handoff. CopyLevel makes or enters a directory, shares its files, then
 * recurses into each sub-directory in sorted order. A false return anywhere means the whole walk
 * stops.
 */
#include "core/transfer/CopyWalk.h"

#include "core/listing/SortKey.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemotePath.h"
#include "resources/Strings.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/FilePrimitives.h"
#include "core/transfer/TemporaryName.h"
#include "core/transfer/TransferJob.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using enum CopyOutcome;

namespace {

// Reported once for each name in a listing's refused list, in CopyLevel.
constexpr const char* kNameLeadsElsewhere = "The server lists a name that would lead out of the directory; it was not copied.";
// Given to report.Stop when a failure is noSpace, both for a file in CopyOne and for a directory
// in CopyLevel.
constexpr const char* kNoRoomLeft = "the target has no room left (a full disk or a quota); nothing after it was tried.";

// A local path with every link resolved; the path itself when it cannot be.
std::string RealPath(const std::string& path)
{
    // With nullptr, realpath allocates the buffer itself, which must be released with free; it
    // returns nullptr when any part of the path cannot be resolved, for example a path that does
    // not exist.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

} // namespace

// The walk calls DeferLocalCommits before any copy, so each file written locally waits for the
// Settle that CopyFiles and CopyTree end with.
CopyWalk::CopyWalk(TransferJob& job) : m_job(job) { m_job.DeferLocalCommits(); }

void CopyWalk::ListLeftover(const std::string& directory)
{
    // A copy that did not finish leaves its bytes under the temporary name: the list shows
    // them there, never under the name of a whole file.
    const std::string& temporary = m_job.lastTemporary();
    // An empty lastTemporary means the last copy left no temporary file, so nothing is looked up;
    // otherwise the file is looked up on the write side, where it may be gone already.
    const std::optional<FileEntry> part = temporary.empty() ? std::nullopt : EntryAt(m_job.WriteConnection(), temporary);
    if (!part)
        return;
    // The target cache learns the leftover as well, so later look-ups in this directory see it.
    m_job.targets.PutFile(directory, *part);
    m_job.observer()->FileListed(directory, *part);
}

bool CopyWalk::CopyOne(const std::string& sourceDirectory, const std::string& name, const std::string& targetDirectory)
{
    const std::string from = RemotePath(sourceDirectory).Child(name).str();
    // Source and target share the one name: the file keeps its name in targetDirectory.
    const CopyOutcome outcome = m_job.CopyEntry(from, RemotePath(targetDirectory).Child(name).str());
    // Both a failure and a Cancel may leave a partial temporary file, so both list it before the
    // outcome is handled.
    if (outcome == Failed || outcome == Cancelled)
        ListLeftover(targetDirectory);
    if (outcome == Cancelled)
        return false;
    // A failure is reported and the walk goes on with the next name. The exception is a target
    // with no room left: the report stops and false ends the walk, so no later file is tried.
    if (outcome == Failed) {
        m_job.report.Add(kFailedToCopy, from, m_job.lastFailure().reason);
        if (m_job.lastFailure().noSpace()) {
            m_job.report.Stop(kNoRoomLeft);
            return false;
        }
        return true;
    }
    // A skipped file changed nothing in the target, so there is nothing to tell.
    if (outcome == Skipped)
        return true;
    // The temporary file (perhaps an earlier attempt's) became this file.
    if (!m_job.lastTemporary().empty()) {
        // Only the last component is taken, because the cache and the observer take the directory
        // and the name apart.
        const std::string temporary = RemotePath(m_job.lastTemporary()).Name();
        m_job.targets.RemoveFile(targetDirectory, temporary);
        m_job.observer()->FileGone(targetDirectory, temporary);
    }
    // The final entry is told after the temporary name is gone, so the list never shows both.
    m_job.observer()->FileListed(targetDirectory, m_job.copiedEntry());
    return true;
}

bool CopyWalk::CopyFiles(const std::string& sourceDirectory, const std::vector<std::string>& names,
                         const std::string& targetDirectory)
{
    // The sizes come from the listing the copy reads anyway for the sources' sizes.
    if (names.size() > 1) {
        Totals totals;
        const DirectoryListing* listing = m_job.sources.Listing(sourceDirectory);
        // The string_view keys point into the names held by listing->files; they stay valid
        // because the listing is not changed while this map is used.
        std::unordered_map<std::string_view, const FileEntry*> listed;
        if (listing != nullptr) {
            for (const FileEntry& f : listing->files)
                listed.emplace(f.name, &f);  // the first of a name, as the copy finds it
        }
        for (const std::string& name : names) {
            const auto found = listed.find(name);
            // A name missing from the listing, or every name when there is no listing, counts as a
            // file of unknown size. Example: names a, b, c, with a listed at 10 bytes and b listed
            // without a size, give 3 files, 10 bytes and 2 unknown (b and c).
            totals.Add(found != listed.end() ? found->second : nullptr);
        }
        // The totals are marked incomplete only when the directory itself could not be listed.
        totals.complete = listing != nullptr;
        m_job.SetTotals(totals.files, totals.bytes, totals.unknown, totals.complete);
    }
    // No directories are passed, so with a handoff set every batch is handed on.
    const bool whole = Share(sourceDirectory, names, targetDirectory, {});
    // Settle runs even after a stop, so the files that completed still take their names.
    m_job.Settle();
    return whole;
}

bool CopyWalk::CopyEach(const std::string& sourceDirectory, const std::vector<std::string>& names, const std::string& targetDirectory)
{
    // The first false ends the loop: the names after it are not tried.
    for (const std::string& name : names) {
        if (!CopyOne(sourceDirectory, name, targetDirectory))
            return false;
    }
    return true;
}

bool CopyWalk::Share(const std::string& sourceDirectory, const std::vector<std::string>& names, const std::string& targetDirectory,
                     const std::vector<std::string>& directories)
{
    // Without a handoff every name is copied on this thread, in the order given.
    if (!m_handoff)
        return CopyEach(sourceDirectory, names, targetDirectory);
    // Names that may meet go together, in the order they came.
    std::vector<std::vector<std::string>> batches;
    std::unordered_map<std::string, std::size_t> byStem;
    for (const std::string& name : names) {
        // emplace returns the existing entry for a stem seen before, so that name joins the
        // earlier batch. Example: if x and z share a stem and y does not, the names x, y, z give
        // the batches [x, z] and [y].
        const auto [found, added] = byStem.emplace(TemporaryStem(name), batches.size());
        if (added)
            batches.emplace_back();
        batches[found->second].push_back(name);
    }
    // These are the stems of the sub-directories that CopyLevel makes after Share returns.
    std::unordered_set<std::string> made;
    for (const std::string& directory : directories)
        made.insert(TemporaryStem(directory));
    for (std::vector<std::string>& batch : batches) {
        // A batch whose stem matches one of those directories is copied here, before that
        // directory is made. Every other batch goes to the handoff.
        const bool here = made.count(TemporaryStem(batch.front())) != 0;
        // batch is not used after this line, so it can be moved into the handoff. A false from
        // either path stops the remaining batches.
        if (!(here ? CopyEach(sourceDirectory, batch, targetDirectory) : m_handoff(sourceDirectory, std::move(batch), targetDirectory)))
            return false;
    }
    return true;
}

bool CopyWalk::IntoItself(RemotePath source, RemotePath target) const
{
    const TransferKind kind = m_job.kind;
    if (kind == TransferKind::LocalToLocal) {
        // Through links too: the walk would follow them back into what it is making.
        source = RealPath(source.str());
        target = RealPath(target.str());
    }
    // Local-to-local and same-remote copies are always on one machine. Remote-to-remote copies are
    // on one machine only when the host and the port match. Any other kind is never treated as the
    // same machine.
    bool sameMachine = kind == TransferKind::LocalToLocal || kind == TransferKind::SameRemote;
    if (kind == TransferKind::RemoteToRemote) {
        const RemoteLogin& a = m_job.sourceConnection->login();
        const RemoteLogin& b = m_job.targetConnection->login();
        sameMachine = a.host == b.host && a.PortOrDefault() == b.PortOrDefault();
    }
    // The appended "/" keeps a sibling with the same prefix from counting as inside. Example: for
    // source /a/b, target /a/b/c is inside, but /a/bc is not. A root source contains every target.
    return sameMachine && (target == source || source.IsRoot() || target.str().starts_with(source.str() + "/"));
}

bool CopyWalk::TooLong(const std::string& source, const std::string& target) const
{
    // A null connection means that side is local; only local paths are checked against PATH_MAX.
    const bool localSource = m_job.sourceConnection == nullptr;
    const bool localTarget = m_job.targetConnection == nullptr;
    // The test is >= because PATH_MAX counts the terminating null byte.
    return (localSource && source.size() >= PATH_MAX) || (localTarget && target.size() >= PATH_MAX);
}

bool CopyWalk::CopyTree(const std::string& source, const std::string& targetDirectory)
{
    const std::string from = RemotePath(source).str();
    const std::string into = RemotePath(targetDirectory).str();
    // This is the path the copy would create: the source's last component placed under the target
    // directory.
    const std::string made = RemotePath(into).Child(RemotePath(from).Name()).str();
    // A copy onto itself only shows a message and returns true: nothing changed, and the walk has
    // not had to stop.
    if (m_job.SameFile(from, made)) {
        m_job.observer()->Tell(TransferJob::SameFileMessage(made, true));
        return true;
    }
    if (IntoItself(from, into)) {
        m_job.observer()->Tell(kCopyIntoItself);
        return true;
    }
    Totals totals;
    // Count reads the whole tree's listings first. A Cancel during it returns false before any
    // totals are set.
    Count(from, 0, totals);
    if (m_job.cancelRequested)
        return false;
    m_job.SetTotals(totals.files, totals.bytes, totals.unknown, totals.complete);
    const bool whole = CopyLevel(from, into, 0);
    m_job.Settle();
    return whole;
}

void CopyWalk::Totals::Add(const FileEntry* entry)
{
    ++files;
    // A null entry, or an entry without a size, adds 0 bytes and counts as one unknown; every call
    // counts one file.
    const std::optional<std::uint64_t> size = entry != nullptr ? entry->size : std::nullopt;
    bytes += size.value_or(0);
    unknown += size ? 0 : 1;
}

void CopyWalk::Count(const std::string& source, int depth, Totals& totals)
{
    // The same listings the copy reads next, read first: they are kept for it.
    const DirectoryListing* listing = depth > kMaxDepth ? nullptr : m_job.sources.Listing(source);
    if (listing == nullptr || m_job.cancelRequested) {
        totals.complete = false;
        return;
    }
    for (const FileEntry& file : listing->files)
        totals.Add(&file);
    for (const FoundFile& child : listing->directories) {
        // Links are not counted because CopyLevel does not follow them. A Cancel stops any further
        // descent.
        if (!child.isLink && !m_job.cancelRequested)
            Count(RemotePath(source).Child(child.name).str(), depth + 1, totals);
    }
}

bool CopyWalk::CopyLevel(const std::string& source, const std::string& targetDirectory, int depth)
{
    // This is only a proposed path: DirectoryPlace below may replace it.
    std::string made = RemotePath(targetDirectory).Child(RemotePath(source).Name()).str();
    if (depth > kMaxDepth || TooLong(source, made)) {
        // A server listing a directory inside itself, or a loop of links, would go on for ever.
        m_job.report.Add(kTooDeep, source,
                         "It lies more than " + std::to_string(kMaxDepth) + " levels deep or its path is longer than " +
                             std::to_string(PATH_MAX) + " bytes; it may lead back into itself.");
        // True lets the walk go on with this directory's siblings.
        return true;
    }
    const DirectoryListing* listed = m_job.sources.Listing(source);
    // The listing is retried once, only after a successful reconnect. The cache does not remember
    // a failure while the connection is closed, so this second call reads the directory again.
    if (listed == nullptr && !m_job.cancelRequested && m_job.Reconnect())
        listed = m_job.sources.Listing(source);
    if (m_job.cancelRequested)
        return false;
    if (listed == nullptr) {
        m_job.report.Add(kFailedToReadDirectory, source, m_job.sources.error());
        return true;
    }
    // The listing's own copy: the walk adds to the target's listings, never to these.
    DirectoryListing listing = *listed;
    // Sub-directories in the order the tree shows them.
    std::sort(listing.directories.begin(), listing.directories.end(),
                     [](const FoundFile& a, const FoundFile& b) {
                         const int byLetters = CompareNoCase(a.name, b.name);
                         // Names are compared without regard to case first; a tie is broken byte
                         // by byte, so names that differ only in case still have a fixed order.
                         // Example: B, a, A sort as A, a, B.
                         return byLetters != 0 ? byLetters < 0 : a.name < b.name;
                     });
    // A directory there already is entered and its files meet the conflict rules.
    bool existing = false;
    // DirectoryPlace gives the path to use and sets existing. nullopt skips this directory, and
    // the walk goes on unless a Cancel was requested.
    const std::optional<std::string> place = m_job.DirectoryPlace(source, made, existing);
    if (!place)
        return !m_job.cancelRequested;
    made = *place;
    if (!existing) {
        // MakeDirectory already retries; one more attempt is made after a reconnect.
        Result madeHere = MakeDirectory(m_job.WriteConnection(), made);
        if (!madeHere && m_job.Reconnect())
            madeHere = MakeDirectory(m_job.WriteConnection(), made);
        if (!madeHere) {
            m_job.report.Add(kFailedToCreateDirectory, made, madeHere.reason());
            if (madeHere.failure().noSpace()) {
                m_job.report.Stop(kNoRoomLeft);
                return false;
            }
            // Any other failure skips this directory's files and sub-directories, and the walk
            // goes on.
            return !m_job.cancelRequested;
        }
        // The cache takes the new directory as empty, so look-ups in it need no server read.
        m_job.targets.MadeDirectory(made);
    }
    // The observer is told for an entered directory as well as for a new one.
    m_job.observer()->DirectoryMade(targetDirectory, RemotePath(made).Name());

    for (const std::string& refused : listing.refused)
        m_job.report.Add(kFailedToCopy, RemotePath(source).Child(refused).str(), kNameLeadsElsewhere);
    if (!listing.unreadable.empty())
        m_job.report.Add(kListedIncompletely, source, UnreadableText(listing, source, true) + ". What those lines name was not copied.");
    std::vector<std::string> files;
    files.reserve(listing.files.size());
    for (const FileEntry& file : listing.files)
        files.push_back(file.name);
    // The sub-directory names keep the sorted order and go to Share, so files whose stems match
    // them are copied before the directories are made.
    std::vector<std::string> directories;
    for (const FoundFile& child : listing.directories)
        directories.push_back(child.name);
    if (!Share(source, files, made, directories))
        return false;
    for (const FoundFile& child : listing.directories) {
        const std::string path = RemotePath(source).Child(child.name).str();
        // A link to a directory is reported and skipped; it is never made or entered.
        if (child.isLink) {
            // It may lead anywhere, back up the tree included.
            m_job.report.Add(kLinkNotFollowed, path, "Links to directories inside a copied tree are not followed.");
            continue;
        }
        // A false from any deeper level stops this level too, and so the whole walk.
        if (!CopyLevel(path, made, depth + 1))
            return false;
    }
    return true;
}
