#pragma once
// The application-wide settings held by the application object for the whole run: the options
// the user chooses, the profile last used per region and the host profiles. Loaded at start-up
// from the per-user value store and the profile file; written back when a change is committed,
// only what this process changed, merged onto what other copies of the program wrote meanwhile.

#include "platform/fs/Failure.h"
#include "platform/store/CRegistryMap.h"
#include "platform/store/ValueStore.h"
#include "core/listing/SortKey.h"
#include "platform/version/VersionInfo.h"
#include "core/settings/PasswordVault.h"
#include "core/settings/ProfileStore.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum ConnectionType : int { LocalRemote = 0, RemoteRemote = 1 };
enum TransferMethod : int { TransferBinary = 0, TransferAscii = 1 };

/// The address offered as the anonymous password when the user has set none.
inline constexpr const char* kDefaultEmail = "guest@example.com";

/// The profile file's name.
inline constexpr const char* kProfileFileName = "profile.orv";

/// Where the profile file lives: beside the executable when the user may write there and it is
/// not a directory of programs all users share (an installed program's), otherwise in the
/// per-user directory of the value store.
std::string ProfileFilePath(const std::string& executableDirectory, const std::string& userDirectory);

/// The two files the settings live in.
struct SettingsLocation {
    std::string valueStoreFile;
    std::string profileFile;

    /// The per-user value store, and the profile file by ProfileFilePath.
    static SettingsLocation ForUser();
};

struct AppSettings {
    ProfileStore profiles;
    bool profilesDirty = false;               ///< the profiles changed since they were last saved
    std::array<std::string, 2> profileName;   ///< last profile chosen per region
    std::string email;
    std::array<std::string, 2> rootDir;       ///< per region, from its profile; not stored
    /// Per region, the profile an address given on the command line made; not stored.
    std::array<std::optional<PROFILE>, 2> addressProfile;
    SortedBy sortedBy = SortedBy::Name;
    bool sortDescending = false;              ///< the file lists' order reversed
    int connectionType = LocalRemote;
    int transferType = TransferBinary;
    bool confirmDelete = true;                ///< deleting files asks first
    bool directServerCopy = true;             ///< two FTP servers copy between themselves where they can (FXP)
    int transfersAtOnce = 4;                  ///< files a copy moves at once, each over a login of its own (1 to 10)
    bool copyInDialog = false;                ///< copies run in the foreground with the "Copying..." dialog, not in the queue
    RegistryKeyPath keyPath;
    CRegistryMap registry;                    ///< its modified flag: write the settings at exit

    // Where LoadSettings and SaveSettings read and write; set before LoadSettings.
    ValueStore* store = nullptr;
    std::string profileFile;
    /// Where saved passwords go instead of the profile file; none: the file keeps them.
    PasswordVault* vault = nullptr;

    /// The settings key: "Software\<company>\<product>\Setting\".
    std::string SettingsKey() const { return keyPath.BuildSoftwarePath("Setting", ""); }

    /// Reads the settings values and the profiles; adds the sample profile when none was read.
    /// A damaged profile file keeps the complete profiles read before the damage, fails with
    /// the words for the user (the settings are still usable), and is moved aside as
    /// "<file>.damaged-<time>" before it is first written; an empty file holds no profiles and
    /// is no damage.
    Result LoadSettings();
    /// SaveProfiles, then SaveValues; SaveProfiles' result.
    Result SaveSettings();
    /// If profilesDirty: under a lock, reads the profile file as it is now, applies the
    /// profiles added, changed and removed here since the last save, and writes it atomically,
    /// owner-only (a failure says in words for the user which file and why). No password
    /// reaches the file unless the profile saves it and no vault takes it; a write also moves
    /// the passwords older versions left in the file.
    Result SaveProfiles();
    /// If marked modified: writes the settings values that differ from those last loaded or
    /// saved here, merged onto the value store's file. Nothing is written when none differs.
    void SaveValues();
    void MarkSettingsModified() { registry.SetModified(true); }

    /// The profile region connects with: its address profile, else the one last chosen for it
    /// (none when that is gone).
    PROFILE* RegionProfile(int region);
    const PROFILE* RegionProfile(int region) const;

    /// Where a region last was: the local machine's directory (profile empty) or the remote
    /// directory last shown with profile; empty when none is known.
    std::string LastDirectory(const std::string& profile) const;
    /// Keeps path as where the region of profile (empty: the local machine) last was; it
    /// reaches the file with the value store's next flush.
    void RememberDirectory(const std::string& profile, const std::string& path);

private:
    std::vector<StoredValue> CurrentValues() const;
    /// profile as the file keeps it: its password cleared when it is not to be saved, or
    /// handed to the vault.
    PROFILE StoredForm(const std::string& name, const PROFILE& profile) const;

    std::vector<StoredValue> m_savedValues;        ///< the values as last loaded or saved
    std::map<std::string, std::string> m_savedProfiles;  ///< name to its bytes, as last loaded or saved
    bool m_profilesDamaged = false;                      ///< the file must be moved aside before a write
};
