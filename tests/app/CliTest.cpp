#include "platform/archive/Archive.h"
#include "core/settings/ProfileStore.h"

#include "../support/Regions.h"

#include "../support/CliRun.h"
#include "../support/FtpServerProcess.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/SshdProcess.h"
#include "../support/TestCertificates.h"
#include "../support/TempTree.h"
#include "../support/Unfinished.h"

#include <array>
#include <chrono>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace {

std::vector<std::string> Names(const std::string& out)
{
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

} // namespace

TEST(Cli, TellsItsCommandsItsVersionAndEachCommandsUse)
{
    const TempTree dir;
    struct Case {
        const char* arguments;
        int status;
        const char* out;  // printed on standard output (a part of it)
        const char* err;  // on standard error (a part of it)
    };
    const Case cases[] = {
        {"--version", 0, "tidewell-cli 1.2.0\n", ""},
        {"--help", 0, "usage: tidewell-cli COMMAND [ARGUMENT...]\n", ""},
        {"help", 0, "  ensure-profile  adds a host profile or brings it up to date\n", ""},
        {"help cp", 0, "usage: tidewell-cli cp [-r] [--parallel N] [--ascii]", ""},
        {"help ls", 0, "\n  --profile NAME   logs in with the host profile NAME", ""},
        {"help frob", 2, "", "tidewell-cli: there is no command \"frob\"; the commands are ls, cp, mkdir, rm, mv, ensure-profile and help.\n"},
        {"frob", 2, "", "there is no command \"frob\""},
        {"", 2, "", "usage: tidewell-cli COMMAND"},
        {"ls", 2, "", "Try `tidewell-cli help ls` for more.\n"},
        {"cp onlyone", 2, "", "Try `tidewell-cli help cp` for more.\n"},
        {"cp --parallel 11 a b", 2, "", "Try `tidewell-cli help cp` for more.\n"},
        {"cp --parallel 0 a b", 2, "", "Try `tidewell-cli help cp` for more.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Cli(dir, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out.empty(), *c.out == '\0') << "help goes to standard output, bad usage to standard error";
    }
}

TEST(Cli, AnUntrustedCertificateFailsWithItsFingerprintUnlessTrustedByIt)
{
    TempTree tree;
    tree.File("files/secure.txt", "s");
    FtpServerProcess tlsServer(tree.path("files"), {"--tls", TestCertificates::Get().path("self.pem")});
    FtpServerProcess plainServer(tree.path("files"));
    const std::string where = "tester:secret@127.0.0.1:" + std::to_string(tlsServer.port()) + "/";

    const CliRun refused = Cli(tree, "ls ftpes://" + where);
    EXPECT_EQ(refused.status, 1);
    const std::size_t at = refused.err.find("SHA-256 fingerprint is ");
    ASSERT_NE(at, std::string::npos) << refused.err;
    const std::string fingerprint = refused.err.substr(at + 23, 95);

    for (const std::string& trust : {fingerprint, "sha256:" + NormalizeFingerprint(fingerprint)}) {
        const CliRun trusted = Cli(tree, "ls --trust " + trust + " ftp://" + where);
        EXPECT_EQ(trusted.status, 0) << trusted.err;
        EXPECT_EQ(Names(trusted.out), std::vector<std::string>{"secure.txt"});
    }
    const CliRun other = Cli(tree, "ls --trust " + std::string(95, 'A').replace(2, 1, ":") + " ftpes://" + where);
    EXPECT_EQ(other.status, 1) << "another fingerprint is no trust";

    const CliRun plain = Cli(tree, "ls ftpes://tester:secret@127.0.0.1:" + std::to_string(plainServer.port()) + "/");
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("does not offer FTP over TLS"), std::string::npos) << plain.err;
    for (const CliRun* run : {&refused, &plain})
        EXPECT_EQ(run->err.find("secret"), std::string::npos) << "no password on standard error: " << run->err;
}

