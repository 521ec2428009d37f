/*
 * Runs the command-line copy. It parses options and locations, with the last location as the
 * target, opens one connection per server, and runs one ParallelCopy per source machine through a
 * CliCopy watcher. CliPrompt is installed as the UserPrompt: it prints messages to stderr, answers
 * questions No, and any message reported as a failure makes the exit status 1. Consecutive files
 * from one source directory are gathered and copied together, and directories go through CopyTree
 * with -r. At the end, the total bytes and the rate are printed to stdout.
 */
#include "app/cli/CopyCommand.h"

#include "app/cli/Login.h"
#include "core/listing/DirNode.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "platform/remote/RemotePath.h"
#include "resources/Strings.h"
#include "core/settings/AppSettings.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/ParallelCopy.h"
#include "core/transfer/ProgressMath.h"
#include "core/transfer/FilePrimitives.h"
#include "core/transfer/TransferJob.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <unistd.h>

namespace {

// Shown in the hint printed for a refused conflict; keep it in step with the keys of ChoiceNamed.
constexpr const char* kOverwriteChoices = "yes|no|newer|different|resume|rename";

constexpr int kDefaultLanes = 4;

// "1" to "10": files moved at once.
std::optional<int> LaneCount(const std::string& text)
{
    // At most two digits, so stoi can neither overflow nor throw. "0" and anything above
    // kMostLanes are refused.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int count = std::stoi(text);
    return count >= 1 && count <= ParallelCopy::kMostLanes ? std::optional(count) : std::nullopt;
}

std::optional<ConflictChoice> ChoiceNamed(const std::string& name)
{
    // The words --overwrite accepts, each a fixed answer to every conflict.
    static const std::map<std::string, ConflictChoice> choices = {
        {"yes", ConflictChoice::Overwrite}, {"no", ConflictChoice::Skip}, {"newer", ConflictChoice::OverwriteIfNewer},
        {"different", ConflictChoice::OverwriteIfDifferentSize}, {"resume", ConflictChoice::Resume}, {"rename", ConflictChoice::Rename},
    };
    const auto found = choices.find(name);
    return found == choices.end() ? std::nullopt : std::optional(found->second);
}

// Prints the program's messages; a question is answered No, the safe answer to each the copy
// asks, and what that leaves out is a failure of its own in the copy's list.
class CliPrompt final : public UserPrompt {
public:
    PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon) override
    {
        if (buttons == PromptButtons::Ok) {
            Report(text);
            return PromptAnswer::Ok;
        }
        // A question is printed with its answer, but is no failure in itself.
        Report(text + " No.", false);
        return PromptAnswer::No;
    }
    void Beep() override {}
    int RunDialog(ModalDialog&) override { return 0; }

    // Clears any progress line first so the message starts at column zero. Failure defaults to
    // true, so a plain report makes the command fail.
    void Report(const std::string& text, bool failure = true)
    {
        if (clearLine)
            clearLine();
        std::fprintf(stderr, "tidewell-cli: %s\n", text.c_str());
        failed = failed || failure;
    }
    bool failed = false;
    std::function<void()> clearLine;  // a progress line on the terminal goes first
};

