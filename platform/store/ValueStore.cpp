/*
 * Keeps per-user typed values, grouped under key paths, in one text file. ParseValueFile and
 * FormatValueFile convert between that text and a list of StoredKey, and the helpers above them
 * quote names and encode each payload by its type. ValueStore loads the file once when it is
 * built. It serves CreateKey, SetValue, QueryValue and EnumValue from its in-memory copy and
 * records each key it creates and each value name it sets. Flush takes a file lock, reads the file
 * again, lays only those recorded changes onto it and replaces the file, so values other processes
 * flushed meanwhile survive.
 */
#include "platform/store/ValueStore.h"

#include "platform/fs/Paths.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace {

// FormatValueFile starts every file with this line, and ParseValueFile skips it like any line
// starting with "#".
constexpr const char* kHeader = "# Tidewell per-user settings. Written by the program; one [key] per section.\n";

// A file larger than this is not read into memory at all, and never written.
constexpr std::uint64_t kMaxFile = 64 * kMaxStoredValue;

// A key path is written between "[" and "]" on a line of its own, so a line break or bracket
// inside it would make the file unparseable; both ParseValueFile and CreateKey reject such paths.
bool ValidKeyPath(const std::string& path)
{
    return path.find_first_of("\r\n[]") == std::string::npos;
}

// Printable ASCII stays as it is, and so do bytes above 0x7f (UTF-8 text reads naturally);
// everything else is escaped.
std::string Quote(const std::string& bytes)
{
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // The switch tests the signed char, but the range test below uses u, the unsigned byte, so
        // bytes above 0x7f pass through unchanged. For example, byte 0x1b becomes the four
        // characters \x1b.
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7f) {
                out += "\\x";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at line[at] == '"'; at ends after the closing quote.
bool Unquote(const std::string& line, std::size_t& at, std::string& out)
{
    if (at >= line.size() || line[at] != '"')
        return false;
    out.clear();
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end of the line has nothing to escape, so the text is rejected.
        if (++at >= line.size())
            return false;
        switch (line[at]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '0': out += '\0'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Both hex digits must be present with room after them for the closing quote: in
            // "\x41" at is 2 and 4 < 6, and the escape gives 'A'.
            if (at + 2 >= line.size())
                return false;
            const int high = HexDigit(line[at + 1]);
            const int low = HexDigit(line[at + 2]);
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            at += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Any type other than the three known ones is written as its decimal number, which ParseType reads
// back, so values of unknown types round-trip.
std::string TypeWord(std::uint32_t type)
{
    switch (type) {
    case RegString: return "string";
    case RegBinary: return "binary";
    case RegDword: return "dword";
    default: return std::to_string(type);
    }
}

// Accepts the three type words, or a decimal number of at most 10 digits that is no greater than
// 0xffffffff. The 10-digit cap keeps strtoull from overflowing, and the range test then refuses
// "4294967296".
bool ParseType(const std::string& word, std::uint32_t& type)
{
    if (word == "string")
        type = RegString;
    else if (word == "binary")
        type = RegBinary;
    else if (word == "dword")
        type = RegDword;
    else if (!word.empty() && word.size() <= 10 && word.find_first_not_of("0123456789") == std::string::npos &&
             std::strtoull(word.c_str(), nullptr, 10) <= 0xffffffffu)
        type = static_cast<std::uint32_t>(std::strtoull(word.c_str(), nullptr, 10));
    else
        return false;
    return true;
}

std::string Payload(const StoredValue& value)
{
    // Dword data is little-endian: the loop starts from the highest-addressed byte, so bytes 01 00
    // 00 00 give 1 and "dword:1". Dword data of any other length falls through to the quoted form,
    // like strings and unknown types.
    if (value.type == RegDword && value.data.size() == 4) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
        return std::to_string(n);
    }
    if (value.type != RegBinary)
        return Quote(value.data);
    // Binary is bare lowercase hex, two digits per byte: bytes 00 00 00 ff give 000000ff, and
    // empty data gives an empty payload.
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const char c : value.data) {
        out += hex[static_cast<unsigned char>(c) >> 4];
        out += hex[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

bool ParsePayload(const std::string& text, std::uint32_t type, std::string& data)
{
    data.clear();
    // A leading quote means quoted bytes whatever the type, which is how Payload writes strings
    // and dword data that is not 4 bytes long; the closing quote must end the text.
    if (!text.empty() && text.front() == '"') {
        std::size_t at = 0;
        return Unquote(text, at, data) && at == text.size();
    }
    // A number is written in decimal only when it has its 4 bytes; anything else is quoted.
    if (type == RegDword) {
        if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
        if (n > 0xffffffffu)
            return false;
        // Stored least significant byte first, the inverse of Payload.
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((n >> (8 * i)) & 0xff);
        return true;
    }
    // Every other type is hex, and an odd count of digits cannot form whole bytes; empty text
    // gives empty data.
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        data += static_cast<char>(high * 16 + low);
    }
    return true;
}

// Expects a quoted name, optional spaces, "=", optional spaces, the type, ":" and the payload. A
// type holds no colon, so the first colon ends it and the payload may itself contain colons.
bool ParseValueLine(const std::string& line, StoredValue& value)
{
    std::size_t at = 0;
    if (!Unquote(line, at, value.name))
        return false;
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size() || line[at] != '=')
        return false;
    ++at;
    while (at < line.size() && line[at] == ' ')
        ++at;
    const std::size_t colon = line.find(':', at);
    if (colon == std::string::npos || !ParseType(line.substr(at, colon - at), value.type))
        return false;
    return ParsePayload(line.substr(colon + 1), value.type, value.data);
}

} // namespace

// Works line by line, accepting LF or CRLF endings and skipping blank and "#" lines. A "[path]"
// line opens a new key, and every other line must be a value of the last opened key. On false,
// keys may hold a partial result, which Read clears.
bool ParseValueFile(const std::string& text, std::vector<StoredKey>& keys)
{
    keys.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // A lone "[" ends with "[" rather than "]", so it fails here as well.
            if (line.back() != ']' || line.size() < 2)
                return false;
            keys.push_back({line.substr(1, line.size() - 2), {}});
            if (!ValidKeyPath(keys.back().path))
                return false;
            continue;
        }
        StoredValue value;
        // A value line before any section header has no key to belong to. The size test makes
        // SetValue's limit hold for the file as well.
        if (keys.empty() || !ParseValueLine(line, value) || value.data.size() > kMaxStoredValue)
            return false;
        keys.back().values.push_back(std::move(value));
    }
    return true;
}