TEST(Cli, SftpLocationsListAndCopyWithUnknownHostKeysRefusedUnlessTrustedByFingerprint)
{
    if (!SshdProcess::available())
        GTEST_SKIP() << "sshd is not installed";
    SshdProcess sshd;
    TempTree tree;
    tree.File("files/a.txt", "a");
    tree.File("files/sub/b.bin", std::string("b\0\r\n", 4));
    tree.Dir("home/.ssh");
    std::filesystem::copy_file(sshd.sshDirectory() + "/id_ed25519", tree.path("home/.ssh/id_ed25519"));
    const std::string realHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", tree.path("home").c_str(), 1);
    const std::string at = "sftp://127.0.0.1:" + std::to_string(sshd.port());

    const CliRun refused = Cli(tree, "ls " + at + tree.path("files"));
    EXPECT_EQ(refused.status, 1);
    const std::size_t found = refused.err.find("SHA256:");
    ASSERT_NE(found, std::string::npos) << refused.err;
    const std::string fingerprint = refused.err.substr(found, 7 + 43);
    const CliRun trusted = Cli(tree, "ls --trust " + fingerprint + " " + at + tree.path("files"));
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_EQ(Names(trusted.out), (std::vector<std::string>{"sub/", "a.txt"}));
    EXPECT_FALSE(std::filesystem::exists(tree.path("home/.ssh/known_hosts"))) << "trusted for that run only";

    // Known to known_hosts: both ways without asking.
    std::filesystem::copy_file(sshd.sshDirectory() + "/known_hosts", tree.path("home/.ssh/known_hosts"));
    tree.Dir("down");
    const CliRun down = Cli(tree, "cp -r " + at + tree.path("files") + " " + tree.path("down"));
    EXPECT_EQ(down.status, 0) << down.err;
    EXPECT_EQ(ReadFile(tree.path("down/files/sub/b.bin")), std::string("b\0\r\n", 4));
    tree.Dir("up");
    const CliRun up = Cli(tree, "cp -r " + tree.path("down/files") + " " + at + tree.path("up"));
    EXPECT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(ReadFile(tree.path("up/files/a.txt")), "a");
    setenv("HOME", realHome.c_str(), 1);
}

TEST(Cli, ListsLocalAndRemoteDirectoriesAsTheFileListShowsThem)
{
    TempTree tree;
    tree.File("files/b.txt", "0123456789");
    tree.File("files/A.txt", "a");
    tree.Dir("files/sub");
    FtpServerProcess server(tree.path("files"));

    const CliRun local = Cli(tree, "ls '" + tree.path("files") + "'");
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(Names(local.out), (std::vector<std::string>{"sub/", "A.txt", "b.txt"}));
    EXPECT_NE(local.out.find("b.txt\t10\t"), std::string::npos) << local.out;

    const std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server.port()) + "/";
    for (const char* mode : {"", "--active "}) {
        SCOPED_TRACE(mode);
        const CliRun remote = Cli(tree, std::string("ls ") + mode + url);
        EXPECT_EQ(remote.status, 0) << remote.err;
        EXPECT_EQ(Names(remote.out), (std::vector<std::string>{"sub/", "A.txt", "b.txt"}));
    }

    const CliRun refused = Cli(tree, "ls ftp://tester:wrong@127.0.0.1:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("\ntidewell-cli: 530"), std::string::npos) << refused.err;
    const CliRun missing = Cli(tree, "ls " + url + "missing");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("550"), std::string::npos) << missing.err;
    EXPECT_EQ(Cli(tree, "ls").status, 2);
}

