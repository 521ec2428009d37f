// Lists a remote directory of 100,000 files over loopback, from the request to the filled and
// sorted file list, and compares it with the time curl needs to fetch the same directory's raw
// listing from the same server in the same run. Goal: at most twice curl's time. Meanwhile the
// window must keep answering: the longest stretch without handling events, goal 250 ms.

#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"
#include "platform/remote/RemoteConnection.h"
#include "core/settings/AppSettings.h"

#include "../tests/support/FtpServerProcess.h"
#include "../tests/support/TempTree.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>

namespace {

constexpr int kFiles = 100000;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    TempTree tree;
    tree.Dir("big");
    for (int i = 0; i < kFiles; ++i) {
        const std::string file = tree.path("big/file_" + std::to_string(i) + ".txt");
        ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    FtpServerProcess server(tree.path());
    const std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server.port()) + "/big/";

    // curl: connect, log in and fetch the raw listing (LIST) into nowhere.
    auto start = std::chrono::steady_clock::now();
    const int curl = std::system(("curl -s -o /dev/null '" + url + "'").c_str());
    const double curlSeconds = Seconds(start);

    // Ours: the same from a fresh connection, through the tree into a sorted file list.
    AppSettings settings;
    CBrowserView view;
    FileView list(settings);
    view.setListView(&list);
    list.setTreeView(&view);
    // The window's way of waiting, and a clock that notes the longest time between its turns.
    RemoteConnection::SetDefaultWaitHook([] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
    auto lastTurn = std::chrono::steady_clock::now();
    double longestPause = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestPause = std::max(longestPause, std::chrono::duration<double>(now - lastTurn).count());
        lastTurn = now;
    });
    turns.start(5);
    start = std::chrono::steady_clock::now();
    lastTurn = start;
    auto connection = RemoteConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "tester", "secret", true}, nullptr, 0);
    view.setConnection(connection.get());
    DirItem* big = view.InsertDirItem(view.rootItem(), "big", false, true);
    view.ListNode(big, false);
    list.FillFromNode(big->node());
    list.SortList();
    QApplication::processEvents();
    const double oursSeconds = Seconds(start);
    turns.stop();

    const std::size_t rows = static_cast<std::size_t>(list.rows().rowCount());
    const double ratio = oursSeconds / curlSeconds;
    std::printf("curl raw listing          %8.3f s%s\n", curlSeconds, curl == 0 ? "" : "  (curl failed)");
    std::printf("tidewell listed and sorted %7.3f s  (%zu rows)\n", oursSeconds, rows);
    std::printf("ratio                     %8.2f    %s\n", ratio, ratio <= 2.0 ? "ok" : "TOO SLOW (goal 2.0)");
    std::printf("longest pause             %8.3f s  %s\n", longestPause, longestPause <= 0.25 ? "ok" : "TOO LONG (goal 0.25 s)");
    std::fflush(stdout);
    return curl == 0 && rows == kFiles && ratio <= 2.0 && longestPause <= 0.25 ? 0 : 1;
}