// Puts a blank line before each key and keeps its values in stored order, producing text that
// ParseValueFile reads back to the same keys.
std::string FormatValueFile(const std::vector<StoredKey>& keys)
{
    std::string text = kHeader;
    for (const StoredKey& key : keys) {
        text += "\n[" + key.path + "]\n";
        for (const StoredValue& value : key.values)
            text += Quote(value.name) + " = " + TypeWord(value.type) + ":" + Payload(value) + "\n";
    }
    return text;
}

ValueStore::ValueStore(std::string file) : m_file(std::move(file)) { Load(); }

std::string ValueStore::UserDirectory()
{
    return UserBaseDirectory("XDG_CONFIG_HOME", ".config") + "/tidewell/";
}

std::string ValueStore::DefaultFile() { return UserDirectory() + "values.txt"; }

// A missing file is an empty store, not an error. A regular file's size is checked before reading,
// so an oversized file is never loaded.
int ValueStore::Read(std::vector<StoredKey>& keys, std::string& text)
{
    keys.clear();
    text.clear();
    struct stat st {};
    int error = ::stat(m_file.c_str(), &st) != 0 ? errno : 0;
    if (error == ENOENT)
        return 0;
    if (error == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxFile)
        error = EFBIG;
    if (error == 0)
        error = ReadWholeFile(m_file, text);
    // ENOENT from the read covers the file vanishing between stat and ReadWholeFile.
    if (error == ENOENT || (error == 0 && ParseValueFile(text, keys)))
        return 0;
    keys.clear();
    text.clear();
    // Keep what we could not read for the user to look at; never write over it.
    const std::string aside = m_file + ".unreadable-" + std::to_string(std::time(nullptr));
    if (std::rename(m_file.c_str(), aside.c_str()) != 0) {
        // When the file cannot be moved, the store stays read-only from then on, so Flush never
        // replaces it.
        m_readOnly = true;
        return errno;
    }
    // After the move, the caller gets 0 and an empty store, and movedAside tells where the old
    // file went.
    m_movedAside = aside;
    return 0;
}

