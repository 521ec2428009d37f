/*
 * Loads and saves the settings. LoadSettings reads values from the registry map and profiles from
 * the profile file, then snapshots both. SaveValues writes only the values that differ from that
 * snapshot, as little-endian 32-bit numbers and zero-terminated texts. SaveProfiles re-reads the
 * file under a lock, applies this process's additions, changes and removals by name, and replaces
 * the file atomically. Passwords pass through StoredForm, which may hand them to the vault.
 * LoadSettings must run first, since both saves compare against its snapshots.
 */
#include "core/settings/AppSettings.h"

#include "platform/archive/Archive.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/Installation.h"
#include "platform/fs/Paths.h"
#include "platform/store/ValueStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kSampleName = "GNU FTP Server";
constexpr const char* kSampleHost = "ftp.gnu.org";

constexpr const char* kVersion = "Version";
constexpr const char* kProfileName1 = "Profile Name1";
constexpr const char* kProfileName2 = "Profile Name2";
constexpr const char* kEmail = "Email";
constexpr const char* kConfirmDelete = "ConfirmDelete";
constexpr const char* kDirectServerCopy = "DirectServerCopy";
constexpr const char* kTransfersAtOnce = "TransfersAtOnce";
constexpr const char* kCopyInDialog = "CopyInDialog";
constexpr const char* kSortedBy = "Sorted By";
constexpr const char* kSortDescending = "Sort Descending";
constexpr const char* kConnectionType = "Connection Type";
constexpr const char* kTransferType = "Transfer Type";
constexpr std::uint32_t kSettingsVersion = 3;

// A missing or empty value leaves the member at its default. The text ends at the first zero or at
// the value's size, whichever comes first, so unterminated data is not overrun.
void LoadText(const CRegistryMap& registry, const char* name, std::string& member)
{
    const CRegistryValue* value = registry.Lookup(name);
    if (value == nullptr || value->GetSize() == 0)
        return;
    const char* data = reinterpret_cast<const char*>(value->GetData());
    member.assign(data, strnlen(data, value->GetSize()));
}

// A value shorter than 4 bytes leaves the member as it was. The first four bytes are read low byte
// first, so 03 00 00 00 gives 3; extra bytes are ignored.
template <typename Member>
void LoadNumber(const CRegistryMap& registry, const char* name, Member& member)
{
    const CRegistryValue* value = registry.Lookup(name);
    if (value == nullptr || value->GetSize() < 4)
        return;
    const std::uint8_t* d = value->GetData();
    member = static_cast<Member>(static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
                              (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24));
}

StoredValue Text(const char* name, const std::string& text)
{
    // The zero is stored with the text; LoadText and LastDirectory stop at it.
    return StoredValue{name, RegString, text + '\0'};
}

// Low byte first, as LoadNumber reads it: 3 becomes "\x03\0\0\0".
StoredValue Number(const char* name, std::uint32_t number)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((number >> (8 * i)) & 0xff);
    return StoredValue{name, RegDword, bytes};
}

std::map<std::string, std::string> ProfileBytesByName(const ProfileStore& profiles)
{
    std::map<std::string, std::string> bytes;
    // Each profile's bytes are used only to tell whether it changed since the snapshot.
    profiles.ForEach([&bytes](const std::string& name, const PROFILE& profile) { bytes[name] = ProfileBytes(profile); });
    return bytes;
}

// An anonymous login on port 21 with the default port and no passive mode.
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

std::string ProfileFilePath(const std::string& executableDirectory, const std::string& userDirectory)
{
    // Beside the executable only when that directory is writable and not shared by all users.
    const bool beside = IsWritableDirectory(executableDirectory) && !IsSharedProgramDirectory(executableDirectory);
    return (beside ? executableDirectory : userDirectory) + kProfileFileName;
}

SettingsLocation SettingsLocation::ForUser()
{
    return {ValueStore::DefaultFile(), ProfileFilePath(ExecutableDirectory(), ValueStore::UserDirectory())};
}

