/*
 * Tests the editing actions of the tree and the list: making a folder through a label edit,
 * renaming, and deleting directories and files. These run on the local disk, against a scripted
 * FTP server, and against a real FTP server process. Each test builds a Region of tree and list
 * over the settings and an optional connection. It drives the label editors as a user would
 * through EditLabel. It then checks the disk, the tree items, the list rows and the texts passed
 * to the installed ScriptedPrompt. Questions get their answers from prompt.Plan before the action,
 * and TearDown requires the prompt to count no unplanned questions.
 */
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"
#include "panes/FileView.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/prompt/UserPrompt.h"
#include "core/settings/AppSettings.h"

#include "../support/FtpServerProcess.h"
#include "../support/Regions.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/TempTree.h"

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

namespace {

// Types text into the open label editor of view and confirms (Enter) or cancels (Escape).
void EditLabel(QAbstractItemView* view, const QString& text, bool confirm = true)
{
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no editor open";
    // A null text leaves the offered name untouched, so Enter confirms exactly what the editor
    // showed.
    if (!text.isNull()) {
        editor->selectAll();
        editor->insert(text);
    }
    QTest::keyClick(editor, confirm ? Qt::Key_Return : Qt::Key_Escape);
    // The edit is handled once the editor has closed; it is deleted a moment later, and the
    // next edit must not find it.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->findChild<QLineEdit*>() == nullptr; }, 2000));
    // One more short wait lets the deferred deletion of the closed editor finish before the next
    // edit looks for an editor.
    QTest::qWait(1);
}

class Operations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // top holds three files, a folder named full with a nested folder, and an empty folder.
        // Several sort and count checks depend on exactly these names.
        disk.File("top/a.txt", "a");
        disk.File("top/b.txt", "b");
        disk.File("top/c.txt", "c");
        disk.File("top/full/x.txt", "x");
        disk.File("top/full/deep/y.txt", "y");
        disk.Dir("top/other");
    }
    void TearDown() override { EXPECT_EQ(prompt.unplanned(), 0); }

    ScriptedPrompt prompt;
    // Declared after prompt so that it is constructed from an already built prompt and destroyed
    // before it.
    ScopedPrompt installed{prompt};
    AppSettings settings;
    TempTree disk;
};

} // namespace

TEST_F(Operations, NewFolderWithEnterMakesTheDirectoryAndWithEscapeStaysPending)
{
    // With no connection the region works on the local disk.
    Region region(settings, nullptr, 0);
    region.tree.show();
    DirItem* top = region.At(disk.path("top"));
    region.tree.setCurrentItem(top);

    // NewFolder opens the editor on an offered name, and Enter creates "New Folder" on disk.
    region.tree.NewFolder();
    EditLabel(&region.tree, QString());  // Enter on the offered name
    EXPECT_TRUE(std::filesystem::is_directory(disk.path("top/New Folder")));
    DirItem* made = ChildNamed(top, "New Folder");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->node()->pendingCreate);
    // The new folder is placed between full and other, which means the order ignores case.
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"full", "New Folder", "other"})) << "sorted among its siblings";

    region.tree.setCurrentItem(top);
    region.tree.NewFolder();
    // Escape keeps a second "New Folder" item in the tree without a directory on disk. That item
    // is marked pendingCreate.
    EditLabel(&region.tree, QString(), false);  // Escape: exists only in the tree
    std::vector<std::string> names = ChildNames(top);
    EXPECT_EQ(std::count(names.begin(), names.end(), "New Folder"), 2);
    DirItem* pending = nullptr;
    for (int i = 0; i < top->childCount(); ++i) {
        if (top->childItem(i)->node()->pendingCreate)
            pending = top->childItem(i);
    }
    ASSERT_NE(pending, nullptr);
    region.tree.setCurrentItem(pending);
    // Renaming the pending item creates the directory under the new name.
    region.tree.StartRename();
    EditLabel(&region.tree, "later");
    EXPECT_TRUE(std::filesystem::is_directory(disk.path("top/later"))) << "a later edit makes it under its new name";

    // Names the machine refuses, and a name that exists: the message with the name and the
    // reason below it, and the item goes.
    const std::string notAName = "A name cannot be empty, \".\" or \"..\", or contain \"/\" or a control character.";
    // Each pair holds the name typed and the reason line the prompt must show below "Failed to
    // create directory". Invalid names are refused with a fixed text. An existing name is refused
    // with the full path and "File exists.".
    const std::pair<const char*, std::string> refusals[] = {{"a/b", "a/b: " + notAName},
                                                            {"other", disk.path("top/other") + ": File exists."},
                                                            {"..", "..: " + notAName},
                                                            {"a\tb", "a\tb: " + notAName}};
    for (const auto& [bad, reason] : refusals) {
        SCOPED_TRACE(bad);
        prompt.Clear();
        region.tree.setCurrentItem(top);
        region.tree.NewFolder();
        EditLabel(&region.tree, bad);
        EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Failed to create directory\n" + reason}));
        for (int i = 0; i < top->childCount(); ++i)
            EXPECT_FALSE(top->childItem(i)->node()->pendingCreate);
    }
    // "a/b" was refused before anything was made, so no nested path exists.
    EXPECT_FALSE(std::filesystem::exists(disk.path("top/a/b")));
}