TEST(Cli, EnsureProfileAddsOneProfileAndKeepsTheOthers)
{
    TempTree dir;
    ProfileStore mine;
    auto profile = std::make_unique<PROFILE>();
    profile->name = "mine";
    profile->host = "ftp.example.org";
    mine.SetAt("mine", std::move(profile));
    ArchiveWriter writer;
    mine.Write(writer);
    dir.File("profile.orv", writer.bytes());

    const std::string add = "ensure-profile --profiles '" + dir.path("profile.orv") + "' 'Demo server' ftp://demo:demo@127.0.0.1:2121/";
    const CliRun first = Cli(dir, add);
    EXPECT_EQ(first.status, 0);
    // Without a keyring the file keeps the password, and the user hears so.
    EXPECT_EQ(first.err, "tidewell-cli: no desktop keyring took the password: it is kept in " + dir.path("profile.orv") +
                             ", readable only by you.\n");
    EXPECT_EQ(Cli(dir, add).status, 0) << "twice is the same as once";

    std::ifstream in(dir.path("profile.orv"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream stream(bytes);
    ArchiveReader reader(stream, bytes.size());
    ProfileStore back;
    back.Read(reader);
    EXPECT_EQ(back.size(), 2u);
    ASSERT_NE(back.Lookup("mine"), nullptr);
    EXPECT_EQ(back.Lookup("mine")->host, "ftp.example.org");
    const PROFILE* demo = back.Lookup("Demo server");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->user, "demo");
    EXPECT_EQ(demo->password, "demo");
    EXPECT_EQ(demo->port, 2121);
    EXPECT_EQ(demo->useDefaultPort, 0);
    EXPECT_EQ(demo->security(), FtpSecurity::TlsIfAvailable);

    ASSERT_EQ(Cli(dir, "ensure-profile --profiles '" + dir.path("profile.orv") + "' Secure ftps://u:p@h/").status, 0);
    ProfileStore again;
    ASSERT_TRUE(ReadProfileFile(dir.path("profile.orv"), again));
    ASSERT_NE(again.Lookup("Secure"), nullptr);
    EXPECT_EQ(again.Lookup("Secure")->security(), FtpSecurity::ImplicitTls) << "the address's encryption goes with it";
    EXPECT_EQ(again.Lookup("Secure")->useDefaultPort, 1);

    dir.File("damaged.orv", "\x05\x00");
    const CliRun damaged = Cli(dir, "ensure-profile --profiles '" + dir.path("damaged.orv") + "' X ftp://h/");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("damaged"), std::string::npos);
}

TEST(Cli, CopiesTreesBothWaysAndFollowsTheOverwriteChoice)
{
    TempTree tree;
    tree.File("local/src/a.bin", std::string(50000, 'a'));
    tree.File("local/src/sub/b.txt", "line\n");
    tree.Dir("server");
    tree.Dir("back");
    FtpServerProcess server(tree.path("server"));
    const std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server.port());

    const CliRun up = Cli(tree, "cp -r '" + tree.path("local/src") + "' " + url + "/");
    EXPECT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(ReadFile(tree.path("server/src/a.bin")), std::string(50000, 'a'));
    EXPECT_EQ(ReadFile(tree.path("server/src/sub/b.txt")), "line\n");
    EXPECT_NE(up.out.find("50005 bytes in "), std::string::npos) << up.out;
    EXPECT_NE(up.out.find(" MB/s)"), std::string::npos);

    const CliRun down = Cli(tree, "cp " + url + "/src/a.bin " + url + "/src/sub/b.txt '" + tree.path("back") + "'");
    EXPECT_EQ(down.status, 0) << down.err;
    EXPECT_EQ(ReadFile(tree.path("back/b.txt")), "line\n");

    tree.File("local/src/sub/b.txt", "changed\n");
    const CliRun refused = Cli(tree, "cp '" + tree.path("local/src/sub/b.txt") + "' '" + tree.path("back") + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("exists"), std::string::npos) << refused.err;
    EXPECT_EQ(Cli(tree, "cp --overwrite no '" + tree.path("local/src/sub/b.txt") + "' '" + tree.path("back") + "'").status, 0);
    EXPECT_EQ(ReadFile(tree.path("back/b.txt")), "line\n");
    EXPECT_EQ(Cli(tree, "cp --overwrite yes '" + tree.path("local/src/sub/b.txt") + "' '" + tree.path("back") + "'").status, 0);
    EXPECT_EQ(ReadFile(tree.path("back/b.txt")), "changed\n");

    const CliRun directory = Cli(tree, "cp '" + tree.path("local/src") + "' '" + tree.path("back") + "'");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("use -r"), std::string::npos);
    const CliRun missing = Cli(tree, "cp " + url + "/nothing.bin '" + tree.path("back") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("tidewell-cli: ftp://tester:****@127.0.0.1:" + std::to_string(server.port()) + "/nothing.bin does not exist.\n"),
              std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.err.find("secret"), std::string::npos) << "never the password";
    EXPECT_EQ(Cli(tree, "cp only-one-place").status, 2);

    // Files named one by one go together, several at once; one missing among them is said.
    std::string named;
    std::uint64_t total = 0;
    for (int i = 0; i < 6; ++i) {
        tree.File("local/many/f" + std::to_string(i), std::string(1000 * i + 1, static_cast<char>('a' + i)));
        named += " '" + tree.path("local/many/f" + std::to_string(i)) + "'" + (i == 2 ? " '" + tree.path("local/many/gone") + "'" : "");
        total += 1000 * i + 1;
    }
    tree.Dir("server/many");
    const CliRun many = Cli(tree, "cp --parallel 3" + named + " '" + tree.path("local/src/sub/b.txt") + "' " + url + "/many/");
    EXPECT_EQ(many.status, 1);
    EXPECT_NE(many.err.find("/local/many/gone does not exist."), std::string::npos) << many.err;
    EXPECT_NE(many.out.find(std::to_string(total + 8) + " bytes in "), std::string::npos) << many.out;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadFile(tree.path("server/many/f" + std::to_string(i))), std::string(1000 * i + 1, static_cast<char>('a' + i)));
    EXPECT_EQ(ReadFile(tree.path("server/many/b.txt")), "changed\n");
}

