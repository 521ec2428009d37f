// What a copy does with what it finds in its way: each choice by its rule, once or for all,
// folders merged, and the list of what was skipped, renamed, resumed or failed at the end.
#include "platform/ftp/FtpConnection.h"
#include "resources/Strings.h"
#include "core/transfer/CopyObserver.h"
#include "core/transfer/CopyWalk.h"
#include "core/transfer/TransferJob.h"

#include "../../support/CopyFixture.h"
#include "../../support/FtpServerProcess.h"
#include "../../support/TempTree.h"
#include "../../support/PromptingObserver.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Answers conflicts from a plan and keeps what it was asked.
class Answering final : public PromptingObserver {
public:
    // Records every conflict before answering, so asked also counts unplanned ones; once the plan
    // is used up it fails the test and returns a default-built answer.
    ConflictAnswer ResolveConflict(const Conflict& conflict) override
    {
        asked.push_back(conflict);
        if (answers.empty()) {
            ADD_FAILURE() << "an unplanned conflict: " << conflict.target.path;
            return {};
        }
        // Answers are taken in order, so the first question gets the front of the plan.
        const ConflictAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<ConflictAnswer> answers;
    std::vector<Conflict> asked;
};

// Moves the file's modification time back from now by whole days; days 3 gives 72 hours earlier.
void Age(const std::string& path, int days)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
}

// Opens a fresh login to the test server on each call; the caller keeps it alive for as long as
// the job that uses it.
std::unique_ptr<FtpConnection> Login(const FtpServerProcess& server)
{
    return FtpConnection::Open(RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true},
                               nullptr, 0);
}

class Conflicts : public CopyFixture {
protected:
    // Three files the target has already: one of the same size and older, one longer and
    // newer, and the first 400 bytes of the third.
    void SetUp() override
    {
        // Traced: same.txt has 3 bytes on both sides with the source newer; longer.txt is 5 bytes
        // and three days old against a 7-byte target written now; part.bin is 1000 bytes written
        // now against a 400-byte target two days old.
        local.File("in/same.txt", "abc");
        local.File("in/longer.txt", "12345");
        local.File("in/part.bin", std::string(1000, 'p'));
        Age(local.path("in/longer.txt"), 3);
        served.File("out/same.txt", "xyz");
        served.File("out/longer.txt", "1234567");
        served.File("out/part.bin", std::string(400, 'p'));
        Age(served.path("out/same.txt"), 2);
        Age(served.path("out/part.bin"), 2);
    }

    // Applies forAll before the walk when given, so no question is asked; the report text is kept
    // in report, and the result maps each name in /out to its content.
    std::map<std::string, std::string> Upload(Answering& answering, std::optional<ConflictChoice> forAll = std::nullopt)
    {
        auto connection = Login(server);
        TransferJob job(nullptr, connection.get(), settings, &answering);
        if (forAll)
            job.DecideAllConflicts(*forAll);
        CopyWalk(job).CopyFiles(local.path("in"), {"same.txt", "longer.txt", "part.bin"}, "/out");
        report = job.report.Text();
        return Files(served.path("out"));
    }

    // Declared before server, and members are built in declaration order, so the tree exists when
    // server is built from its path.
    TempTree served;
    FtpServerProcess server{served.path()};
    std::string report;
};

} // namespace