Result AppSettings::LoadSettings()
{
    // Without a store nothing is loaded into the registry map here.
    if (store != nullptr)
        registry.LoadKey(SettingsKey(), *store);
    registry.Lookup(kVersion);  // read, not used: every version loads the same way
    LoadText(registry, kProfileName1, profileName[0]);
    LoadText(registry, kProfileName2, profileName[1]);
    LoadText(registry, kEmail, email);
    LoadNumber(registry, kSortedBy, sortedBy);
    LoadNumber(registry, kConnectionType, connectionType);
    LoadNumber(registry, kTransferType, transferType);
    // Each flag starts from its current value, so a missing value keeps the default.
    std::uint32_t confirm = confirmDelete ? 1 : 0;
    LoadNumber(registry, kConfirmDelete, confirm);
    confirmDelete = confirm != 0;
    std::uint32_t direct = directServerCopy ? 1 : 0;
    LoadNumber(registry, kDirectServerCopy, direct);
    directServerCopy = direct != 0;
    std::uint32_t atOnce = static_cast<std::uint32_t>(transfersAtOnce);
    LoadNumber(registry, kTransfersAtOnce, atOnce);
    // An out-of-range stored count is pulled into 1 to 10: 0 becomes 1, 50 becomes 10.
    transfersAtOnce = static_cast<int>(std::clamp<std::uint32_t>(atOnce, 1, 10));
    std::uint32_t inDialog = copyInDialog ? 1 : 0;
    LoadNumber(registry, kCopyInDialog, inDialog);
    copyInDialog = inDialog != 0;
    std::uint32_t descending = sortDescending ? 1 : 0;
    LoadNumber(registry, kSortDescending, descending);
    sortDescending = descending != 0;

    // A false read marks the file damaged, which makes the next SaveProfiles move it aside before
    // writing.
    m_profilesDamaged = !ReadProfileFile(profileFile, profiles);
    Result loaded;
    if (m_profilesDamaged) {
        loaded = Failure{Failure::Kind::Refused, "The host profile file " + profileFile +
                                                     " is damaged: only the profiles before the damage could be read. The file will be kept as " +
                                                     profileFile + ".damaged-<time> when the profiles are next saved."};
    }
    // The sample below counts as added here: it reaches the file with the first save.
    m_savedProfiles = ProfileBytesByName(profiles);
    m_savedValues = CurrentValues();
    // The sample is added after the snapshot, so it counts as new and the first save writes it.
    if (profiles.empty())
        profiles.SetAt(kSampleName, SampleProfile());
    return loaded;
}

std::vector<StoredValue> AppSettings::CurrentValues() const
{
    // SaveValues relies on this order: the version at index 0, and every other value at the same
    // index on each call.
    return {Number(kVersion, kSettingsVersion),
            Text(kProfileName1, profileName[0]),
            Text(kProfileName2, profileName[1]),
            Text(kEmail, email),
            Number(kSortedBy, static_cast<std::uint32_t>(sortedBy)),
            Number(kConnectionType, static_cast<std::uint32_t>(connectionType)),
            Number(kTransferType, static_cast<std::uint32_t>(transferType)),
            Number(kConfirmDelete, confirmDelete ? 1 : 0),
            Number(kSortDescending, sortDescending ? 1 : 0),
            Number(kDirectServerCopy, directServerCopy ? 1 : 0),
            Number(kTransfersAtOnce, static_cast<std::uint32_t>(transfersAtOnce)),
            Number(kCopyInDialog, copyInDialog ? 1 : 0)};
}

Result AppSettings::SaveSettings()
{
    // Values are saved even when the profiles fail; only the profiles' result is returned.
    Result saved = SaveProfiles();
    SaveValues();
    return saved;
}

Result AppSettings::SaveProfiles()
{
    // Nothing to save, or no file, counts as success without touching the disk.
    if (!profilesDirty || profileFile.empty())
        return {};
    // The lock is held through the re-read and the write, so another copy cannot write between
    // them.
    const FileLock lock(profileFile);
    if (m_profilesDamaged) {
        // What could not be read stays for the user, under a name of its own.
        const std::string aside = profileFile + ".damaged-" + std::to_string(std::time(nullptr));
        // ENOENT or ENOTDIR means there is no file to move aside, so the save goes on. Any other
        // error stops before anything is written.
        const int error = std::rename(profileFile.c_str(), aside.c_str()) == 0 ? 0 : errno;
        if (error != 0 && error != ENOENT && error != ENOTDIR)
            return Failure::OfErrno(error, "The host profiles were not saved: the damaged file " + profileFile +
                                               " could not be moved aside (" + std::strerror(error) + ").");
        m_profilesDamaged = false;
        m_savedProfiles.clear();  // none of what was read is on disk now: all of it is written
    }
    // The file as other copies of the program left it, with this one's changes on top.
    ProfileStore merged;
    // A file that is unreadable now is flagged damaged again, so the next save moves it aside
    // first.
    if (!ReadProfileFile(profileFile, merged)) {
        m_profilesDamaged = true;
        return Failure{Failure::Kind::Refused, "The host profiles were not saved: " + profileFile + " has been damaged meanwhile."};
    }
    const std::map<std::string, std::string> now = ProfileBytesByName(profiles);
    bool changed = false;
    std::vector<std::string> removed;
    // A name in the snapshot that is gone here is removed from the file, but only if the file
    // still has it. Names another copy added and this one never saw stay.
    for (const auto& [name, bytes] : m_savedProfiles) {
        if (now.count(name) == 0 && merged.RemoveKey(name)) {
            removed.push_back(name);
            changed = true;
        }
    }
    // Only profiles added or changed here replace the file's entry. If A was edited here and B
    // added elsewhere, the file keeps B as it is and takes A from here.
    for (const auto& [name, bytes] : now) {
        const auto saved = m_savedProfiles.find(name);
        if (saved == m_savedProfiles.end() || saved->second != bytes) {
            merged.SetAt(name, std::make_unique<PROFILE>(StoredForm(name, *profiles.Lookup(name))));
            changed = true;
        }
    }
    // Cleared before the write; a failed write sets it again so a later save retries.
    profilesDirty = false;
    if (!changed)
        return {};  // an edit that changed nothing writes nothing
    // Passwords an older version wrote, or another copy of the program, leave the file now.
    merged.ForEach([this](const std::string& name, PROFILE& profile) {
        if (!profile.password.empty())
            profile = StoredForm(name, profile);
    });
    ArchiveWriter archive;
    merged.Write(archive);
    // A password no keyring took is in the file as plain text: owner-only. Written beside the old file and
    // renamed over it, so that a crash or a full disk leaves the old one whole.
    if (const int error = WriteFileAtomically(profileFile, archive.bytes(), 0600)) {
        profilesDirty = true;
        return Failure::OfErrno(error, "The host profiles could not be saved to " + profileFile + ": " + std::strerror(error) +
                                           ". The changes made to them in this session are lost.");
    }
    // The snapshot now matches what this process put on disk.
    m_savedProfiles = now;
    if (vault != nullptr) {
        // Vault entries of removed profiles are forgotten only after the write succeeded.
        for (const std::string& name : removed)
            vault->Forget(name);
    }
    return {};
}

