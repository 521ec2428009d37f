#include "platform/ftp/FtpConnection.h"
#include "core/transfer/TreeDelete.h"

#include "../../support/FtpServerProcess.h"
#include "../../support/TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>

// A server whose MLSD gives a link to a directory as "type=dir" (pyftpdlib does): deleting a
// tree that holds such a link, or the link itself, never reaches what it leads to.
TEST(TreeDelete, LinksAreDeletedAsLinksWhereTheServersListingFollowsThem)
{
    TempTree files;
    files.File("elsewhere/keep.txt", "keep");
    files.File("elsewhere/inner/deep.txt", "deep");
    files.File("victim/own.txt", "own");
    files.Dir("victim/sub");
    std::filesystem::create_directory_symlink(files.path("elsewhere"), files.path("victim/sub/link"));
    std::filesystem::create_directory_symlink(files.path("elsewhere"), files.path("alias"));
    FtpServerProcess server(files.path());
    auto connection = FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                                          nullptr, 0);
    ASSERT_TRUE(connection->supportsMlsd());
    for (const char* path : {"/alias", "/victim"}) {
        SCOPED_TRACE(path);
        CopyReport report("deleted");
        EXPECT_TRUE(DeleteTree(connection.get(), path, report)) << report.Text();
        EXPECT_TRUE(report.empty()) << report.Text();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(files.path(path + 1))));
        EXPECT_EQ(ReadFile(files.path("elsewhere/keep.txt")), "keep");
        EXPECT_EQ(ReadFile(files.path("elsewhere/inner/deep.txt")), "deep");
    }
}
