/*
 * Loads and saves the application settings in two places: plain values go into a key of a value
 * store through a registry map, and host profiles go into a binary archive file. LoadSettings
 * first fills the members from the store, keeping a member's current value when its entry is
 * absent. It then reads the profile file and adds one sample profile only when nothing was loaded.
 * SaveSettings writes the profile file only when profilesDirty is set, and rewrites the whole key
 * only when the map reports a change and a store exists.
 */
#include "settings/AppSettings.h"

#include "platform/archive/Archive.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "platform/prompt/UserPrompt.h"
#include "platform/store/ValueStore.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

constexpr const char* kSampleName = "GNU FTP Server";
constexpr const char* kSampleHost = "ftp.gnu.org";

constexpr const char* kVersion = "Version";
constexpr const char* kProfileName1 = "Profile Name1";
constexpr const char* kProfileName2 = "Profile Name2";
constexpr const char* kEmail = "Email";
constexpr const char* kSortedBy = "Sorted By";
constexpr const char* kConnectionType = "Connection Type";
constexpr const char* kTransferType = "Transfer Type";
constexpr std::uint32_t kSettingsVersion = 3;

// A missing or empty value leaves member unchanged. strnlen stops at the first NUL inside the
// value, so the terminator that SaveText stores is dropped: "abc\0" of size 4 gives "abc". Data
// with no NUL is taken up to its size.
void LoadText(const CRegistryMap& registry, const char* name, std::string& member)
{
    const CRegistryValue* value = registry.Lookup(name);
    if (value == nullptr || value->GetSize() == 0)
        return;
    const char* data = reinterpret_cast<const char*>(value->GetData());
    member.assign(data, strnlen(data, value->GetSize()));
}

// Decodes the first four bytes little-endian, so bytes 2A 00 00 00 give 42. A value shorter than
// four bytes leaves member unchanged, and bytes past the fourth are ignored.
void LoadNumber(const CRegistryMap& registry, const char* name, int& member)
{
    const CRegistryValue* value = registry.Lookup(name);
    if (value == nullptr || value->GetSize() < 4)
        return;
    const std::uint8_t* d = value->GetData();
    member = static_cast<int>(static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
                              (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24));
}

// The size counts the terminating NUL, which is what LoadText's strnlen finds.
void SaveText(CRegistryMap& registry, const char* name, const std::string& text)
{
    auto holder = std::make_unique<CRegistryString>(text.c_str(), RegString, static_cast<std::uint32_t>(text.size() + 1));
    registry.SetAt(name, std::make_unique<CRegistryValue>(name, std::move(holder)));
}

void SaveNumber(CRegistryMap& registry, const char* name, std::uint32_t number)
{
    registry.SetAt(name, std::make_unique<CRegistryValue>(name, std::make_unique<CRegistryDword>(&number, RegDword)));
}

// The one profile offered when the file yields none: an anonymous login with the default address
// as password, on the default port 21, in active mode.
std::unique_ptr<PROFILE> SampleProfile()
{
    auto sample = std::make_unique<PROFILE>();
    sample->name = kSampleName;
    sample->host = kSampleHost;
    sample->user = "anonymous";
    sample->password = kDefaultEmail;
    sample->savePassword = 1;
    sample->anonymous = 1;
    sample->port = 21;
    sample->useDefaultPort = 1;
    sample->passive = 0;
    return sample;
}

} // namespace

// Prefers the executable's directory when it is writable, else the user's. The file name is
// appended by plain concatenation, so one of the two parts must supply the separator.
std::string ProfileFilePath(const std::string& executableDirectory, const std::string& userDirectory)
{
    return (IsWritableDirectory(executableDirectory) ? executableDirectory : userDirectory) + kProfileFileName;
}

SettingsLocation SettingsLocation::ForUser()
{
    return {ValueStore::DefaultFile(), ProfileFilePath(ExecutableDirectory(), ValueStore::UserDirectory())};
}

void AppSettings::LoadSettings()
{
    // Without a store, the map is read as it already stands.
    if (store != nullptr)
        registry.LoadKey(SettingsKey(), *store);
    registry.Lookup(kVersion);  // read, not used: every version loads the same way
    LoadText(registry, kProfileName1, profileName[0]);
    LoadText(registry, kProfileName2, profileName[1]);
    LoadText(registry, kEmail, email);
    LoadNumber(registry, kSortedBy, sortedBy);
    LoadNumber(registry, kConnectionType, connectionType);
    LoadNumber(registry, kTransferType, transferType);

    std::ifstream in(profileFile, std::ios::binary);
    struct stat st {};
    // stat confirms a regular file and supplies the size that bounds the archive reader. A missing
    // or unreadable file leaves profiles as they were.
    if (in && ::stat(profileFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        try {
            ArchiveReader archive(in, static_cast<std::uint64_t>(st.st_size));
            profiles.Read(archive);
        } catch (const std::exception&) {
            // A damaged file: the complete profiles before the damage stay.
        }
    }
    // The sample is added only when nothing was read, so a partly damaged file that yielded some
    // profiles gets no sample.
    if (profiles.empty())
        profiles.SetAt(kSampleName, SampleProfile());
}

void AppSettings::SaveSettings()
{
    if (profilesDirty) {
        ArchiveWriter archive;
        profiles.Write(archive);
        // Passwords are in the file as plain text: owner-only. Written beside the old file
        // and renamed over it, so that a crash or a full disk leaves the old one whole.
        if (const int error = WriteFileAtomically(profileFile, archive.bytes(), 0600)) {
            // On failure the old file stays in place and the user is told why, from errno's text.
            MessageBox("The host profiles could not be saved to " + profileFile + ": " + std::strerror(error) +
                       ". The changes made to them in this session are lost.");
        }
    }
    if (registry.modified() && store != nullptr) {
        // Clearing the map first leaves it holding exactly these seven values, with Version
        // written as 3.
        registry.RemoveAll();
        SaveNumber(registry, kVersion, kSettingsVersion);
        SaveText(registry, kProfileName1, profileName[0]);
        SaveText(registry, kProfileName2, profileName[1]);
        SaveText(registry, kEmail, email);
        // A negative int is stored as its uint32 pattern, which LoadNumber turns back into the
        // same int, so -1 round-trips as FFFFFFFF.
        SaveNumber(registry, kSortedBy, static_cast<std::uint32_t>(sortedBy));
        SaveNumber(registry, kConnectionType, static_cast<std::uint32_t>(connectionType));
        SaveNumber(registry, kTransferType, static_cast<std::uint32_t>(transferType));
        registry.SaveKey(SettingsKey(), *store);
    }
}