TEST_F(Conflicts, EachChoiceDecidesByItsRuleOnceForAll)
{
    const std::string p1000(1000, 'p');
    const std::string p400(400, 'p');
    struct Case {
        ConflictChoice choice;
        std::map<std::string, std::string> files;
    };
    // Expected /out for each choice, traced from the setup: OverwriteIfNewer keeps longer.txt,
    // whose target is newer; OverwriteIfDifferentSize keeps same.txt (3 bytes each); Resume takes
    // part.bin from 400 to 1000 bytes and leaves the two targets that are as long or longer;
    // Rename adds a " (1)" copy next to each original.
    const Case cases[] = {
        {ConflictChoice::Overwrite, {{"same.txt", "abc"}, {"longer.txt", "12345"}, {"part.bin", p1000}}},
        {ConflictChoice::OverwriteIfNewer, {{"same.txt", "abc"}, {"longer.txt", "1234567"}, {"part.bin", p1000}}},
        {ConflictChoice::OverwriteIfDifferentSize, {{"same.txt", "xyz"}, {"longer.txt", "12345"}, {"part.bin", p1000}}},
        {ConflictChoice::Resume, {{"same.txt", "xyz"}, {"longer.txt", "1234567"}, {"part.bin", p1000}}},
        {ConflictChoice::Skip, {{"same.txt", "xyz"}, {"longer.txt", "1234567"}, {"part.bin", p400}}},
        {ConflictChoice::Rename,
         {{"same.txt", "xyz"}, {"longer.txt", "1234567"}, {"part.bin", p400}, {"same (1).txt", "abc"}, {"longer (1).txt", "12345"},
          {"part (1).bin", p1000}}},
    };
    // SetUp rewrites only the three originals, so copies made under other names by earlier passes
    // are removed here; if left over, they would show in the compared listing and take the " (1)"
    // names.
    const auto reset = [&] {
        SetUp();
        for (const char* name : {"same (1).txt", "longer (1).txt", "part (1).bin", "mine.txt"})
            fs::remove(served.path(std::string("out/") + name));
    };
    for (const Case& c : cases) {
        // Tags each failure with the choice's numeric value, so the failing case can be told
        // apart.
        SCOPED_TRACE(static_cast<int>(c.choice));
        reset();
        Answering answering;
        // One answer with its second field true; the checks below expect it to settle all three
        // conflicts after a single question.
        answering.answers = {ConflictAnswer{c.choice, true, {}, false}};
        EXPECT_EQ(Upload(answering), c.files);
        ASSERT_EQ(answering.asked.size(), 1u) << "asked once, then the answer holds for all";
        // The single question is about same.txt: 3 bytes on each side, the source newer, as set
        // up.
        EXPECT_EQ(answering.asked[0].target.path, "/out/same.txt");
        EXPECT_EQ(answering.asked[0].target.size, 3u);
        EXPECT_EQ(answering.asked[0].source.size, 3u);
        ASSERT_TRUE(answering.asked[0].source.modified && answering.asked[0].target.modified);
        EXPECT_GT(*answering.asked[0].source.modified, *answering.asked[0].target.modified);
        // No choice may put this line in the report.
        EXPECT_EQ(report.find("Copied again"), std::string::npos) << report;
        // Under Resume, part.bin continues from the target's 400 bytes, and at least one other
        // file is noted as not resumed because its target is complete.
        if (c.choice == ConflictChoice::Resume) {
            EXPECT_NE(report.find("Resumed\n" + local.path("in/part.bin") + ": Continued after 400 bytes"), std::string::npos) << report;
            EXPECT_NE(report.find("Not resumed: the target is complete already"), std::string::npos) << report;
        }
    }

    // One at a time: each file gets its own answer, and the same choice by the same rule.
    reset();
    // One answer per file in walk order: same.txt by size is skipped (3 bytes each), longer.txt
    // goes to the given name mine.txt, and part.bin resumes.
    Answering answering;
    answering.answers = {ConflictAnswer{ConflictChoice::OverwriteIfDifferentSize, false, {}, false},
                         ConflictAnswer{ConflictChoice::Rename, false, "mine.txt", false},
                         ConflictAnswer{ConflictChoice::Resume, false, {}, false}};
    EXPECT_EQ(Upload(answering), (std::map<std::string, std::string>{
                                     {"same.txt", "xyz"}, {"longer.txt", "1234567"}, {"mine.txt", "12345"}, {"part.bin", p1000}}));
    EXPECT_EQ(answering.asked.size(), 3u);
    // The third conflict, part.bin, resumes at the target's 400 bytes.
    EXPECT_EQ(answering.asked[2].ResumeAt(), 400u);
    // The list at the end names each file with what became of it and why.
    EXPECT_NE(report.find("3 items to note: 1 skipped, 1 renamed, 1 resumed:"), std::string::npos) << report;
    EXPECT_NE(report.find("Skipped\n" + local.path("in/same.txt") + ": Not overwritten: the target has the same size."),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Copied under another name\n" + local.path("in/longer.txt") + ": Copied as \"/out/mine.txt\"."),
              std::string::npos)
        << report;
}

