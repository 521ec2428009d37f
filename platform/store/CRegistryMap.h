#pragma once
// Typed registry values in memory, and the map that reads all values of one key of the
// per-user store and writes them back.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ValueStore;

/// The content of one value: its registry type and its bytes. Made through one of the three
/// holders below.
class CRegistryData {
public:
    virtual ~CRegistryData() = default;
    virtual void SetType(std::uint32_t type) { m_type = type; }
    virtual std::uint32_t GetType() const { return m_type; }
    virtual std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_data.size()); }
    virtual const std::uint8_t* GetData() const { return m_data.data(); }

protected:
    CRegistryData(std::uint32_t type, const std::uint8_t* data, std::size_t size) : m_type(type), m_data(data, data + size) {}

private:
    std::uint32_t m_type;
    std::vector<std::uint8_t> m_data;
};

/// A 32-bit number (type 4), copied from the 4 bytes it points at.
class CRegistryDword final : public CRegistryData {
public:
    CRegistryDword(const std::uint32_t* number, std::uint32_t type);
};

/// Bytes as read from the store: strings (type 1) and binary values (type 3).
class CRegistryBytes final : public CRegistryData {
public:
    CRegistryBytes(const std::uint8_t* bytes, std::uint32_t type, std::uint32_t length)
        : CRegistryData(type, bytes, length) {}
};

/// Characters to be written as a string value; length counts the terminating zero.
class CRegistryString final : public CRegistryData {
public:
    CRegistryString(const char* text, std::uint32_t type, std::uint32_t length)
        : CRegistryData(type, reinterpret_cast<const std::uint8_t*>(text), length) {}
};

/// One named value; owns its holder, which may be empty.
class CRegistryValue {
public:
    CRegistryValue() = default;
    CRegistryValue(std::string name, std::unique_ptr<CRegistryData> holder)
        : m_holder(std::move(holder)), m_name(std::move(name)) {}

    const std::uint8_t* GetData() const { return m_holder ? m_holder->GetData() : nullptr; }
    std::uint32_t GetType() const { return m_holder ? m_holder->GetType() : 0; }
    std::uint32_t GetSize() const { return m_holder ? m_holder->GetSize() : 0; }
    const std::string& name() const { return m_name; }

private:
    std::unique_ptr<CRegistryData> m_holder;
    std::string m_name;
};

class CRegistryMap {
public:
    /// Longest name (with its terminator) and data that a key's enumeration accepts.
    static constexpr std::uint32_t kNameCapacity = 261;
    static constexpr std::uint32_t kDataCapacity = 261;

    /// Empties the map, opens (creating) the key at path and reads its values in order. A
    /// value too large for the limits ends the reading with its error code; the values read
    /// before it stay. Values of types other than 1, 3 and 4 are skipped. 0 on success.
    int LoadKey(const std::string& path, ValueStore& root);

    /// Writes every entry as a value of the key at path (creating it); values of the key
    /// that the map lacks stay. The store's file is written once, at the end. 0 on success.
    int SaveKey(const std::string& path, ValueStore& root) const;

    /// Adds a value built from raw bytes unless the name is taken (then returns false and
    /// keeps the first). Type 4 takes the first 4 bytes (missing ones as zero); types 1 and 3
    /// keep all bytes; other types are not stored.
    bool AddValue(const std::string& name, const std::uint8_t* data, std::uint32_t size, std::uint32_t type);

    CRegistryValue* Lookup(const std::string& name) const;
    /// Inserts or replaces the entry under name.
    void SetAt(const std::string& name, std::unique_ptr<CRegistryValue> value);
    void RemoveAll() { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }

    void SetModified(bool modified) { m_modified = modified; }
    bool modified() const { return m_modified; }

private:
    std::vector<std::pair<std::string, std::unique_ptr<CRegistryValue>>> m_entries;  // in insertion order
    bool m_modified = false;
};
