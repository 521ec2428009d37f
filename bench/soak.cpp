// Soak run: a tree of 500 files in three levels copied local -> remote -> remote -> local ten
// times over, with the Cancel button pressed at random moments in some rounds. Afterwards every
// completed file must be byte-identical to its source and every cancelled one (NAME.tidewell-part) a prefix of it;
// memory must not grow from round to round, and no file descriptor or connection may be left
// open. Not part of the normal test run: scripts/soak.sh.

#include "platform/remote/RemoteConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "transfer/CopyProgressDialog.h"
#include "transfer/RecursiveCopy.h"
#include "core/transfer/TransferJob.h"

#include "../tests/support/FtpServerProcess.h"
#include "../tests/support/Regions.h"
#include "../tests/support/TempTree.h"
#include "../tests/support/WatchedCopy.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>

namespace {

namespace fs = std::filesystem;

// Yes to every overwrite; every other message is counted (none is expected).
class SoakPrompt final : public UserPrompt {
public:
    PromptAnswer Show(const std::string& text, PromptButtons buttons, PromptIcon) override
    {
        if (buttons == PromptButtons::YesNo)
            return PromptAnswer::Yes;
        std::fprintf(stderr, "message: %s\n", text.c_str());
        ++messages;
        return PromptAnswer::Ok;
    }
    void Beep() override {}
    int RunDialog(ModalDialog&) override { return 0; }
    int messages = 0;
};

struct Usage {
    double rssMb = 0;
    double heapMb = 0;
    int fds = 0;
    int sockets = 0;
};

Usage Measure()
{
    malloc_trim(0);
    Usage usage;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssMb = std::stod(line.substr(6)) / 1024;
    }
    const struct mallinfo2 heap = mallinfo2();
    usage.heapMb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024 * 1024);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++usage.fds;
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec).string().rfind("socket:", 0) == 0)
            ++usage.sockets;
    }
    return usage;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<RemoteConnection> Login(const FtpServerProcess& server)
{
    return RemoteConnection::Open(RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                               nullptr, 0);
}

} // namespace

int main(int argc, char* argv[])
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication application(argc, argv);
    SoakPrompt prompt;
    ScopedPrompt installed(prompt);
    AppSettings settings;
    std::mt19937 random(20261212);

    TempTree local;
    TempTree one;
    TempTree two;
    for (int a = 0; a < 5; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 10; ++c) {
                std::string content(random() % 200000, '\0');
                for (char& ch : content)
                    ch = static_cast<char>(random());
                local.File("src/l" + std::to_string(a) + "/m" + std::to_string(b) + "/f" + std::to_string(c) + ".bin", content);
            }
        }
    }
    FtpServerProcess serverOne(one.path());
    FtpServerProcess serverTwo(two.path());

    bool ok = true;
    std::vector<Usage> usages;
    for (int round = 1; round <= 10; ++round) {
        const std::string name = "round" + std::to_string(round);
        local.Dir(name);
        one.Dir(name);
        two.Dir(name);
        int cancels = 0;
        // In some rounds the user presses Cancel once, at a random moment.
        QTimer cancel;
        cancel.setSingleShot(true);
        WatchedCopy copy;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (copy.dialog) {
                copy.dialog->reject();
                ++cancels;
            }
        });
        const auto start = std::chrono::steady_clock::now();
        {
            auto connectionOne = Login(serverOne);
            auto connectionTwo = Login(serverTwo);
            struct Step {
                RemoteConnection* from;
                std::string fromPath;
                RemoteConnection* to;
                std::string toPath;
            };
            const Step steps[] = {{nullptr, local.path("src"), connectionOne.get(), "/" + name},
                                  {connectionOne.get(), "/" + name + "/src", connectionTwo.get(), "/" + name},
                                  {connectionTwo.get(), "/" + name + "/src", nullptr, local.path(name)}};
            for (const Step& step : steps) {
                if (random() % 4 == 0)
                    cancel.start(static_cast<int>(random() % 1500));
                Region source(settings, step.from, 0);
                Region target(settings, step.to, 1);
                DirItem* from = source.At(step.fromPath);
                DirItem* into = target.At(step.toPath);
                if (from == nullptr || into == nullptr)
                    break;  // an earlier step was cancelled before this tree existed
                CopyDirectoryTree(target.tree, DirectoryDrag(source, from, into), settings, copy.host());
                cancel.stop();
                QApplication::processEvents();
            }
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        // Every file at the end of the chain: whole and identical, or (after a cancel) a prefix.
        int whole = 0;
        int partial = 0;
        int wrong = 0;
        const fs::path result = local.root() / name / "src";
        if (fs::exists(result)) {
            for (const auto& entry : fs::recursive_directory_iterator(result)) {
                if (!entry.is_regular_file())
                    continue;
                // A cancelled file lies under its temporary name, NAME.tidewell-part, never under NAME.
                std::string relative = fs::relative(entry.path(), result).string();
                const bool temporary = relative.ends_with(".tidewell-part");
                if (temporary)
                    relative.resize(relative.size() - 5);
                const std::string copy = Read(entry.path());
                const std::string original = Read(local.root() / "src" / relative);
                if (!temporary && copy == original)
                    ++whole;
                else if (temporary && cancels > 0 && original.compare(0, copy.size(), copy) == 0)
                    ++partial;
                else
                    ++wrong;
            }
        }
        if (wrong > 0 || (cancels == 0 && whole != 500))
            ok = false;
        const Usage usage = Measure();
        usages.push_back(usage);
        std::printf("round %2d: %5.1f s, cancels %d, whole %3d, prefixes %d, wrong %d | rss %6.1f MB heap %6.1f MB fds %d sockets %d\n",
                    round, seconds, cancels, whole, partial, wrong, usage.rssMb, usage.heapMb, usage.fds, usage.sockets);
        std::fflush(stdout);
    }

    // From the first round on (the toolkit opens a few files once, with its first dialog),
    // nothing may grow; after each round every connection is closed.
    const Usage& first = usages.front();
    const Usage& second = usages[1];
    const Usage& last = usages.back();
    const bool memoryFlat = last.heapMb <= second.heapMb * 1.10 + 2.0 && last.rssMb <= second.rssMb * 1.10 + 5.0;
    bool handlesFlat = true;
    for (const Usage& usage : usages)
        handlesFlat = handlesFlat && usage.fds <= first.fds && usage.sockets == 0;
    std::printf("fds round 1 %d, round 10 %d; sockets after every round 0: %s; heap round 2 %.1f MB, round 10 %.1f MB\n",
                first.fds, last.fds, handlesFlat ? "yes" : "no", second.heapMb, last.heapMb);
    std::printf("%s\n", ok && memoryFlat && handlesFlat && prompt.messages == 0 ? "soak: ok" : "soak: FAILED");
    return ok && memoryFlat && handlesFlat && prompt.messages == 0 ? 0 : 1;
}