TEST_F(Conflicts, TheSummaryListsEachSkippedAndFailedFile)
{
    ::mkfifo(local.path("in/pipe").c_str(), 0600);
    local.File("in/new.txt", "new");
    auto connection = Login(server);
    TransferJob job(nullptr, connection.get(), settings, &asking);
    // Skip for all: same.txt and longer.txt are left without a question, and new.txt has no target
    // yet, so it is copied with no note.
    job.DecideAllConflicts(ConflictChoice::Skip);
    CopyWalk(job).CopyFiles(local.path("in"), {"same.txt", "pipe", "new.txt", "longer.txt"}, "/out");
    EXPECT_EQ(job.report.failures(), 1u);
    // The report keeps the walk's order and leaves out new.txt; of the three entries only the FIFO
    // counts as a failure.
    EXPECT_EQ(job.report.Text(), "3 items to note: 2 skipped, 1 not copied:\n"
                                 "Skipped\n" + local.path("in/same.txt") + ": Skipped as asked: the target was left as it is.\n"
                                 "Failed to copy file\n" + local.path("in/pipe") + ": It is not a regular file (a FIFO, socket or device).\n"
                                 "Skipped\n" + local.path("in/longer.txt") + ": Skipped as asked: the target was left as it is.");
    EXPECT_EQ(ReadFile(served.path("out/new.txt")), "new");
    EXPECT_TRUE(prompt.shown().empty()) << "nothing asked: the answer was given for all";
}

TEST_F(Conflicts, ATreeCopiedTwiceMergesWithNothingDuplicated)
{
    local.File("tree/a.txt", "a");
    local.File("tree/sub/b.txt", "b");
    local.File("tree/sub/deep/c.txt", "c");
    TempTree back;
    // Upload first, then download: the download's source is the tree the upload left on the
    // server, d.txt included, so the passes must run in this order.
    for (bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "upload");
        const std::string from = download ? "/tree" : local.path("tree");
        // A tree copied into a directory lands under its own name; the server's / is
        // served.path(), so the upload lands at served/tree and the download at back/tree.
        const std::string into = download ? back.path() : "/";
        const std::string landed = download ? back.path("tree") : served.path("tree");
        for (int round = 0; round < 2; ++round) {
            auto connection = Login(server);
            TransferJob job(download ? connection.get() : nullptr, download ? nullptr : connection.get(), settings, &asking);
            // With OverwriteIfDifferentSize, a second copy rewrites only the files whose size
            // changed.
            job.DecideAllConflicts(ConflictChoice::OverwriteIfDifferentSize);
            const TempTree& source = download ? served : local;
            // Upload: b.txt goes from 1 to 8 bytes and d.txt appears, 4 files in all. Download:
            // b.txt goes from 8 to 15 bytes and e.txt appears, 5 files in all.
            if (round == 1) {
                // Between the copies: one file grows, one is new.
                source.File("tree/sub/b.txt", download ? "b, bigger again" : "bigger b");
                source.File(download ? "tree/sub/deep/e.txt" : "tree/sub/deep/d.txt", "new");
            }
            CopyWalk(job).CopyTree(from, into);
            EXPECT_EQ(Files(landed), Files(source.path("tree"))) << "round " << round;
            EXPECT_EQ(job.report.failures(), 0u) << job.report.Text();
            if (round == 1) {
                EXPECT_EQ(job.filesCopied, 2) << "the changed file and the new one";
                // Each unchanged file adds one report entry: 4 - 2 = 2 on upload and 5 - 2 = 3 on
                // download.
                EXPECT_EQ(job.report.size(), Files(source.path("tree")).size() - 2) << "the unchanged files, skipped for their size";
            }
        }
    }
}