void ValueStore::Load()
{
    std::string text;
    Read(m_keys, text);
}

StoredKey* ValueStore::Find(const std::string& path)
{
    for (StoredKey& key : m_keys) {
        if (key.path == path)
            return &key;
    }
    return nullptr;
}

const StoredKey* ValueStore::Find(const std::string& path) const
{
    return const_cast<ValueStore*>(this)->Find(path);
}

int ValueStore::CreateKey(const std::string& path)
{
    if (!ValidKeyPath(path))
        return RegInvalidParameter;
    if (Find(path) == nullptr) {
        m_keys.push_back({path, {}});
        // Recorded only when the key is new here, so Flush adds it to the file even if it never
        // gets a value.
        m_createdKeys.push_back(path);
    }
    return RegOk;
}

int ValueStore::EnumValue(const std::string& path, std::uint32_t index, std::uint32_t nameCapacity,
                          std::uint32_t dataCapacity, StoredValue& value) const
{
    const StoredKey* key = Find(path);
    if (key == nullptr || index >= key->values.size())
        return RegNoMoreItems;
    const StoredValue& found = key->values[index];
    // The name capacity counts a terminator and the data capacity does not: with nameCapacity 5, a
    // four-character name fits and a five-character name gets RegMoreData.
    if (found.name.size() >= nameCapacity || found.data.size() > dataCapacity)
        return RegMoreData;
    value = found;
    return RegOk;
}

bool ValueStore::QueryValue(const std::string& path, const std::string& name, StoredValue& value) const
{
    const StoredKey* key = Find(path);
    if (key == nullptr)
        return false;
    for (const StoredValue& found : key->values) {
        if (found.name == name) {
            value = found;
            return true;
        }
    }
    return false;
}

int ValueStore::SetValue(const std::string& path, const StoredValue& value)
{
    if (value.data.size() > kMaxStoredValue)
        return RegInvalidParameter;  // it would be refused when read back
    if (const int error = CreateKey(path))
        return error;
    StoredKey* key = Find(path);
    // Recorded on every call, even for the same name again; Flush reads back the current value, so
    // repeats all write the last one.
    m_setValues.emplace_back(path, value.name);
    for (StoredValue& existing : key->values) {
        if (existing.name == value.name) {
            existing = value;
            return RegOk;
        }
    }
    key->values.push_back(value);
    return RegOk;
}

int ValueStore::Flush()
{
    // With nothing pending, no lock is taken and the file is not touched.
    if (m_createdKeys.empty() && m_setValues.empty())
        return RegOk;
    if (m_readOnly)
        return EACCES;
    // The lock is held until Flush returns, covering both the re-read and the write.
    const FileLock lock(m_file);
    std::vector<StoredKey> merged;
    std::string before;
    // Re-reads the file as it is now; a damaged file is moved aside here and merged starts empty.
    if (const int error = Read(merged, before))
        return error;
    // The returned reference is valid only until the next append, so each caller uses it before
    // calling keyIn again.
    const auto keyIn = [&merged](const std::string& path) -> StoredKey& {
        for (StoredKey& key : merged) {
            if (key.path == path)
                return key;
        }
        merged.push_back({path, {}});
        return merged.back();
    };
    for (const std::string& path : m_createdKeys)
        keyIn(path);
    for (const auto& [path, name] : m_setValues) {
        StoredValue mine;
        // Takes the value as it stands in this store now, so it carries the last SetValue for that
        // name.
        if (!QueryValue(path, name, mine))
            continue;
        StoredKey& key = keyIn(path);
        bool replaced = false;
        // Every entry with that name in the file is overwritten; a name not found is appended at
        // the end of the key.
        for (StoredValue& existing : key.values) {
            if (existing.name == name) {
                existing = mine;
                replaced = true;
            }
        }
        if (!replaced)
            key.values.push_back(mine);
    }
    const std::string after = FormatValueFile(merged);
    if (after.size() > kMaxFile)
        return EFBIG;
    // When the merge reproduces the file text exactly, the write is skipped.
    if (after != before) {
        if (const int error = WriteFileAtomically(m_file, after, 0600))
            return error;
    }
    // The local copy becomes the merged one, including values other processes wrote. The pending
    // lists are cleared only here, so after any failure they remain for a later Flush.
    m_keys = std::move(merged);
    m_createdKeys.clear();
    m_setValues.clear();
    return RegOk;
}