TEST(Cli, AFullDiskStopsATreeCopyAtOnceWithItsReason)
{
    // One file at a time: the one that met the full disk is the only failure. Four at a time:
    // each file under way may meet it, and nothing after them is tried.
    for (const int lanes : {1, 4}) {
        SCOPED_TRACE(lanes);
        TempTree tree;
        for (int i = 0; i < 12; ++i)
            tree.File("src/f" + std::to_string(10 + i), std::string(100 * 1024, 'x'));
        tree.Dir("small");
        // A file system of 512 KiB of its own, in a mount namespace of the copy's own; what the
        // copy left is written down before the namespace goes.
        const std::string script = "mount -t tmpfs -o size=512k tmpfs '" + tree.path("small") + "' || exit 77; " +
                                   TIDEWELL_CLI + " cp --parallel " + std::to_string(lanes) + " -r '" + tree.path("src") + "' '" +
                                   tree.path("small") + "' 2>'" + tree.path("err.txt") + "' >/dev/null; status=$?; cd '" +
                                   tree.path("small") + "' && find . -type f -printf '%s %p\\n' | sort -k2 >'" +
                                   tree.path("left.txt") + "'; exit $status";
        std::ofstream(tree.path("copy.sh")) << script << "\n";
        const int status = WEXITSTATUS(std::system(("unshare -m sh '" + tree.path("copy.sh") + "' 2>/dev/null").c_str()));
        if (status == 77 || (status == 1 && !std::filesystem::exists(tree.path("err.txt"))))
            GTEST_SKIP() << "no mount namespace with a tmpfs here";
        EXPECT_EQ(status, 1);
        const std::string err = ReadFile(tree.path("err.txt"));
        EXPECT_NE(err.find("No space left on device.\nThe copy stopped there: "), std::string::npos) << err;
        int failures = 0;
        for (std::size_t at = err.find("Failed to copy file\n"); at != std::string::npos; at = err.find("Failed to copy file\n", at + 1)) {
            ++failures;
            const std::size_t line = err.find('\n', err.find('\n', at) + 1);
            EXPECT_TRUE(err.substr(0, line).ends_with("No space left on device.")) << "every failure is the full disk: " << err;
        }
        if (lanes == 1) {
            EXPECT_EQ(err.rfind("tidewell-cli: Failed to copy file\n", 0), 0u) << err;
        }
        EXPECT_GE(failures, 1);
        EXPECT_LE(failures, lanes) << "only the files under way, then the copy stopped: " << err;

        // Every file under its own name is whole; those cut short keep their temporary names.
        std::istringstream left(ReadFile(tree.path("left.txt")));
        int whole = 0;
        int partial = 0;
        for (std::string size, name; left >> size >> name;) {
            SCOPED_TRACE(name);
            if (name.ends_with(".tidewell-part")) {
                ++partial;
            } else {
                ++whole;
                EXPECT_EQ(size, std::to_string(100 * 1024));
            }
        }
        EXPECT_GE(whole, 3);
        EXPECT_LE(partial, lanes);
    }
}

