#include "app/cli/CopyCommand.h"

#include "app/cli/Location.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "resources/Strings.h"
#include "settings/AppSettings.h"
#include "transfer/CopyWalk.h"
#include "transfer/FilePrimitives.h"
#include "transfer/TransferJob.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// Answers the program's questions from the command line and prints its messages.
class CliPrompt final : public UserPrompt {
public:
    enum class Overwrite { Ask, Yes, No };
    explicit CliPrompt(Overwrite overwrite) : m_overwrite(overwrite) {}

    PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon) override
    {
        if (buttons == PromptButtons::YesNo && text == kOverwrite) {
            if (m_overwrite == Overwrite::Ask) {
                Report("a target file exists already (use --overwrite yes or no)");
                return PromptAnswer::No;
            }
            return m_overwrite == Overwrite::Yes ? PromptAnswer::Yes : PromptAnswer::No;
        }
        Report(text);
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
    }
    void Beep() override {}
    int RunDialog(ModalDialog&) override { return 0; }

    void Report(const std::string& text)
    {
        std::fprintf(stderr, "tidewell-cli: %s\n", text.c_str());
        failed = true;
    }
    bool failed = false;

private:
    Overwrite m_overwrite;
};

std::string Absolute(const Location& location)
{
    if (location.remote || (!location.path.empty() && location.path[0] == '/'))
        return location.path;
    char* cwd = ::getcwd(nullptr, 0);
    std::string path = std::string(cwd != nullptr ? cwd : "") + "/" + location.path;
    std::free(cwd);
    return path;
}

std::string Trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

int CopyCommand(const std::vector<std::string>& args)
{
    bool recursive = false;
    bool passive = true;
    std::string trust;
    AppSettings settings;
    CliPrompt::Overwrite overwrite = CliPrompt::Overwrite::Ask;
    std::vector<std::string> places;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-r")
            recursive = true;
        else if (args[i] == "--ascii")
            settings.transferType = TransferAscii;
        else if (args[i] == "--active")
            passive = false;
        else if (args[i] == "--trust" && i + 1 < args.size())
            trust = args[++i];
        else if (args[i] == "--overwrite" && i + 1 < args.size() && (args[i + 1] == "yes" || args[i + 1] == "no"))
            overwrite = args[++i] == "yes" ? CliPrompt::Overwrite::Yes : CliPrompt::Overwrite::No;
        else
            places.push_back(args[i]);
    }
    if (places.size() < 2) {
        std::fputs("usage: tidewell-cli cp [-r] [--ascii] [--active] [--trust SHA256] [--overwrite yes|no] SOURCE... TARGET-DIRECTORY\n", stderr);
        return 2;
    }

    CliPrompt prompt(overwrite);
    ScopedPrompt installed(prompt);

    // One connection per server, and a second one for a copy within one server.
    std::map<std::string, std::unique_ptr<FtpConnection>> connections;
    const auto connect = [&](const Location& location, const std::string& role) -> FtpConnection* {
        if (!location.remote)
            return nullptr;
        auto& connection = connections[role + location.user + "@" + location.host + ":" + std::to_string(location.port) +
                                       "/" + std::to_string(static_cast<int>(location.security))];
        if (!connection)
            connection = FtpConnection::Open(location.Login(passive, trust), nullptr, 0);
        return connection.get();
    };

    const auto start = std::chrono::steady_clock::now();
    std::uint64_t bytes = 0;
    try {
        std::string error;
        const std::optional<Location> targetLocation = ParseLocation(places.back(), error);
        if (!targetLocation) {
            prompt.Report(error);
            return 1;
        }
        FtpConnection* target = connect(*targetLocation, "");
        const std::string into = Trimmed(Absolute(*targetLocation));
        for (std::size_t i = 0; i + 1 < places.size(); ++i) {
            const std::optional<Location> sourceLocation = ParseLocation(places[i], error);
            if (!sourceLocation) {
                prompt.Report(error);
                continue;
            }
            FtpConnection* source = connect(*sourceLocation, "");
            FtpConnection* second = source != nullptr && source == target ? connect(*sourceLocation, "second ") : nullptr;
            TransferJob job(source, target, settings, nullptr, second);
            if (job.targets.Listing(into) == nullptr) {
                prompt.Report("The target directory " + places.back() + " cannot be read.");
                return 1;
            }
            std::string directory;
            std::string file;
            SplitPath(Trimmed(Absolute(*sourceLocation)), directory, file);
            const DirectoryListing* parent = file.empty() ? nullptr : job.sources.Listing(directory);
            if (parent == nullptr) {
                prompt.Report("Cannot read the directory of " + places[i] + ".");
                continue;
            }
            bool isDirectory = false;
            bool isFile = false;
            for (const FoundFile& d : parent->directories)
                isDirectory = isDirectory || d.name == file;
            for (const FileEntry& f : parent->files)
                isFile = isFile || f.name == file;
            CopyWalk walk(job);
            if (isDirectory && !recursive)
                prompt.Report(places[i] + " is a directory (use -r).");
            else if (isDirectory)
                walk.CopyTree(JoinPath(directory, file), into);
            else if (isFile)
                walk.CopyFiles(directory, {file}, into);
            else
                prompt.Report(places[i] + " does not exist.");
            job.report.Show();
            bytes += job.bytesCopied;
        }
    } catch (const FtpError& e) {
        prompt.Report(e.what());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu bytes in %.3f seconds (%.1f MB/s)\n", static_cast<unsigned long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0);
    return prompt.failed ? 1 : 0;
}
