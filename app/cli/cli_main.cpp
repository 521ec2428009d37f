// tidewell-cli: the program's own listing and copy code without the window, for scripts,
// checks and benchmarks. Its commands and what they take are in kCommands below, which
// `tidewell-cli help COMMAND` prints. Failures print the program's own message on standard
// error and exit with status 1; bad usage exits with 2.

#include "app/cli/CopyCommand.h"
#include "app/cli/EditCommands.h"
#include "app/cli/Login.h"
#include "core/listing/DirectoryListing.h"
#include "core/listing/SortKey.h"
#include "platform/archive/Archive.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/Paths.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/store/ValueStore.h"
#include "platform/version/VersionInfo.h"
#include "core/settings/AppSettings.h"
#include "keyring/Keyring.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Fail(const std::string& text)
{
    std::fprintf(stderr, "tidewell-cli: %s\n", text.c_str());
    return 1;
}

struct CommandHelp {
    const char* name;
    const char* summary;
    const char* usage;    ///< its lines after "usage: "
    const char* details;  ///< what it does and takes
    bool takesLocations;  ///< its help ends with what a LOCATION is
};

constexpr const char* kLocations =
    "A LOCATION is a local path or ftp://[USER[:PASSWORD]@]HOST[:PORT]/PATH (TLS when the server\n"
    "offers it), ftpes://... (TLS required), ftps://... (TLS from the first byte, port 990) or\n"
    "sftp://[USER[:PASSWORD]@]HOST[:PORT]/PATH (SSH: the agent, ~/.ssh/id_* keys without a\n"
    "passphrase, then the password; USER is yours when not named).\n"
    "A certificate the system does not trust, or a host key ~/.ssh/known_hosts does not hold, is\n"
    "refused with its SHA-256 fingerprint, unless the certificate was trusted always in the\n"
    "program or --trust names that fingerprint.\n";

constexpr CommandHelp kCommands[] = {
    {"ls", "lists a local or remote directory",
     "tidewell-cli ls [--active] [--trust SHA256] [--require-tls] LOCATION\n"
     "       tidewell-cli ls [--active] [--trust SHA256] [--require-tls] [--profiles FILE] --profile NAME [PATH]\n",
     "Lists a directory as the file list shows it, one entry a line: name, size and modification\n"
     "time, separated by tabs; directories first, their names ending in \"/\".\n"
     "\n"
     "  --profile NAME   logs in with the host profile NAME (its saved password from the keyring)\n"
     "                   and lists PATH there, the profile's root directory by default\n"
     "  --profiles FILE  reads the profiles from FILE instead of the program's profile file\n"
     "  --active         active mode; passive by default\n"
     "  --trust SHA256   takes the certificate or host key with that SHA-256 fingerprint\n"
     "  --require-tls    refuses a server that offers no TLS (a warning on standard error otherwise)\n",
     true},
    {"cp", "copies files and directory trees, between machines too",
     "tidewell-cli cp [-r] [--parallel N] [--ascii] [--active] [--trust SHA256] [--require-tls] [--overwrite RULE] SOURCE...\n"
     "                TARGET-DIRECTORY\n",
     "Copies the SOURCE files (directory trees with -r) into TARGET-DIRECTORY, each SOURCE and the\n"
     "target a LOCATION, with the program's own copy code: every file is written as NAME.tidewell-part and\n"
     "takes its name once whole. Prints last one line with the bytes, seconds and MB/s; on a\n"
     "terminal a line on standard error shows the progress. What was skipped, renamed or resumed\n"
     "is listed at the end; only failures make the exit status 1.\n"
     "\n"
     "  -r                copies directory trees\n"
     "  --parallel N      moves up to N files at once (1 to 10, 4 by default), each over a login of\n"
     "                    its own; a server that allows fewer logins gets fewer\n"
     "  --ascii           ASCII mode: line ends are those of the receiving side\n"
     "  --active          active mode; passive by default\n"
     "  --trust SHA256    takes the certificate or host key with that SHA-256 fingerprint\n"
     "  --require-tls     refuses a server that offers no TLS (a warning on standard error otherwise)\n"
     "  --overwrite RULE  decides every entry in the way: yes overwrites, no skips, newer and\n"
     "                    different overwrite when the source is newer or its size differs,\n"
     "                    resume continues a shorter target or an unfinished NAME.tidewell-part, rename\n"
     "                    copies under \"NAME (1).ext\"; without it an entry in the way is an error\n",
     true},
    {"mkdir", "makes a local or remote directory",
     "tidewell-cli mkdir [-p] [--active] [--trust SHA256] [--require-tls] LOCATION\n",
     "Makes the directory LOCATION. With -p the directories above it are made too where they are\n"
     "missing, and a directory already there is no failure.\n",
     true},
    {"rm", "deletes local or remote files, links and directory trees",
     "tidewell-cli rm [-r] [--active] [--trust SHA256] [--require-tls] LOCATION...\n",
     "Deletes each LOCATION. A link is deleted as itself, never what it leads to. A directory\n"
     "needs -r, and goes with all it holds: each directory is read afresh, links inside are deleted\n"
     "as links, and what cannot be deleted is listed with its reason (the directories above it\n"
     "stay). The root of a machine is not deleted. The exit status is 1 when anything is left.\n",
     true},
    {"mv", "renames or moves within one machine",
     "tidewell-cli mv [--active] [--trust SHA256] [--require-tls] FROM TO\n",
     "Renames FROM to TO on the same machine (the same server and user), or moves it into TO when\n"
     "TO is a directory there. An entry already at the new name is never replaced.\n",
     true},
    {"ensure-profile", "adds a host profile or brings it up to date",
     "tidewell-cli ensure-profile [--profiles FILE] NAME ftp://USER:PASSWORD@HOST:PORT/DIRECTORY\n",
     "Adds the host profile NAME to the profile file (FILE, else the program's own), or brings it\n"
     "up to date, and leaves every other profile as it is. The profile saves its password: in the\n"
     "desktop keyring where one answers, else in the profile file (and a line on standard error says so).\n",
     false},
    {"help", "tells what a command does and takes", "tidewell-cli help [COMMAND]\n",
     "Tells what COMMAND does and takes; without one, lists the commands.\n", false},
};