TEST(Cli, EachOverwriteChoiceAndTheListAtTheEnd)
{
    TempTree tree;
    tree.File("src/same.txt", "abc");
    tree.File("src/big.bin", std::string(100000, 'b'));
    tree.File("dst/same.txt", "xyz");
    LeaveUnfinished(tree, "dst/big.bin.tidewell-part", std::string(40000, 'b'));  // what a cancelled copy left
    const std::string copy = "cp '" + tree.path("src/same.txt") + "' '" + tree.path("src/big.bin") + "' '" + tree.path("dst") + "'";

    const CliRun resumed = Cli(tree, "cp --overwrite resume " + copy.substr(3));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(ReadFile(tree.path("dst/big.bin")), std::string(100000, 'b'));
    EXPECT_NE(resumed.err.find("Resumed\n" + tree.path("src/big.bin") + ": Continued after 40000 bytes"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("Not resumed: the target is complete already (the same size)."), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.out.find("60000 bytes in "), std::string::npos) << "only the missing bytes moved: " << resumed.out;

    const CliRun renamed = Cli(tree, "cp --overwrite rename " + copy.substr(3));
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(ReadFile(tree.path("dst/same (1).txt")), "abc");
    EXPECT_EQ(ReadFile(tree.path("dst/same.txt")), "xyz");
    EXPECT_NE(renamed.err.find("Copied under another name\n" + tree.path("src/same.txt") + ": Copied as \"" + tree.path("dst/same (1).txt")),
              std::string::npos)
        << renamed.err;

    const CliRun different = Cli(tree, "cp --overwrite different " + copy.substr(3));
    EXPECT_EQ(different.status, 0);
    EXPECT_EQ(ReadFile(tree.path("dst/same.txt")), "xyz") << "the same size: left alone";

    // A failure among them fails the command; a word --overwrite does not know is a usage error.
    ::mkfifo(tree.path("src/pipe").c_str(), 0600);
    const CliRun failed = Cli(tree, "cp --overwrite newer '" + tree.path("src/pipe") + "' '" + tree.path("src/same.txt") + "' '" +
                                        tree.path("dst") + "'");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("Failed to copy file\n" + tree.path("src/pipe")), std::string::npos) << failed.err;
    EXPECT_EQ(Cli(tree, "cp --overwrite maybe " + copy.substr(3)).status, 2);

    // On a terminal, one line of progress that is gone again at the end.
    if (::access("/usr/bin/script", X_OK) == 0) {
        tree.File("src/more/one.bin", std::string(3 << 20, '1'));
        tree.File("src/more/two.bin", std::string(3 << 20, '2'));
        // script gives the program a terminal and passes on what it wrote there.
        const std::string command = "/usr/bin/script -qec \"" + std::string(TIDEWELL_CLI) + " cp -r '" + tree.path("src/more") + "' '" +
                                    tree.path("dst") + "'\" /dev/null";
        CliRun shown{};
        FILE* pipe = ::popen(command.c_str(), "r");
        std::array<char, 4096> buffer{};
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            shown.out.append(buffer.data(), n);
        ::pclose(pipe);
        EXPECT_NE(shown.out.find(" of 6.3 MB"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find(" of 2 files"), std::string::npos) << shown.out;
        EXPECT_EQ(ReadFile(tree.path("dst/more/two.bin")), std::string(3 << 20, '2'));
    }
}

TEST(Cli, AFileOfTheUsersUnderTheTemporaryNameIsNeverTouched)
{
    // Whatever the rule, a file the program did not leave under its temporary name stays as it
    // is: the copy goes through another temporary name.
    TempTree tree;
    const std::string bytes(5000, 'n');
    tree.File("src/report.pdf", bytes);
    tree.File("server/src/report.pdf", bytes);
    FtpServerProcess server(tree.path("server"));
    const std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server.port());
    struct Direction {
        const char* name;
        std::string from;
        std::string into;
        std::string at;  // where the target directory is on this machine
    };
    const Direction directions[] = {
        {"download", url + "/src/report.pdf", tree.path("down"), tree.path("down")},
        {"upload", tree.path("src/report.pdf"), url + "/up", tree.path("server/up")},
        {"local", tree.path("src/report.pdf"), tree.path("local"), tree.path("local")},
    };
    for (const Direction& d : directions) {
        for (const std::string rule : {"yes", "newer", "different", "rename", "resume"}) {
            SCOPED_TRACE(std::string(d.name) + " --overwrite " + rule);
            std::filesystem::remove_all(d.at);
            tree.File(d.at.substr(tree.path().size() + 1) + "/report.pdf.tidewell-part", "own\n");
            if (rule != "resume") {
                tree.File(d.at.substr(tree.path().size() + 1) + "/report.pdf", "old");
                std::filesystem::last_write_time(d.at + "/report.pdf", std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
            }
            const CliRun run = Cli(tree, "cp --overwrite " + rule + " '" + d.from + "' '" + d.into + "'");
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadFile(d.at + "/report.pdf.tidewell-part"), "own\n");
            EXPECT_EQ(ReadFile(d.at + (rule == "rename" ? "/report (1).pdf" : "/report.pdf")), bytes);
        }
    }

    // Without a rule the message names what is really in the way: an unfinished copy of ours.
    std::filesystem::remove_all(tree.path("local"));
    LeaveUnfinished(tree, "local/report.pdf.tidewell-part", "nnn");
    const CliRun refused = Cli(tree, "cp '" + tree.path("src/report.pdf") + "' '" + tree.path("local") + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(tree.path("local/report.pdf.tidewell-part") + " (an unfinished copy) is in the way"), std::string::npos)
        << refused.err;
}

