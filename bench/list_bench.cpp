// Fills a file list from a directory of 100,000 entries and sorts it by each key, printing the
// time of each step and the memory the directory costs (its node, entries and rows).
// Goals on the project's 2-core machine: each step under 0.5 s, the whole under 60 MB.

#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "core/listing/DirNode.h"
#include "panes/FileView.h"
#include "core/settings/AppSettings.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <unistd.h>
#include <memory>
#include <random>

namespace {

constexpr int kEntries = 100000;

// Bytes in use from the heap, the large blocks malloc maps on their own included.
double HeapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

std::unique_ptr<DirNode> MakeDirectory()
{
    std::mt19937 random(12345);
    const char* extensions[] = {"txt", "TXT", "tar.gz", "cpp", "h", "", "jpeg", "Makefile.in"};
    auto node = std::make_unique<DirNode>(true);
    node->entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        char name[64];
        const char* ext = extensions[random() % std::size(extensions)];
        std::snprintf(name, sizeof name, "%s_%06u%s%s", (random() % 2) != 0 ? "Report" : "data",
                      static_cast<unsigned>(random() % 1000000), *ext != '\0' ? "." : "", ext);
        const std::time_t when = 600000000 + static_cast<std::time_t>(random() % 1200000000);
        node->entries.push_back(EntryOf(name, random() % 5000000000ull, when));
    }
    return node;
}

// Reads a real directory of kEntries empty files through a local region's tree.
double ReadRealDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tidewell-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return -1;
    for (int i = 0; i < kEntries; ++i) {
        const std::string file = pattern + "/file_" + std::to_string(i) + ".txt";
        ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    CBrowserView tree;
    tree.setTitle("Local Machine");
    DirItem* item = tree.InsertDirItem(tree.rootItem(), "bench", false, true);
    const auto start = std::chrono::steady_clock::now();
    tree.ListDirectory(item, pattern, nullptr, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool complete = item->node()->entries.size() == kEntries;
    std::filesystem::remove_all(pattern);
    return complete ? seconds : -1;
}

template <typename Step>
double Seconds(Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    QApplication::processEvents();  // the view catches up, as it would before the next paint
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    AppSettings settings;
    FileView list(settings);
    list.resize(800, 600);
    list.show();
    QApplication::processEvents();

    const double heapBefore = HeapMegabytes();
    const auto node = MakeDirectory();
    const double heapNode = HeapMegabytes();

    bool ok = true;
    auto report = [&ok](const char* what, double seconds) {
        const bool fast = seconds < 0.5;
        ok = ok && fast;
        std::printf("%-24s %8.3f s  %s\n", what, seconds, fast ? "ok" : "SLOW (goal 0.5 s)");
    };
    report("fill 100,000 rows", Seconds([&] { list.FillFromNode(node.get()); }));
    const char* names[] = {"sort by name", "sort by date", "sort by type"};
    for (SortedBy key : {SortedBy::Name, SortedBy::Date, SortedBy::Type}) {
        settings.sortedBy = key;
        report(names[static_cast<int>(key)], Seconds([&] { list.SortList(); }));
    }
    const double heapShown = HeapMegabytes();

    const double total = heapShown - heapBefore;
    std::printf("%-24s %8.3f s  (no goal; for reference)\n", "read 100,000 from disk", ReadRealDirectory());
    std::printf("memory: node and entries %.1f MB, rows %.1f MB, whole directory %.1f MB  %s\n",
                heapNode - heapBefore, heapShown - heapNode, total, total < 60.0 ? "ok" : "TOO MUCH (goal 60 MB)");
    std::fflush(stdout);
    return ok && total < 60.0 ? 0 : 1;
}