const CommandHelp* CommandNamed(const std::string& name)
{
    for (const CommandHelp& command : kCommands) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

std::string Overview()
{
    std::string text = "usage: tidewell-cli COMMAND [ARGUMENT...]\n"
                       "The program's own listing and copy code without its window, for scripts and checks.\n"
                       "\nCommands:\n";
    for (const CommandHelp& command : kCommands) {
        text += "  " + std::string(command.name) + std::string(16 - std::strlen(command.name), ' ') + command.summary + "\n";
    }
    return text + "\nOptions:\n"
                  "  --help          shows this help and exits\n"
                  "  --version       shows the version and exits\n"
                  "\n" +
           kLocations +
           "\n`tidewell-cli help COMMAND` tells more. The exit status is 0 when all was done, 1 when\n"
           "something failed (the reason on standard error), 2 for bad usage.\n";
}

// Bad usage: the usage of the command (or all of them) on standard error.
int Usage(const char* name = nullptr)
{
    const CommandHelp* command = name != nullptr ? CommandNamed(name) : nullptr;
    if (command != nullptr)
        std::fprintf(stderr, "usage: %sTry `tidewell-cli help %s` for more.\n", command->usage, command->name);
    else
        std::fputs(Overview().c_str(), stderr);
    return 2;
}

int Help(const std::vector<std::string>& args)
{
    if (args.empty()) {
        std::fputs(Overview().c_str(), stdout);
        return 0;
    }
    if (args.size() != 1)
        return Usage("help");
    const CommandHelp* command = CommandNamed(args[0]);
    if (command == nullptr) {
        std::string names;
        for (const CommandHelp& known : kCommands)
            names += std::string(names.empty() ? "" : &known == std::end(kCommands) - 1 ? " and " : ", ") + known.name;
        std::fprintf(stderr, "tidewell-cli: there is no command \"%s\"; the commands are %s.\n", args[0].c_str(), names.c_str());
        return 2;
    }
    std::printf("usage: %s\n%s", command->usage, command->details);
    if (command->takesLocations)
        std::printf("\n%s", kLocations);
    return 0;
}

bool ByName(const std::string& a, const std::string& b)
{
    const int byLetters = CompareNoCase(a, b);
    return byLetters != 0 ? byLetters < 0 : a < b;
}

std::string DefaultProfileFile() { return ProfileFilePath(ExecutableDirectory(), ValueStore::UserDirectory()); }

// The server of the profile name in file, at path (its root directory when empty); the
// saved password comes from the keyring where the file holds none.
// Runs work with the desktop's keyring, which answers through Qt's event loop and so needs an
// application object while it is asked.
template <typename Work>
auto WithKeyring(Work work)
{
    int argc = 1;
    char name0[] = "tidewell-cli";
    char* argv[] = {name0, nullptr};
    const QCoreApplication application(argc, argv);
    Keyring keyring(15);
    return work(keyring);
}

std::optional<Location> ProfileLocation(const std::string& file, const std::string& name, const std::string& path,
                                        std::string& error)
{
    ProfileStore profiles;
    if (!ReadProfileFile(file, profiles)) {
        error = "The profile file " + file + " is damaged.";
        return std::nullopt;
    }
    const PROFILE* profile = profiles.Lookup(name);
    if (profile == nullptr) {
        error = "There is no profile \"" + name + "\" in " + file + ".";
        return std::nullopt;
    }
    Location location;
    location.remote = true;
    location.host = profile->host;
    location.port = profile->useDefaultPort != 0 ? 0 : profile->port;
    location.user = profile->user;
    location.password = profile->password;
    location.security = profile->security();
    location.protocol = profile->protocol();
    location.path = !path.empty() ? path : (profile->rootDir.empty() ? "/" : profile->rootDir);
    // SFTP logs in by key or agent without one; a password the keyring keeps is still used.
    const bool sftp = location.protocol == RemoteProtocol::Sftp;
    if (location.password.empty() && profile->anonymous == 0) {
        const std::optional<std::string> saved =
            profile->savePassword != 0 ? WithKeyring([&](Keyring& keyring) { return keyring.Load(name); }) : std::nullopt;
        if (!saved && !sftp) {
            error = "The profile \"" + name + "\" has no saved password" +
                    (profile->savePassword != 0 ? " in the keyring." : "; give the location with its password instead.");
            return std::nullopt;
        }
        location.password = saved.value_or(std::string());
    }
    return location;
}

int List(const std::vector<std::string>& args)
{
    bool passive = true;
    std::string trust;
    bool requireTls = false;
    std::string profile;
    std::string file = DefaultProfileFile();
    std::string where;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--active")
            passive = false;
        else if (args[i] == "--trust" && i + 1 < args.size())
            trust = args[++i];
        else if (args[i] == "--require-tls")
            requireTls = true;
        else if (args[i] == "--profile" && i + 1 < args.size())
            profile = args[++i];
        else if (args[i] == "--profiles" && i + 1 < args.size())
            file = args[++i];
        else if (where.empty())
            where = args[i];
        else
            return Usage("ls");
    }
    if (where.empty() && profile.empty())
        return Usage("ls");
    std::string error;
    const std::optional<Location> location =
        profile.empty() ? ParseLocation(where, error) : ProfileLocation(file, profile, where, error);
    if (!location)
        return Fail(error);
    if (where.empty())
        where = location->path;

    std::unique_ptr<RemoteConnection> connection;
    const std::string& path = location->path;
    if (location->remote) {
        try {
            connection = ConnectTo(*location, passive, trust, requireTls);
        } catch (const RemoteError& e) {
            return Fail(e.what());
        }
    }
    DirectoryListing listing;
    if (const Result read = ReadDirectory(connection.get(), path, listing); !read)
        return Fail(read.reason());

    std::sort(listing.directories.begin(), listing.directories.end(),
              [](const FoundFile& a, const FoundFile& b) { return ByName(a.name, b.name); });
    std::sort(listing.files.begin(), listing.files.end(), [](const FileEntry& a, const FileEntry& b) { return ByName(a.name, b.name); });
    for (const FoundFile& d : listing.directories)
        std::printf("%s/\t%s\t%s\n", d.name.c_str(), FormatSize(d.length).c_str(), FormatModified(d.lastWriteTime, d.precision).c_str());
    for (const FileEntry& f : listing.files)
        std::printf("%s\t%s\t%s\n", f.name.c_str(), FormatSize(f.size).c_str(), FormatModified(f).c_str());
    // What the listing held but could not be shown is said, and the listing is no success.
    for (const std::string& name : listing.refused)
        std::fprintf(stderr, "tidewell-cli: the server lists a name that would lead out of the directory: \"%s\"\n", name.c_str());
    if (!listing.unreadable.empty()) {
        std::fprintf(stderr, "tidewell-cli: %s.\n", UnreadableText(listing, path).c_str());
        for (std::string line : listing.unreadable) {
            for (char& c : line)  // a server's bytes do not drive the terminal
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    c = '?';
            std::fprintf(stderr, "  %s\n", line.c_str());
        }
    }
    return listing.refused.empty() && listing.unreadable.empty() ? 0 : 1;
}