TEST(Cli, NamesOfTheLongestLengthCopyEveryWay)
{
    // 255 bytes is as long as a name may be: the temporary name beside it must not be longer.
    TempTree tree;
    const std::string name = std::string(231, 'x') + "\xc3\xa9" + std::string(18, 'y') + ".bin";  // é where a shorter name is cut
    ASSERT_EQ(name.size(), 255u);
    tree.File("src/" + name, "long");
    tree.Dir("server");
    tree.Dir("down");
    tree.Dir("local");
    FtpServerProcess server(tree.path("server"));
    const std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server.port());
    const std::string source = "'" + tree.path("src/" + name) + "' ";
    for (const std::string& copy : {source + url + "/", source + "'" + tree.path("local") + "'",
                                    url + "/" + name + " '" + tree.path("down") + "'"}) {
        SCOPED_TRACE(copy);
        const CliRun run = Cli(tree, "cp " + copy);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    for (const char* at : {"server/", "local/", "down/"})
        EXPECT_EQ(ReadFile(tree.path(at + name)), "long") << at;
}

TEST(Cli, APlainLoginIsAnnouncedOrRefusedWhenTlsIsRequired)
{
    TempTree tree;
    ScriptedFtpServer server([](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "AUTH") {
            client.Reply("500 Unknown command.");
            return true;
        }
        return ScriptedFtpServer::Accepting(client, verb, argument);
    });
    const std::string url = "ftp://ann:secret@127.0.0.1:" + std::to_string(server.port()) + "/";
    const CliRun plain = Cli(tree, "ls " + url);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "tidewell-cli: warning: 127.0.0.1 does not offer FTP over TLS: logging in without encryption. "
                         "(--require-tls refuses that)\n");

    const std::size_t before = server.commands().size();
    const CliRun refused = Cli(tree, "ls --require-tls " + url);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("does not offer FTP over TLS"), std::string::npos) << refused.err;
    const std::vector<std::string> commands = server.commands();
    EXPECT_EQ(std::count_if(commands.begin() + static_cast<long>(before), commands.end(),
                            [](const std::string& c) { return c.rfind("PASS", 0) == 0 || c.rfind("USER", 0) == 0; }),
              0)
        << "nothing of the login went out";

    const CliRun anonymous = Cli(tree, "ls ftp://127.0.0.1:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(anonymous.err, "") << "an anonymous login has no secret to announce";
}

