#pragma once
// The per-user store of named, typed values grouped under key paths, in place of a registry.
// It lives in one human-readable file, owner-only, replaced atomically on every write:
//
//   [Software\Orvane Inc\Tidewell\Setting\]
//   "Sorted By" = dword:1
//   "Email" = string:"ann@example.com\0"
//   "CtrlBar" = binary:000000ff
//
// A file that cannot be read or understood (a value over 1 MiB included) is renamed aside
// (".unreadable-<time>") and the store starts empty; if it cannot be moved, nothing is ever
// written over it. Several copies of the program share the file: each writes only what it
// changed, merged onto the file as it is at that moment.

#include <cstdint>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum RegistryType : std::uint32_t { RegString = 1, RegBinary = 3, RegDword = 4 };

/// Result codes, as a registry gives them.
enum RegistryResult : int { RegOk = 0, RegMoreData = 234, RegNoMoreItems = 259, RegInvalidParameter = 87 };

struct StoredValue {
    std::string name;
    std::uint32_t type = 0;
    std::string data;  ///< the value's bytes, exactly
};

struct StoredKey {
    std::string path;
    std::vector<StoredValue> values;  ///< in the order they were first set
};

/// The largest value the store takes, in bytes.
inline constexpr std::size_t kMaxStoredValue = 1u << 20;

/// The file's text form. ParseValueFile returns false for anything it does not understand,
/// and for a value larger than kMaxStoredValue.
bool ParseValueFile(const std::string& text, std::vector<StoredKey>& keys);
std::string FormatValueFile(const std::vector<StoredKey>& keys);

class ValueStore {
public:
    /// Reads file (if it exists) right away.
    explicit ValueStore(std::string file);

    /// "${XDG_CONFIG_HOME:-$HOME/.config}/tidewell/values.txt"
    static std::string DefaultFile();
    /// The per-user directory the default file lives in, ending with "/".
    static std::string UserDirectory();

    const std::string& file() const { return m_file; }
    /// Where an unreadable file was moved to, if it was.
    const std::string& movedAside() const { return m_movedAside; }

    /// Opens the key at path, creating it when it does not exist. RegOk, or
    /// RegInvalidParameter for a path with a line break, "[" or "]".
    int CreateKey(const std::string& path);

    /// The value at index of the key at path, refused with RegMoreData when its name is
    /// longer than nameCapacity - 1 or its data longer than dataCapacity (the values before
    /// it stay readable); RegNoMoreItems past the last value or for a missing key.
    int EnumValue(const std::string& path, std::uint32_t index, std::uint32_t nameCapacity,
                  std::uint32_t dataCapacity, StoredValue& value) const;

    /// The value named name of the key at path, whatever its size; false when there is none.
    bool QueryValue(const std::string& path, const std::string& name, StoredValue& value) const;

    /// Sets (adds or replaces) a value of the key at path, creating the key; a value larger
    /// than kMaxStoredValue is refused with RegInvalidParameter.
    int SetValue(const std::string& path, const StoredValue& value);

    /// Writes what was set or created here since the last Flush, under a lock, onto the file
    /// as it is on disk now (values other copies of the program wrote meanwhile stay, and are
    /// read in); the file is not written when that changes nothing. RegOk or errno.
    int Flush();

private:
    /// Reads the file into keys: 0, or the errno that stops it (after moving a damaged file
    /// aside; EACCES when it could not be moved).
    int Read(std::vector<StoredKey>& keys, std::string& text);
    void Load();
    StoredKey* Find(const std::string& path);
    const StoredKey* Find(const std::string& path) const;

    std::string m_file;
    std::string m_movedAside;
    std::vector<StoredKey> m_keys;
    std::vector<std::string> m_createdKeys;                         // since the last Flush
    std::vector<std::pair<std::string, std::string>> m_setValues;  // key path and value name
    bool m_readOnly = false;  // an unreadable file that could not be moved aside
};
