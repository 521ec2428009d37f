/*
 * Moves the values of one key between a ValueStore and an in-memory list of named, typed byte
 * holders. LoadKey enumerates the key and passes each value to AddValue, which builds a holder for
 * the supported types and ignores names already present. SaveKey writes every entry back and
 * flushes once at the end. Lookup and SetAt search the list by exact name, and insertion order is
 * kept.
 */
#include "platform/store/CRegistryMap.h"

#include "platform/store/ValueStore.h"

#include <cstring>

// The 4 bytes of *number are copied in the machine's own byte order.
CRegistryDword::CRegistryDword(const std::uint32_t* number, std::uint32_t type)
    : CRegistryData(type, reinterpret_cast<const std::uint8_t*>(number), 4)
{
}

int CRegistryMap::LoadKey(const std::string& path, ValueStore& root)
{
    // The map is emptied even when opening the key fails.
    RemoveAll();
    if (const int error = root.CreateKey(path))
        return error;
    int result = RegOk;
    StoredValue value;
    // Indices go up from 0 until the store returns anything but RegOk; RegNoMoreItems is the
    // normal end.
    for (std::uint32_t index = 0;; ++index) {
        result = root.EnumValue(path, index, kNameCapacity, kDataCapacity, value);
        if (result != RegOk)
            break;
        // AddValue's false is ignored, so a repeated name or an unsupported type is dropped.
        AddValue(value.name, reinterpret_cast<const std::uint8_t*>(value.data.data()),
                 static_cast<std::uint32_t>(value.data.size()), value.type);
    }
    root.Flush();  // a key created here is kept, as a registry would
    return result == RegNoMoreItems ? RegOk : result;
}

int CRegistryMap::SaveKey(const std::string& path, ValueStore& root) const
{
    if (const int error = root.CreateKey(path))
        return error;
    int result = RegOk;
    for (const auto& [name, value] : m_entries) {
        const auto* bytes = reinterpret_cast<const char*>(value->GetData());
        result = root.SetValue(path, StoredValue{name, value->GetType(), std::string(bytes, value->GetSize())});
    }
    const int written = root.Flush();
    // A failed Flush is reported ahead of the SetValue result.
    return written != RegOk ? written : result;
}

bool CRegistryMap::AddValue(const std::string& name, const std::uint8_t* data, std::uint32_t size, std::uint32_t type)
{
    if (Lookup(name) != nullptr)
        return false;
    std::unique_ptr<CRegistryData> holder;
    if (type == RegDword) {
        // Bytes are read low first: 2A 00 00 00 gives 42, and data of 2 bytes leaves the upper two
        // as zero.
        std::uint8_t bytes[4] = {};
        std::memcpy(bytes, data, size < 4 ? size : 4);
        const std::uint32_t number = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                     (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        holder = std::make_unique<CRegistryDword>(&number, type);
    } else if (type == RegString || type == RegBinary) {
        holder = std::make_unique<CRegistryBytes>(data, type, size);
    } else {
        return false;
    }
    m_entries.emplace_back(name, std::make_unique<CRegistryValue>(name, std::move(holder)));
    return true;
}

CRegistryValue* CRegistryMap::Lookup(const std::string& name) const
{
    for (const auto& [key, value] : m_entries) {
        if (key == name)
            return value.get();
    }
    return nullptr;
}

void CRegistryMap::SetAt(const std::string& name, std::unique_ptr<CRegistryValue> value)
{
    // A replaced entry keeps its place in the order.
    for (auto& [key, existing] : m_entries) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(name, std::move(value));
}