TEST(Cli, NamesWithATabOrALineBreakCopyWhereTheTargetCanHoldThem)
{
    TempTree tree;
    tree.File("src/tab\there.txt", "t");
    tree.File("src/sub/ctl\x01.txt", "c");
    tree.File("nl/new\nline.txt", "n");
    tree.Dir("server");
    tree.Dir("down");
    tree.Dir("local");
    FtpServerProcess server(tree.path("server"));
    const std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server.port());

    const CliRun up = Cli(tree, "cp -r '" + tree.path("src") + "' " + url + "/");
    EXPECT_EQ(up.status, 0) << up.err;
    const CliRun down = Cli(tree, "cp -r " + url + "/src '" + tree.path("down") + "'");
    EXPECT_EQ(down.status, 0) << down.err;
    EXPECT_EQ(ReadFile(tree.path("down/src/tab\there.txt")), "t");
    EXPECT_EQ(ReadFile(tree.path("down/src/sub/ctl\x01.txt")), "c");

    // FTP cannot carry a line break in a name: that one file fails, named, and the copy says so.
    const CliRun refused = Cli(tree, "cp -r '" + tree.path("nl") + "' " + url + "/");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(tree.path("nl/new\nline.txt") + ": The name contains a line break"), std::string::npos) << refused.err;
    const CliRun local = Cli(tree, "cp -r '" + tree.path("nl") + "' '" + tree.path("local") + "'");
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(ReadFile(tree.path("local/nl/new\nline.txt")), "n");
}

TEST(Cli, AListingLineNotUnderstoodIsToldAndFailsTheListingAndTheCopy)
{
    // A mainframe: its data sets read only with SYST's answer, and one line nobody reads.
    TempTree tree;
    tree.Dir("down");
    std::string cwd = "/";
    ScriptedFtpServer server([&cwd](ScriptedFtpServer::Client& client, const std::string& verb, const std::string& argument) {
        if (verb == "SYST") {
            client.Reply("215 MVS is the operating system of this server. FTP Server is running on z/OS.");
        } else if (verb == "PWD") {
            client.Reply("257 \"" + cwd + "\" is working directory.");
        } else if (verb == "CWD") {
            cwd = argument.empty() || argument[0] != '/' ? (cwd == "/" ? "" : cwd) + "/" + argument : argument;
            while (cwd.size() > 1 && cwd.back() == '/')
                cwd.pop_back();
            client.Reply("250 OK.");
        } else if (verb == "LIST") {
            client.Reply("150 Listing.");
            client.SendData(cwd == "/" ? "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname\r\n"
                                         "WYOSPT 3420   2003/05/21  1  200  FB      80  8053  PO  LIBRARY\r\n"
                                         "?? \x1b[31mnot a listing line\r\n"
                                       : "MEMBER2\r\nMEMBER3 ?? what\r\n");
            client.Reply("226 Done.");
        } else if (verb == "SIZE") {
            client.Reply("213 6");
        } else if (verb == "RETR") {
            client.Reply("150 Sending.");
            client.SendData("member");
            client.Reply("226 Done.");
        } else {
            return ScriptedFtpServer::Standard(client, verb, argument);
        }
        return true;
    });
    const std::string url = "ftp://u:p@127.0.0.1:" + std::to_string(server.port()) + "/";
    const CliRun listed = Cli(tree, "ls " + url);
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.out.find("LIBRARY/"), std::string::npos) << listed.out;
    EXPECT_NE(listed.err.find("1 line of the listing of / could not be read"), std::string::npos) << listed.err;
    EXPECT_NE(listed.err.find("?? ?[31mnot a listing line"), std::string::npos) << "shown, its control bytes defused: " << listed.err;

    const CliRun copied = Cli(tree, "cp -r " + url + "LIBRARY '" + tree.path("down") + "'");
    EXPECT_EQ(ReadFile(tree.path("down/LIBRARY/MEMBER2")), "member") << "a member listed by its name alone";
    EXPECT_EQ(copied.status, 1) << "not done: a line of LIBRARY's listing was not understood";
    EXPECT_NE(copied.err.find("Directory listed incompletely\n/LIBRARY: 1 line of the listing of /LIBRARY could not be read; the first: "
                              "\"MEMBER3 ?? what\""),
              std::string::npos)
        << copied.err;
}

