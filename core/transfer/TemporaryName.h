#pragma once
// The name a copy writes a file under until it is complete: one no person would pick, never
// longer than a directory entry may be, and for a later attempt another one beside it.

#include <string>

/// The temporary name for name in its directory: "NAME.tidewell-part" for attempt 0, then
/// "NAME~1.tidewell-part", "NAME~2.tidewell-part"... A name that would pass 255 bytes keeps
/// its head (whole UTF-8 characters) and a digest of the whole name instead of its tail.
std::string TemporaryName(const std::string& name, int attempt = 0);

/// What two names share when a copy of one may write under, or onto, a name the other's copy
/// uses (its temporary names included): names with different stems can be copied at once
/// without meeting. Stems may join names that never meet; they never part two that may.
std::string TemporaryStem(const std::string& name);
