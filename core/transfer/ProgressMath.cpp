/*
 * Turns byte counts and seconds into the copy dialog's numbers: BarFor picks the bar's range,
 * BarPosition places done bytes on that range, and ProgressTextsFor builds its texts using
 * FormatDuration.
 */
#include "core/transfer/ProgressMath.h"

#include "core/listing/DirNode.h"

#include <cstdio>

BarScale BarFor(std::uint64_t total)
{
    BarScale bar;
    bar.maximum = total < 65535 ? static_cast<int>(total) : 65535;
    return bar;
}

namespace {

__extension__ typedef unsigned __int128 Wide;  // done times the bar's width cannot overflow it

} // namespace

int BarPosition(std::uint64_t done, std::uint64_t total, const BarScale& bar)
{
    if (total == 0 || done >= total)
        return total == 0 ? 0 : bar.maximum;
    // Scales done to the bar's range, e.g. 50000 of 100000 bytes on 65535 gives 32767.
    return static_cast<int>(static_cast<Wide>(done) * static_cast<unsigned>(bar.maximum) / total);
}

std::string FormatDuration(std::uint64_t seconds)
{
    char text[32];
    // Hours are not wrapped at 24, so 100000 seconds prints "27:46:40".
    std::snprintf(text, sizeof text, "%02llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned>((seconds / 60) % 60), static_cast<unsigned>(seconds % 60));
    return text;
}

ProgressTexts ProgressTextsFor(std::uint64_t done, std::uint64_t total, std::uint64_t elapsed, std::uint64_t from)
{
    ProgressTexts texts;
    const std::uint64_t moved = done > from ? done - from : 0;
    const std::uint64_t toMove = total > from ? total - from : 0;
    if (moved > 0) {
        // The estimate of this run's duration.
        const auto estimate = static_cast<std::uint64_t>(static_cast<double>(elapsed) * static_cast<double>(toMove) /
                                                         static_cast<double>(moved));
        // Clamped at zero because the estimate is truncated; e.g. 20 of 40 bytes in 10 seconds
        // estimates 20, leaving 10.
        const std::uint64_t left = estimate > elapsed ? estimate - elapsed : 0;
        texts.timeLeft = FormatDuration(left) + " of " + FormatDuration(estimate);
    }
    // Bytes per second over this run only; zero in the first second.
    const std::uint64_t rate = elapsed == 0 ? 0 : moved / elapsed;
    texts.status = ShortSize(done) + " of " + ShortSize(total) + " ( in " + ShortSize(rate) + "/sec )";
    texts.percentage = std::to_string(static_cast<long long>(static_cast<double>(done) / static_cast<double>(total) * 100)) + "%";
    return texts;
}