PROFILE AppSettings::StoredForm(const std::string& name, const PROFILE& profile) const
{
    // Returns a copy. A password that is not to be saved is cleared and forgotten in the vault.
    // Otherwise it is cleared only when the vault took it; with no vault, or a refusal, it stays
    // in the file, hence mode 0600.
    PROFILE stored = profile;
    // An anonymous login's password is the user's e-mail address, offered in the open anyway.
    if (profile.anonymous != 0)
        return stored;
    if (profile.savePassword == 0) {
        stored.password.clear();
        if (vault != nullptr)
            vault->Forget(name);
    } else if (!profile.password.empty() && vault != nullptr && vault->Store(name, profile.password)) {
        stored.password.clear();
    }
    return stored;
}

void AppSettings::SaveValues()
{
    if (!registry.modified() || store == nullptr)
        return;
    const std::vector<StoredValue> now = CurrentValues();
    bool changed = false;
    // Index 0, the version, is skipped here and written after the loop only when some other value
    // changed.
    for (std::size_t i = 1; i < now.size(); ++i) {
        const StoredValue& value = now[i];
        // Compared index by index with the snapshot; an empty snapshot makes every value differ.
        if (i < m_savedValues.size() && m_savedValues[i].data == value.data && m_savedValues[i].type == value.type)
            continue;
        store->SetValue(SettingsKey(), value);
        changed = true;
    }
    // The version goes with every change: it tells how the values beside it are to be read.
    if (changed)
        store->SetValue(SettingsKey(), now[0]);
    // A failed flush returns before the snapshot and the modified flag change, so the next save
    // writes these values again.
    if (changed && store->Flush() != RegOk)
        return;  // kept as changed: tried again with the next save
    m_savedValues = now;
    registry.SetModified(false);
}

namespace {

// The local machine's place has a key of its own: a profile may have any name.
constexpr const char* kPlaces = "Places";

// The local machine gets the "Local Machine" key with value "Directory". Remote profiles share the
// "Profiles" key, each under its own name, so no profile name can clash with the local entry.
std::string PlaceKey(const RegistryKeyPath& keyPath, const std::string& profile)
{
    return keyPath.BuildSoftwarePath(kPlaces, profile.empty() ? "Local Machine" : "Profiles");
}

std::string PlaceName(const std::string& profile) { return profile.empty() ? "Directory" : profile; }

} // namespace

PROFILE* AppSettings::RegionProfile(int region)
{
    const auto at = static_cast<std::size_t>(region);
    // An address profile wins; otherwise the lookup by the last chosen name may return null.
    return addressProfile[at] ? &*addressProfile[at] : profiles.Lookup(profileName[at]);
}

// The const overload shares the one lookup through const_cast.
const PROFILE* AppSettings::RegionProfile(int region) const { return const_cast<AppSettings*>(this)->RegionProfile(region); }

std::string AppSettings::LastDirectory(const std::string& profile) const
{
    StoredValue value;
    // No store, no value or a value that is not a string all give empty.
    if (store == nullptr || !store->QueryValue(PlaceKey(keyPath, profile), PlaceName(profile), value) || value.type != RegString)
        return {};
    // c_str ends the text at the zero that Text stored.
    return std::string(value.data.c_str());  // up to its terminating NUL
}

void AppSettings::RememberDirectory(const std::string& profile, const std::string& path)
{
    // Skipped without a store, for an empty path, for a path containing a zero (reading it back
    // would cut it), or when the path is unchanged, to avoid a needless write.
    if (store == nullptr || path.empty() || path.find('\0') != std::string::npos || LastDirectory(profile) == path)
        return;
    store->SetValue(PlaceKey(keyPath, profile), Text(PlaceName(profile).c_str(), path));
}