TEST(Cli, MkdirRmAndMvChangeFilesOnEitherMachineAndNothingElse)
{
    TempTree tree;
    tree.File("server/keep/precious.txt", "p");
    tree.File("local/keep/precious.txt", "p");
    FtpServerProcess server(tree.path("server"));
    const std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server.port());
    for (const std::string& at : {url, tree.path("local")}) {
        const std::string disk = tree.path(at == url ? "server" : "local");
        SCOPED_TRACE(at == url ? "FTP" : "local");
        // Made, with and without the directories above.
        EXPECT_EQ(Cli(tree, "mkdir " + at + "/one/two").status, 1) << "the directory above is missing";
        EXPECT_EQ(Cli(tree, "mkdir -p " + at + "/one/two/three").status, 0);
        EXPECT_TRUE(std::filesystem::is_directory(disk + "/one/two/three"));
        EXPECT_EQ(Cli(tree, "mkdir -p " + at + "/one/two").status, 0) << "already there is no failure with -p";
        const CliRun again = Cli(tree, "mkdir " + at + "/one");
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;

        // Renamed and moved, never over an entry.
        tree.File((at == url ? "server" : "local") + std::string("/one/file.txt"), "f");
        EXPECT_EQ(Cli(tree, "mv " + at + "/one/file.txt " + at + "/one/renamed.txt").status, 0);
        EXPECT_EQ(Cli(tree, "mv " + at + "/one/renamed.txt " + at + "/one/two").status, 0);
        EXPECT_EQ(ReadFile(disk + "/one/two/renamed.txt"), "f");
        EXPECT_EQ(Cli(tree, "mv " + at + "/one/two/renamed.txt " + at + "/keep/precious.txt").status, 1);
        EXPECT_EQ(ReadFile(disk + "/keep/precious.txt"), "p") << "not replaced";

        // Deleted: a directory only with -r, a link as itself, never the root or a path through "..".
        std::filesystem::create_directory_symlink(disk + "/keep", disk + "/one/two/three/link");
        EXPECT_EQ(Cli(tree, "rm " + at + "/one").status, 1);
        if (at == url) {
            EXPECT_EQ(Cli(tree, "rm -r " + at + "/one/two/../../keep").status, 1) << "a server's \"..\" is its own";
        }
        if (at == url) {
            EXPECT_EQ(Cli(tree, "rm -r " + at + "/").status, 1) << "the root";
        }
        const CliRun removed = Cli(tree, "rm -r " + at + "/one");
        EXPECT_EQ(removed.status, 0) << removed.err;
        EXPECT_FALSE(std::filesystem::exists(disk + "/one"));
        EXPECT_EQ(ReadFile(disk + "/keep/precious.txt"), "p") << "what the link led to is untouched";
        EXPECT_EQ(Cli(tree, "rm " + at + "/one").status, 1) << "nothing of that name";
    }
    const CliRun across = Cli(tree, "mv " + url + "/keep " + tree.path("local/moved"));
    EXPECT_EQ(across.status, 1);
    EXPECT_NE(across.err.find("mv moves within one machine"), std::string::npos) << across.err;
    EXPECT_EQ(Cli(tree, "rm -x " + url + "/keep").status, 2) << "an option it does not take";
    // An empty path is no place at all, never the root.
    for (const std::string& command : {std::string("rm -r ''"), std::string("mkdir ''"), "mv " + tree.path("local/file") + " ''"}) {
        const CliRun empty = Cli(tree, command);
        EXPECT_EQ(empty.status, 1) << command;
        EXPECT_NE(empty.err.find("An empty path names no place."), std::string::npos) << empty.err;
    }
}