// Watches a copy for the command line: a conflict without --overwrite is refused, and on a
// terminal one line shows how far the whole copy has come.
class CliCopy final : public CopyObserver {
public:
    // On a terminal the prompt gets a hook that wipes the progress line before each message. The
    // destructor wipes the line and removes the hook, since the hook captures this.
    CliCopy(CliPrompt& prompt, bool terminal) : m_prompt(prompt), m_terminal(terminal)
    {
        if (m_terminal)
            m_prompt.clearLine = [this] { Clear(); };
    }
    ~CliCopy() override
    {
        Clear();
        m_prompt.clearLine = nullptr;
    }

    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        // Only an unfinished copy may be in the way: name what is really there.
        const std::string inTheWay = conflict.targetExists ? conflict.target.path + " exists already"
                                                           : conflict.partialPath + " (an unfinished copy) is in the way";
        m_prompt.Report(inTheWay + " (use --overwrite " + std::string(kOverwriteChoices) + ")");
        // The default ConflictAnswer refuses this conflict; the report above has already marked
        // the run failed.
        return ConflictAnswer{};
    }
    bool Confirm(const std::string& question) override
    {
        m_prompt.Report(question + " No.", false);
        return false;
    }
    void Tell(const std::string& message) override { m_prompt.Report(message); }
    void Totals(int files, std::uint64_t bytes, int unknownSizes, bool complete) override
    {
        m_files = files;
        m_bytes = bytes;
        // A time left is shown only when the totals are complete and every size is known.
        m_sure = complete && unknownSizes == 0;
    }
    void FileStarted(std::uint64_t total) override { m_fileTotal = total; }
    void Progress(std::uint64_t done, std::uint64_t total) override
    {
        m_fileDone = done;
        m_fileTotal = total;
        if (m_files == 0)
            Draw();  // else Overall, which follows, has the whole copy's figures
    }
    void Overall(int filesDone, std::uint64_t bytesDone) override
    {
        m_filesDone = filesDone;
        m_bytesDone = bytesDone;
        Draw();
    }

private:
    void Draw()
    {
        if (!m_terminal)
            return;
        const auto at = std::chrono::steady_clock::now();
        // At most five redraws a second.
        if (at - m_drawn < std::chrono::milliseconds(200))
            return;
        m_drawn = at;
        // One job per source: the overall figures are those of this job, or of its one file.
        const std::uint64_t done = m_files > 0 ? m_bytesDone : m_fileDone;
        const std::uint64_t total = m_files > 0 ? m_bytes : m_fileTotal;
        const double seconds = std::chrono::duration<double>(at - m_start).count();
        // The average rate since the watcher was made. For example, 50,000,000 bytes after 10 s
        // gives 5,000,000 bytes a second.
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        std::string line = ShortSize(done) + " of " + (total > 0 ? ShortSize(total) : std::string("?"));
        line += "  " + ShortSize(static_cast<std::uint64_t>(rate)) + "/s";
        // total >= done keeps the unsigned subtraction from wrapping when more bytes came than
        // were expected.
        if (m_sure && rate > 0 && total >= done)
            line += "  " + FormatDuration(static_cast<std::uint64_t>(static_cast<double>(total - done) / rate)) + " left";
        if (m_files > 0)
            line += "  " + std::to_string(m_filesDone) + " of " + std::to_string(m_files) + " files";
        // The carriage return and a 78-column field padded with spaces overwrite the previous line
        // in place; longer text is cut off.
        std::fprintf(stderr, "\r%-78.78s", line.c_str());
        std::fflush(stderr);
        m_shown = true;
    }
    void Clear()
    {
        // Blanks the 78 columns and returns to the start of the line.
        if (m_shown)
            std::fprintf(stderr, "\r%78s\r", "");
        m_shown = false;
    }

    CliPrompt& m_prompt;
    bool m_terminal;
    bool m_shown = false;
    int m_files = 0;
    std::uint64_t m_bytes = 0;
    bool m_sure = false;
    int m_filesDone = 0;
    std::uint64_t m_bytesDone = 0;
    std::uint64_t m_fileDone = 0;
    std::uint64_t m_fileTotal = 0;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_drawn{};
};

// Remote paths and absolute local paths pass through unchanged. A relative local path is joined to
// the current directory, so "a/b" in /srv gives "/srv/a/b". If getcwd returns null, the result is
// "/a/b".
std::string Absolute(const Location& location)
{
    if (location.remote || (!location.path.empty() && location.path[0] == '/'))
        return location.path;
    char* cwd = ::getcwd(nullptr, 0);
    std::string path = std::string(cwd != nullptr ? cwd : "") + "/" + location.path;
    std::free(cwd);
    return path;
}

} // namespace