TEST_F(Operations, RenamingDirectoriesAndFiles)
{
    Region region(settings, nullptr, 0);
    region.tree.show();
    region.list.show();
    DirItem* top = region.At(disk.path("top"));
    DirItem* other = ChildNamed(top, "other");

    // Neither the root nor a local top-level entry such as tmp can be renamed, but a folder
    // further down can.
    EXPECT_FALSE(region.tree.CanEditLabel(region.tree.rootItem()));
    EXPECT_FALSE(region.tree.CanEditLabel(ChildNamed(region.tree.rootItem(), "tmp"))) << "the local top level stays";
    EXPECT_TRUE(region.tree.CanEditLabel(other));

    region.tree.setCurrentItem(other);
    region.tree.StartRename();
    // Leading and trailing blanks are trimmed, so the directory is renamed to "renamed".
    EditLabel(&region.tree, "  renamed  ");
    EXPECT_TRUE(std::filesystem::is_directory(disk.path("top/renamed")));
    EXPECT_EQ(other->name(), "renamed");
    region.tree.StartRename();
    // Renaming onto the existing full fails, and the existing folder is left whole.
    EditLabel(&region.tree, "full");
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Failed to rename directory\n" + disk.path("top/full") +
                                                        ": File exists."}));
    EXPECT_EQ(other->name(), "renamed") << "label unchanged";
    EXPECT_TRUE(std::filesystem::is_directory(disk.path("top/full/deep"))) << "nothing replaced";
    region.tree.StartRename();
    EditLabel(&region.tree, "   ");
    EXPECT_EQ(other->name(), "renamed") << "blanks only are ignored";

    prompt.Clear();
    region.tree.setCurrentItem(top);
    // Row 0 of the three files is a.txt, which the next check confirms by its absence after the
    // rename.
    ASSERT_EQ(region.list.rows().rowCount(), 3);
    region.list.selectionModel()->select(region.list.model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    region.list.StartRename();
    EditLabel(&region.list, "z.txt");
    EXPECT_TRUE(std::filesystem::exists(disk.path("top/z.txt")));
    EXPECT_FALSE(std::filesystem::exists(disk.path("top/a.txt")));
    // After the rename, z.txt sorts after b.txt and c.txt, so it moves to row 2.
    EXPECT_EQ(region.list.rows().EntryAt(2)->name, "z.txt") << "re-sorted";
    // Row 0 is now b.txt. Renaming it onto c.txt must fail and leave the content of c.txt
    // unchanged.
    region.list.selectionModel()->select(region.list.model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    region.list.StartRename();
    EditLabel(&region.list, "c.txt");
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Failed to rename file\n" + disk.path("top/c.txt") + ": File exists."}));
    EXPECT_EQ(ReadFile(disk.path("top/c.txt")), "c") << "an existing file is never replaced";
}

TEST_F(Operations, DeletingADirectoryTakesWhatIsThereNow)
{
    Region region(settings, nullptr, 0);
    DirItem* top = region.At(disk.path("top"));
    DirItem* full = ChildNamed(top, "full");
    region.tree.setCurrentItem(full);

    // Answering No leaves the directory in place after the one question.
    prompt.Plan(PromptAnswer::No);
    region.tree.DeleteDirectory();
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Are you sure want to delete directory ( " + disk.path("top/full") +
                                                        " ). The directory will be removed from your disk drive permanently."}));
    EXPECT_TRUE(std::filesystem::exists(disk.path("top/full")));

    // Never listed in the window (deep), or added behind its back (new.txt): gone all the same.
    disk.File("top/full/new.txt", "n");
    prompt.Clear();
    prompt.Plan(PromptAnswer::Yes);
    region.tree.DeleteDirectory();
    EXPECT_EQ(prompt.texts().size(), 1u) << "asked, then done without a failure";
    EXPECT_FALSE(std::filesystem::exists(disk.path("top/full")));
    EXPECT_EQ(ChildNamed(top, "full"), nullptr);
    // Once the directory is gone, the list moves to its parent.
    EXPECT_EQ(region.list.currentItem(), top) << "the list shows the parent";
}

