#pragma once
// The host profiles by name: a hash map of 17 buckets whose iteration order (bucket 0 to 16,
// newest entry first within a bucket) is also the order of the profile file.

#include "core/settings/ProfileRecord.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ArchiveReader;
class ArchiveWriter;

class ProfileStore {
public:
    static constexpr std::size_t kBuckets = 17;

    /// h = h * 33 + each byte taken as signed, in unsigned 32-bit arithmetic; then h mod 17.
    static std::size_t Bucket(std::string_view name);

    PROFILE* Lookup(const std::string& name) const;
    /// Replaces the profile under name (in its place) or files it first in its bucket.
    void SetAt(const std::string& name, std::unique_ptr<PROFILE> profile);
    bool RemoveKey(const std::string& name);
    void RemoveAll();
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    /// Calls visit(name, profile) for every entry in the map's order.
    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        for (const auto& bucket : m_buckets) {
            for (const Entry& entry : bucket)
                visit(entry.name, *entry.profile);
        }
    }
    std::vector<std::string> Names() const;

    /// The profile file: entry count, then per entry its name, the class tag (the class
    /// record with the first entry, a reference to it after) and the profile's body.
    void Write(ArchiveWriter& archive) const;
    /// Adds the file's entries (a later one replacing an earlier one of the same name).
    /// Throws ArchiveError on damage; the complete entries read before it stay.
    void Read(ArchiveReader& archive);

private:
    struct Entry {
        std::string name;
        std::unique_ptr<PROFILE> profile;
    };
    Entry* Find(const std::string& name) const;

    std::array<std::deque<Entry>, kBuckets> m_buckets;
};

/// The bytes profile takes in the profile file: equal bytes, an unchanged profile.
std::string ProfileBytes(const PROFILE& profile);

/// Reads the profile file into profiles: false when it could not be read whole (what came
/// before the damage is kept). A missing or empty file is an empty store.
bool ReadProfileFile(const std::string& file, ProfileStore& profiles);