// Returns kBadUsage for bad arguments, 1 if anything failed or the target could not be read, and 0
// otherwise.
int CopyCommand(const std::vector<std::string>& args)
{
    bool recursive = false;
    bool passive = true;
    std::string trust;
    bool requireTls = false;
    AppSettings settings;
    std::optional<ConflictChoice> overwrite;
    bool usage = false;
    int lanes = kDefaultLanes;
    std::vector<std::string> places;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Options may sit anywhere among the locations. Any other word is taken as a location, and
        // the last location is the target.
        if (args[i] == "-r")
            recursive = true;
        else if (args[i] == "--ascii")
            settings.transferType = TransferAscii;
        else if (args[i] == "--active")
            passive = false;
        else if (args[i] == "--trust" && i + 1 < args.size())
            trust = args[++i];
        else if (args[i] == "--require-tls")
            requireTls = true;
        else if (args[i] == "--overwrite" && i + 1 < args.size() && ChoiceNamed(args[i + 1]))
            overwrite = ChoiceNamed(args[++i]);
        else if (args[i] == "--overwrite")
            usage = true;  // without one of its words
        else if (args[i] == "--parallel") {
            // --parallel without a valid count marks bad usage but keeps the lane count set so
            // far.
            const std::optional<int> count = i + 1 < args.size() ? LaneCount(args[++i]) : std::nullopt;
            usage = usage || !count;
            lanes = count.value_or(lanes);
        }
        else
            places.push_back(args[i]);
    }
    // At least one source and a target are needed.
    if (usage || places.size() < 2)
        return kBadUsage;

    CliPrompt prompt;
    // For the whole command, the program's messages go through CliPrompt.
    ScopedPrompt installed(prompt);

    // One connection per server, and a second one for a copy within one server.
    std::map<std::string, std::unique_ptr<RemoteConnection>> connections;
    // Gives null for a local location. The key combines role, user, host, port, security and
    // protocol, so sources reached the same way share one connection, and the role "second " gets
    // a separate one.
    const auto connect = [&](const Location& location, const std::string& role) -> RemoteConnection* {
        if (!location.remote)
            return nullptr;
        auto& connection = connections[role + location.user + "@" + location.host + ":" + std::to_string(location.port) +
                                       "/" + std::to_string(static_cast<int>(location.security)) +
                                       "/" + std::to_string(static_cast<int>(location.protocol))];
        // Each connection is made on first use only.
        if (!connection)
            connection = ConnectTo(location, passive, trust, requireTls);
        return connection.get();
    };

    // One copy for each source machine, its lanes kept from one SOURCE to the next; files of
    // one directory named one after another go together, so that they move at once.
    struct Copy {
        std::unique_ptr<CliCopy> watcher;
        std::unique_ptr<ParallelCopy> copy;
    };
    // Keyed by source connection, which is null for this machine, so all local sources share one
    // copy.
    std::map<RemoteConnection*, Copy> copies;
    const auto start = std::chrono::steady_clock::now();
    try {
        std::string error;
        const std::optional<Location> targetLocation = ParseLocation(places.back(), error);
        if (!targetLocation) {
            prompt.Report(error);
            return 1;
        }
        RemoteConnection* target = connect(*targetLocation, "");
        // The target as an absolute path in RemotePath form.
        const std::string into = RemotePath(Absolute(*targetLocation)).str();
        struct Files {
            ParallelCopy* copy = nullptr;
            std::string directory;
            std::vector<std::string> names;
        } files;
        // What was skipped, renamed or resumed is said; only what failed fails the command.
        const auto told = [&](const ParallelCopy& copy) {
            if (!copy.report().empty())
                prompt.Report(copy.report().Text(), copy.report().failures() > 0 || copy.report().stopped());
        };
        const auto copyFiles = [&] {
            // Copies the gathered names in one call, reports the result, then empties the batch.
            // Does nothing when nothing is gathered.
            if (files.copy != nullptr && !files.names.empty()) {
                (void)files.copy->CopyFiles(files.directory, files.names, into);
                told(*files.copy);
            }
            files = Files{};
        };
        // Every place but the last is a source. A source that cannot be parsed or read is reported
        // and skipped, and the rest are still copied.
        for (std::size_t i = 0; i + 1 < places.size(); ++i) {
            const std::optional<Location> sourceLocation = ParseLocation(places[i], error);
            if (!sourceLocation) {
                prompt.Report(error);
                continue;
            }
            RemoteConnection* source = connect(*sourceLocation, "");
            // The first source on a machine creates its copy; later sources reuse that copy and
            // its lanes.
            Copy& made = copies[source];
            if (!made.copy) {
                // When source and target are the same server, the copy gets its own second
                // connection.
                RemoteConnection* second = source != nullptr && source == target ? connect(*sourceLocation, "second ") : nullptr;
                // Progress lines are drawn only when stderr is a terminal.
                made.watcher = std::make_unique<CliCopy>(prompt, ::isatty(STDERR_FILENO) == 1);
                made.copy = std::make_unique<ParallelCopy>(source, target, second, settings, *made.watcher, lanes);
                // Without --overwrite, conflicts reach CliCopy::ResolveConflict and are refused.
                if (overwrite)
                    made.copy->DecideAllConflicts(*overwrite);
                // The target's listing is read up front. If it cannot be read, the whole command
                // ends with status 1.
                if (made.copy->lead().targets.Listing(into) == nullptr) {
                    prompt.Report("The target directory " + Shown(places.back()) + " cannot be read.");
                    return 1;
                }
            }
            ParallelCopy& copy = *made.copy;
            const RemotePath from(Absolute(*sourceLocation));
            const std::string directory = from.Parent().str();
            const std::string file = from.Name();
            // A path with no name, such as a server root, has no parent listing and is reported as
            // unreadable.
            const DirectoryListing* parent = file.empty() ? nullptr : copy.lead().sources.Listing(directory);
            if (parent == nullptr) {
                prompt.Report("Cannot read the directory of " + Shown(places[i]) + ".");
                continue;
            }
            bool isDirectory = false;
            bool isFile = false;
            // The name is looked up in the parent's listing, both among directories and among
            // files.
            for (const FoundFile& d : parent->directories)
                isDirectory = isDirectory || d.name == file;
            for (const FileEntry& f : parent->files)
                isFile = isFile || f.name == file;
            // Another file from the batch's directory and copy joins the batch instead of being
            // copied alone.
            if (isFile && files.copy == &copy && files.directory == directory) {
                files.names.push_back(file);
                continue;
            }
            // Anything else first flushes the pending batch, which keeps the copies in argument
            // order.
            copyFiles();
            if (isFile) {
                files = Files{&copy, directory, {file}};
            } else if (isDirectory && !recursive) {
                prompt.Report(Shown(places[i]) + " is a directory (use -r).");
            } else if (isDirectory) {
                (void)copy.CopyTree(from.str(), into);
                told(copy);
            } else {
                prompt.Report(Shown(places[i]) + " does not exist.");
            }
        }
        // The last batch.
        copyFiles();
    } catch (const RemoteError& e) {
        // A connection error stops all remaining sources; what was already copied is still counted
        // below.
        prompt.Report(e.what());
    }
    std::uint64_t bytes = 0;
    for (const auto& [source, made] : copies)
        bytes += made.copy ? made.copy->bytesCopied() : 0;
    copies.clear();  // the lanes say goodbye before the time is taken
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // MB here means 10^6 bytes, so 3,000,000 bytes in 2 s prints 1.5 MB/s.
    std::printf("%llu bytes in %.3f seconds (%.1f MB/s)\n", static_cast<unsigned long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0);
    // Returns 1 when any failure was reported along the way.
    return prompt.failed ? 1 : 0;
}