TEST_F(Operations, ARemoteDeleteGoesOnPastWhatItCannotDeleteAndListsIt)
{
    // Directory listings in Unix ls format, keyed by the current directory that CWD set.
    std::map<std::string, std::string> listings = {
        {"/", "drwxr-xr-x 2 a b 4096 Mar 07 14:05 top\r\n"},
        {"/top", "-rw-r--r-- 1 a b 1 Mar 07 14:05 a.txt\r\n-rw-r--r-- 1 a b 1 Mar 07 14:05 locked.txt\r\n"
                 "drwxr-xr-x 2 a b 4096 Mar 07 14:05 sub\r\n"},
        {"/top/sub", "-rw-r--r-- 1 a b 1 Mar 07 14:05 b.txt\r\n"},
    };
    std::string cwd = "/";
    ScriptedFtpServer server([&](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "CWD" || verb == "PWD") {
            if (verb == "CWD")
                cwd = argument.size() > 1 && argument.back() == '/' ? argument.substr(0, argument.size() - 1) : argument;
            // PWD always answers "/".
            client.Reply(verb == "CWD" ? "250 OK." : "257 \"/\"");
        } else if (verb == "LIST") {
            client.Reply("150 Listing.");
            client.SendData(listings[cwd]);
            client.Reply("226 Done.");
        } else if (verb == "DELE") {
            // DELE fails for any path ending in locked.txt and succeeds for everything else.
            client.Reply(argument.ends_with("locked.txt") ? "550 Permission denied." : "250 Deleted.");
        } else if (verb == "RMD") {
            client.Reply("250 Removed.");
        } else {
            // Verbs not handled here go to the server's standard replies. Handled verbs fall
            // through to return true.
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    });
    auto connection = FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "u", "p", true}, nullptr, 0);
    Region region(settings, connection.get(), 1);
    DirItem* top = ChildNamed(region.tree.rootItem(), "top");
    ASSERT_NE(top, nullptr);
    region.tree.setCurrentItem(top);
    prompt.Plan(PromptAnswer::Yes);
    region.tree.DeleteDirectory();
    // The last prompt text is the failure, because the first one was the confirmation.
    EXPECT_EQ(prompt.texts().back(), "Failed to delete file\n/top/locked.txt: 550 Permission denied.");
    // a.txt, the file in sub and sub itself are deleted despite the earlier failure.
    const std::vector<std::string> commands = server.commands();
    for (const char* sent : {"DELE /top/a.txt", "DELE /top/sub/b.txt", "RMD /top/sub"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), sent), commands.end()) << sent;
    // locked.txt is still in /top, so no RMD is sent for it, and the item stays.
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "RMD /top"), commands.end()) << "not while something is left in it";
    EXPECT_NE(ChildNamed(region.tree.rootItem(), "top"), nullptr) << "what is left stays in the tree";
}