int EnsureProfile(std::vector<std::string> args)
{
    std::string file = DefaultProfileFile();
    if (args.size() == 4 && args[0] == "--profiles") {
        file = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2)
        return Usage("ensure-profile");
    std::string error;
    const std::optional<Location> location = ParseLocation(args[1], error);
    if (!location || !location->remote)
        return location ? Usage("ensure-profile") : Fail(error);

    // Another copy of the program may be saving the same file this moment.
    const FileLock lock(file);
    ProfileStore profiles;
    if (!ReadProfileFile(file, profiles)) {
        // Writing now would lose what could not be read.
        return Fail("The profile file " + file + " is damaged; it was left as it is.");
    }
    PROFILE profile;
    profile.name = args[0];
    profile.host = location->host;
    profile.user = location->user;
    profile.password = location->password;
    profile.savePassword = 1;
    profile.port = location->port != 0 ? location->port : (location->protocol == RemoteProtocol::Sftp ? 22 : 21);
    profile.useDefaultPort = location->port == 0 ? 1 : 0;
    profile.passive = 1;
    profile.setSecurity(location->security);
    profile.setProtocol(location->protocol);
    profile.rootDir = location->path == "/" ? "" : location->path;
    // The password goes to the keyring, as the window saves it; the file keeps it only where
    // no keyring takes it, and then the user hears so.
    if (!profile.password.empty() && location->namesPassword && location->user != "anonymous") {
        if (WithKeyring([&](Keyring& keyring) { return keyring.Store(profile.name, profile.password); }))
            profile.password.clear();
        else
            std::fprintf(stderr, "tidewell-cli: no desktop keyring took the password: it is kept in %s, readable only by you.\n",
                         file.c_str());
    }
    if (const PROFILE* existing = profiles.Lookup(profile.name); existing != nullptr && ProfileBytes(*existing) == ProfileBytes(profile))
        return 0;
    profiles.SetAt(profile.name, std::make_unique<PROFILE>(profile));
    ArchiveWriter archive;
    profiles.Write(archive);
    if (const int failed = WriteFileAtomically(file, archive.bytes(), 0600))
        return Fail("The host profiles could not be saved to " + file + ": " + std::strerror(failed) + ".");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h")
        return Help({});
    if (command == "--version") {
        std::printf("%s\n", VersionText("tidewell-cli").c_str());
        return 0;
    }
    if (command == "help")
        return Help(args);
    if (command == "ls")
        return List(args);
    if (command == "cp") {
        const int status = CopyCommand(args);
        return status == kBadUsage ? Usage("cp") : status;
    }
    if (command == "ensure-profile")
        return EnsureProfile(args);
    for (const auto& [name, run] : {std::pair{"mkdir", &MakeDirectoryCommand}, std::pair{"rm", &RemoveCommand}, std::pair{"mv", &MoveCommand}}) {
        if (command == name) {
            const int status = run(args);
            return status == kEditBadUsage ? Usage(name) : status;
        }
    }
    return Help({command});  // no such command: says so
}
