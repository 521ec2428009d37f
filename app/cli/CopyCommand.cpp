#include "app/cli/CopyCommand.h"

#include "app/cli/Location.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/DragState.h"
#include "panes/FileView.h"
#include "panes/Region.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "settings/AppSettings.h"
#include "transfer/FilePrimitives.h"
#include "transfer/RecursiveCopy.h"
#include "transfer/TransferJob.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

constexpr const char* kOverwriteQuestion = "The file is already exist, Overwrite it?";

// Answers the program's questions from the command line and prints its messages.
class CliPrompt final : public UserPrompt {
public:
    enum class Overwrite { Ask, Yes, No };
    explicit CliPrompt(Overwrite overwrite) : m_overwrite(overwrite) {}

    PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon) override
    {
        if (buttons == PromptButtons::YesNo && text == kOverwriteQuestion) {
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
        else if (args[i] == "--overwrite" && i + 1 < args.size() && (args[i + 1] == "yes" || args[i + 1] == "no"))
            overwrite = args[++i] == "yes" ? CliPrompt::Overwrite::Yes : CliPrompt::Overwrite::No;
        else
            places.push_back(args[i]);
    }
    if (places.size() < 2) {
        std::fputs("usage: tidewell-cli cp [-r] [--ascii] [--active] [--overwrite yes|no] SOURCE... TARGET-DIRECTORY\n", stderr);
        return 2;
    }

    // The real copy code shows its dialog; here nobody needs to see it.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Standard error carries the program's messages, not the toolkit's remarks.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "tidewell-cli: %s\n", qPrintable(message));
    });
    int argc = 1;
    char name[] = "tidewell-cli";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    CliPrompt prompt(overwrite);
    ScopedPrompt installed(prompt);

    // One connection per server; a copy within one server uses that connection at both ends,
    // and the second connection it needs comes from a profile of that server.
    std::map<std::string, std::unique_ptr<FtpConnection>> connections;
    auto connect = [&](const Location& location) -> FtpConnection* {
        if (!location.remote)
            return nullptr;
        const std::string key = location.user + "@" + location.host + ":" + std::to_string(location.port);
        auto& connection = connections[key];
        if (!connection) {
            connection = FtpConnection::Open(FtpLogin{location.host, location.port, location.user, location.password, passive},
                                             nullptr, 0);
            auto profile = std::make_unique<PROFILE>();
            profile->name = key;
            profile->host = location.host;
            profile->user = location.user;
            profile->password = location.password;
            profile->port = location.port;
            profile->useDefaultPort = location.port == 0 ? 1 : 0;
            profile->passive = passive ? 1 : 0;
            settings.profiles.SetAt(key, std::move(profile));
        }
        settings.profileName[0] = key;
        return connection.get();
    };

    const auto start = std::chrono::steady_clock::now();
    try {
        std::string error;
        const std::optional<Location> targetLocation = ParseLocation(places.back(), error);
        if (!targetLocation) {
            prompt.Report(error);
            return 1;
        }
        Region target(settings, connect(*targetLocation), 1);
        DirItem* into = target.At(Trimmed(Absolute(*targetLocation)));
        if (into == nullptr || into->node() == nullptr || !into->node()->listed) {
            prompt.Report("The target directory " + places.back() + " cannot be read.");
            return 1;
        }
        for (std::size_t i = 0; i + 1 < places.size(); ++i) {
            const std::optional<Location> sourceLocation = ParseLocation(places[i], error);
            if (!sourceLocation) {
                prompt.Report(error);
                continue;
            }
            std::string directory;
            std::string file;
            SplitPath(Trimmed(Absolute(*sourceLocation)), directory, file);
            Region source(settings, connect(*sourceLocation), 0);
            DirItem* parent = source.At(directory);
            if (parent == nullptr || file.empty()) {
                prompt.Report("Cannot read the directory of " + places[i] + ".");
                continue;
            }
            DragState drag;
            drag.dragging = true;
            drag.dropTarget = into;
            DirItem* asDirectory = nullptr;
            for (int c = 0; c < parent->childCount(); ++c) {
                if (parent->childItem(c)->name() == file)
                    asDirectory = parent->childItem(c);
            }
            if (asDirectory != nullptr) {
                if (!recursive) {
                    prompt.Report(places[i] + " is a directory (use -r).");
                    continue;
                }
                drag.source = &source.tree;
                drag.sourceItem = asDirectory;
                drag.sourceId = 0;
                CopyDirectoryTree(target.tree, drag, settings, nullptr);
            } else {
                bool listed = false;
                for (const FileEntry& entry : parent->node()->entries)
                    listed = listed || entry.name == file;
                if (!listed) {
                    prompt.Report(places[i] + " does not exist.");
                    continue;
                }
                drag.source = &source.list;
                drag.sourceItem = parent;
                drag.sourceId = 2;
                drag.fileNames = {file};
                CopyFiles(target.tree, drag, settings, nullptr);
            }
        }
    } catch (const FtpError& e) {
        prompt.Report(e.what());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bytes = static_cast<unsigned long long>(TransferJob::BytesCopiedInProcess());
    std::printf("%llu bytes in %.3f seconds (%.1f MB/s)\n", bytes, seconds, seconds > 0 ? bytes / seconds / 1e6 : 0.0);
    return prompt.failed ? 1 : 0;
}