TEST_F(Operations, DeletingFilesGoesOnPastAFailure)
{
    Region region(settings, nullptr, 0);
    DirItem* top = region.At(disk.path("top"));
    region.tree.setCurrentItem(top);
    region.list.selectAll();
    // The list was filled with three rows before b.txt disappeared, so all three are selected and
    // three deletions are tried.
    std::filesystem::remove(disk.path("top/b.txt"));  // the second cannot be deleted any more
    prompt.Plan(PromptAnswer::Yes);
    region.list.DeleteFiles();
    // One question covers all three files. Then the failure on b.txt is reported, and c.txt is
    // still deleted.
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Delete 3 files from Local Machine?", "Failed to delete file\n" + disk.path("top/b.txt") +
                                                        ": No such file or directory."}));
    EXPECT_FALSE(std::filesystem::exists(disk.path("top/a.txt")));
    EXPECT_FALSE(std::filesystem::exists(disk.path("top/c.txt")));
    // Only the row whose delete failed stays in the list.
    ASSERT_EQ(region.list.rows().rowCount(), 1);
    EXPECT_EQ(region.list.rows().EntryAt(0)->name, "b.txt");
}

TEST_F(Operations, RemoteRenameAndDelete)
{
    TempTree served;
    served.File("pub/readme.txt", "r");
    served.File("pub/keep.txt", "k");
    // A real FTP server process serves the temporary tree.
    FtpServerProcess server(served.path());
    auto connection = FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), "tester", "secret", true}, nullptr, 0);
    Region region(settings, connection.get(), 1);
    region.tree.show();
    DirItem* pub = ChildNamed(region.tree.rootItem(), "pub");
    EXPECT_TRUE(region.tree.CanEditLabel(pub)) << "a remote top-level directory may be renamed";
    region.tree.setCurrentItem(pub);
    region.tree.StartRename();
    EditLabel(&region.tree, "public");
    EXPECT_TRUE(std::filesystem::is_directory(served.path("public")));
    // Selecting the root and then the item again reads the renamed folder, so the list shows its
    // two files.
    region.tree.setCurrentItem(region.tree.rootItem());
    region.tree.setCurrentItem(pub);
    region.list.selectAll();
    // No keeps the files; with the question turned off nothing is asked.
    prompt.Plan(PromptAnswer::No);
    region.list.DeleteFiles();
    EXPECT_EQ(prompt.texts().back(), "Delete 2 files from 127.0.0.1?");
    EXPECT_TRUE(std::filesystem::exists(served.path("public/readme.txt")));
    // With confirmDelete off, DeleteFiles deletes without a question, and no plan is needed.
    settings.confirmDelete = false;
    region.list.DeleteFiles();
    EXPECT_FALSE(std::filesystem::exists(served.path("public/readme.txt")));
    prompt.Plan(PromptAnswer::Yes);
    region.tree.DeleteDirectory();
    EXPECT_FALSE(std::filesystem::exists(served.path("public")));
    // The connection can still change directory after its current folder has been removed.
    EXPECT_TRUE(connection->SetCurrentDirectory("/"));
}

