/*
 * Keeps the host profiles in a fixed array of buckets chosen by a hash of the name, and writes and
 * reads them as the profile file. Write walks the entries with ForEach, so the file's order is the
 * map's order. Read parses the same layout and files each profile through SetAt, which replaces an
 * entry of the same name in place. Find is the lookup behind Lookup and SetAt, while RemoveKey
 * searches its bucket itself.
 */
#include "core/settings/ProfileStore.h"

#include "platform/archive/Archive.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

constexpr std::uint16_t kNewClassTag = 0xffff;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigTag = 0x7fff;
constexpr std::uint32_t kBigClassTag = 0x80000000u;

} // namespace

std::size_t ProfileStore::Bucket(std::string_view name)
{
    std::uint32_t h = 0;
    // Each char goes through signed char before widening, so bytes above 127 add as negative
    // numbers wrapped into 32 bits. Example: "ab" gives 97 * 33 + 98 = 3299, and 3299 % 17 puts it
    // in bucket 1.
    for (const char c : name)
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h % kBuckets;
}

ProfileStore::Entry* ProfileStore::Find(const std::string& name) const
{
    // The const_cast lets a const lookup hand out a writable entry; SetAt uses that to replace a
    // profile in place.
    auto& bucket = const_cast<std::deque<Entry>&>(m_buckets[Bucket(name)]);
    const auto it = std::find_if(bucket.begin(), bucket.end(), [&name](const Entry& e) { return e.name == name; });
    return it == bucket.end() ? nullptr : &*it;
}

PROFILE* ProfileStore::Lookup(const std::string& name) const
{
    const Entry* entry = Find(name);
    return entry != nullptr ? entry->profile.get() : nullptr;
}

void ProfileStore::SetAt(const std::string& name, std::unique_ptr<PROFILE> profile)
{
    if (Entry* entry = Find(name))
        entry->profile = std::move(profile);
    else
        m_buckets[Bucket(name)].push_front(Entry{name, std::move(profile)});
}

bool ProfileStore::RemoveKey(const std::string& name)
{
    auto& bucket = m_buckets[Bucket(name)];
    const auto it = std::find_if(bucket.begin(), bucket.end(), [&name](const Entry& e) { return e.name == name; });
    if (it == bucket.end())
        return false;
    bucket.erase(it);
    return true;
}

void ProfileStore::RemoveAll()
{
    for (auto& bucket : m_buckets)
        bucket.clear();
}

std::size_t ProfileStore::size() const
{
    std::size_t n = 0;
    for (const auto& bucket : m_buckets)
        n += bucket.size();
    return n;
}

std::vector<std::string> ProfileStore::Names() const
{
    std::vector<std::string> names;
    ForEach([&names](const std::string& name, const PROFILE&) { names.push_back(name); });
    return names;
}

void ProfileStore::Write(ArchiveWriter& archive) const
{
    const std::size_t count = size();
    // A count of 0xffff or more writes 0xffff as a marker followed by the 32-bit count; Read tests
    // for the same marker.
    if (count < 0xffff) {
        archive.WriteU16(static_cast<std::uint16_t>(count));
    } else {
        archive.WriteU16(0xffff);
        archive.WriteU32(static_cast<std::uint32_t>(count));
    }
    bool classWritten = false;
    ForEach([&](const std::string& name, const PROFILE& profile) {
        archive.WriteText(name);
        if (!classWritten) {
            archive.WriteU16(kNewClassTag);
            archive.WriteU16(PROFILE::kSchema);
            // 7 is the length of kClassName's text, "PROFILE", which follows as raw bytes.
            archive.WriteU16(7);
            archive.WriteBytes(PROFILE::kClassName);
            classWritten = true;
        } else {
            archive.WriteU16(kClassTag | 1);  // the class record is object number 1
        }
        profile.Serialize(archive);
    });
}

void ProfileStore::Read(ArchiveReader& archive)
{
    std::uint32_t count = archive.ReadU16();
    if (count == 0xffff)
        count = archive.ReadU32();
    // Object numbers as the file assigns them: 0 is "no object"; true marks a class record.
    std::vector<bool> isClass{false};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = archive.ReadText();
        std::uint32_t tag = archive.ReadU16();
        std::size_t classIndex = 0;
        // A new class record takes the next object number after those already given out; in a file
        // Write made, that is number 1, after the reserved 0.
        if (tag == kNewClassTag) {
            archive.ReadU16();  // the schema: every schema reads the same body
            const std::uint16_t length = archive.ReadU16();
            if (archive.ReadBytes(length) != PROFILE::kClassName)
                throw ArchiveError("the profile file names an unknown class");
            isClass.push_back(true);
            classIndex = isClass.size() - 1;
        } else {
            if (tag == kBigTag) {
                tag = archive.ReadU32();
                if ((tag & kBigClassTag) == 0)
                    throw ArchiveError("the profile file refers back to an object");
                // A 0x7fff tag announces a 32-bit tag whose top bit must mark a class reference;
                // the other 31 bits are its object number.
                classIndex = tag & ~kBigClassTag;
            } else if ((tag & kClassTag) != 0) {
                classIndex = tag & ~kClassTag;
            } else {
                // No object, or a second reference to one already read: never written by us.
                throw ArchiveError("the profile file refers back to an object");
            }
            // The number must name a class record already read, not a profile object or a number
            // not yet given out.
            if (classIndex >= isClass.size() || !isClass[classIndex])
                throw ArchiveError("the profile file refers to an unknown class");
        }
        // Every profile object also takes a number, so in a file Write made the first profile is
        // number 2, and later entries refer back to 1.
        isClass.push_back(false);
        auto profile = std::make_unique<PROFILE>();
        // When the body ends early, the exception leaves this profile unfiled, so only complete
        // entries reach the store.
        profile->Serialize(archive);
        SetAt(name, std::move(profile));
    }
}

std::string ProfileBytes(const PROFILE& profile)
{
    ArchiveWriter archive;
    profile.Serialize(archive);
    return archive.bytes();
}

bool ReadProfileFile(const std::string& file, ProfileStore& profiles)
{
    std::ifstream in(file, std::ios::binary);
    struct stat st {};
    // A missing, unopenable, non-regular or empty file adds nothing and reports success. profiles
    // is never cleared here, so its earlier entries stay.
    if (!in || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return true;
    try {
        ArchiveReader archive(in, static_cast<std::uint64_t>(st.st_size));
        profiles.Read(archive);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