TEST_F(Conflicts, AFileWhereADirectoryGoesIsAConflictToo)
{
    local.File("tree/inside.txt", "inside");
    local.File("tree/x", "a file named x");
    served.File("out/tree", "a file in the way");
    // With out/tree a file and tree (1) taken, the free name offered skips to tree (2).
    served.Dir("out/tree (1)");  // a name taken already
    served.Dir("out/x");
    auto connection = Login(server);
    Answering answering;
    // Rename with no name given takes the tree to the free name; Overwrite answers the second
    // question, the file x meeting the directory out/x.
    answering.answers = {ConflictAnswer{ConflictChoice::Rename, false, {}, false},
                         ConflictAnswer{ConflictChoice::Overwrite, false, {}, false}};
    TransferJob job(nullptr, connection.get(), settings, &answering);
    CopyWalk(job).CopyTree(local.path("tree"), "/out");
    // Inside tree (2), x met nothing and was copied without a question; this walk sends x alone
    // into /out, where a directory x stands.
    CopyWalk(job).CopyFiles(local.path("tree"), {"x"}, "/out");
    ASSERT_EQ(answering.asked.size(), 2u);
    EXPECT_TRUE(answering.asked[0].kindsDiffer());
    EXPECT_EQ(answering.asked[0].freeName, "tree (2)");
    EXPECT_EQ(ReadFile(served.path("out/tree")), "a file in the way");
    EXPECT_EQ(ReadFile(served.path("out/tree (2)/inside.txt")), "inside");
    EXPECT_EQ(ReadFile(served.path("out/tree (2)/x")), "a file named x");
    EXPECT_TRUE(answering.asked[1].kindsDiffer());
    EXPECT_TRUE(fs::is_directory(served.path("out/x"))) << "Overwrite never replaces a directory";
    EXPECT_NE(job.report.Text().find("A directory of that name is in the way; a file never replaces a directory."), std::string::npos)
        << job.report.Text();
}

using Roots = CopyFixture;

// The server's root written as "", "/" or "//" is one directory: a second copy into it meets
// the first one's files, and whoever watches hears of one directory under one name.
TEST_F(Roots, TheRootIsOneDirectoryHoweverItIsWritten)
{
    // Collects each reported directory as parent|name.
    struct Directories final : public CopyObserver {
        void DirectoryMade(const std::string& parent, const std::string& name) override { made.push_back(parent + "|" + name); }
        std::vector<std::string> made;
    };
    const TempTree served;
    FtpServerProcess server(served.path());
    local.File("tree/a.txt", "one");
    local.File("tree/sub/b.txt", "two");
    // One login serves all three passes.
    auto connection = FtpConnection::Open(
        RemoteLogin{"127.0.0.1", server.port(), FtpServerProcess::kUser, FtpServerProcess::kPassword, true}, nullptr, 0);
    for (const char* root : {"", "/", "//"}) {
        SCOPED_TRACE(root);
        Directories watcher;
        TransferJob job(nullptr, connection.get(), settings, &watcher);
        // Skip for all: the later passes find both files present and copy neither.
        job.DecideAllConflicts(ConflictChoice::Skip);
        EXPECT_TRUE(CopyWalk(job).CopyTree(local.path("tree"), root));
        // Only the first pass, with the root written as "", copies the 2 files.
        EXPECT_EQ(job.filesCopied, *root == '\0' ? 2 : 0) << "the second and third copies meet the first one's files";
        // Each pass reports the same two pairs with the parent written "/", even when the
        // directories are there already.
        EXPECT_EQ(watcher.made, (std::vector<std::string>{"/|tree", "/tree|sub"}));
    }
    // The server ends with local's files and nothing more, so no spelling of the root made a
    // second tree.
    EXPECT_EQ(Files(served.path()), Files(local.path()));
}