TEST_F(Operations, DeletingRemovesLinksAsLinksAndNeverWhatTheyLeadTo)
{
    disk.File("elsewhere/keep.txt", "keep");
    disk.File("elsewhere/inner/deep.txt", "deep");
    struct Case {
        const char* what;
        const char* linkTarget;  // relative to the directory holding the link
        bool opened;             // the user opened the link before deleting
        bool deleteTheLinkItself;
    };
    // The link sits at victimN/sub/link. "../../elsewhere" climbs from sub past victimN to the
    // shared elsewhere folder. ".." points back to victimN itself, which forms a loop.
    const Case cases[] = {
        {"a link to a directory elsewhere", "../../elsewhere", false, false},
        {"the same link, opened first", "../../elsewhere", true, false},
        {"a link back up the tree (a loop)", "..", true, false},
        {"the link item itself", "../../elsewhere", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        // Each case works in its own directory, so an earlier delete cannot affect a later case.
        const std::string dir = "victim" + std::to_string(n++);
        disk.File(dir + "/own.txt", "own");
        disk.Dir(dir + "/sub");
        disk.Link(dir + "/sub/link", c.linkTarget);
        Region region(settings, nullptr, 0);
        DirItem* top = region.At(disk.path(dir));
        region.tree.setCurrentItem(top);
        region.tree.ExpandAllSubDirs();
        DirItem* link = ChildNamed(ChildNamed(top, "sub"), "link");
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->isLink());
        if (c.opened) {
            region.tree.setCurrentItem(link);  // shows what the link leads to
            // Listing the link reads its target's contents under the link item, so the delete sees
            // children that belong to the target.
            region.tree.ListNode(link, false);
        }
        region.tree.setCurrentItem(c.deleteTheLinkItself ? link : top);
        prompt.Plan(PromptAnswer::Yes);
        region.tree.DeleteDirectory();
        EXPECT_EQ(prompt.texts().size(), 1u) << "asked, then done without a failure";
        // symlink_status checks the link itself. An existing check would follow the link to its
        // target.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(disk.path(dir + "/sub/link"))));
        // Deleting the link item removes only the link. Deleting top removes the whole victim
        // directory.
        EXPECT_EQ(std::filesystem::exists(disk.path(dir)), c.deleteTheLinkItself);
        // The target's files survive in every case, including the nested file.
        EXPECT_EQ(ReadFile(disk.path("elsewhere/keep.txt")), "keep");
        EXPECT_EQ(ReadFile(disk.path("elsewhere/inner/deep.txt")), "deep");
    }
}

TEST_F(Operations, ConfirmingAnUnchangedLabelRenamesNothing)
{
    // Names that show differently from their bytes: invalid UTF-8 and a control character.
    const std::string names[] = {"caf\xe9", "line\nbreak", "  spaced  "};
    // Each name gets one file and one folder, which makes six entries.
    for (const std::string& name : names) {
        disk.File("odd/" + name + ".txt", name);
        disk.Dir("odd/" + name + " dir");
    }
    Region region(settings, nullptr, 0);
    region.tree.show();
    region.list.show();
    DirItem* odd = region.At(disk.path("odd"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The directory in the tree, then the file in the list, each confirmed as shown.
        region.tree.setCurrentItem(ChildNamed(odd, name + " dir"));
        region.tree.StartRename();
        // Confirming the shown text unchanged must not rename anything, even where the shown text
        // differs from the stored bytes.
        EditLabel(&region.tree, QString());
        EXPECT_TRUE(std::filesystem::is_directory(disk.path("odd/" + name + " dir")));

        region.tree.setCurrentItem(odd);
        int row = 0;
        // The row is searched by name because the list order is not fixed here. The loop relies on
        // the file being present.
        while (region.list.rows().EntryAt(row)->name != name + ".txt")
            ++row;
        region.list.selectionModel()->select(region.list.model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        region.list.StartRename();
        EditLabel(&region.list, QString());
        EXPECT_EQ(ReadFile(disk.path("odd/" + name + ".txt")), name);
    }
    EXPECT_TRUE(prompt.shown().empty());
    // The count is 3 names times one file and one folder each. It shows that nothing was added or
    // lost.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path("odd")), {}), 6);

    // A real edit renames the file from its stored bytes.
    region.tree.setCurrentItem(odd);
    int row = 0;
    while (region.list.rows().EntryAt(row)->name != "caf\xe9.txt")
        ++row;
    region.list.selectionModel()->select(region.list.model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    region.list.StartRename();
    // The rename starts from the stored bytes, and the file's content is carried over to the new
    // name.
    EditLabel(&region.list, "cafe.txt");
    EXPECT_EQ(ReadFile(disk.path("odd/cafe.txt")), "caf\xe9");
    EXPECT_FALSE(std::filesystem::exists(disk.path("odd/caf\xe9.txt")));
}
