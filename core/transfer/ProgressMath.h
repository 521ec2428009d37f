#pragma once
// The arithmetic behind the "Copying..." dialog: the 16-bit bar and the three texts.

#include <cstdint>
#include <string>

struct BarScale {
    int maximum = 0;    ///< the bar's range is 0 .. maximum, at most 65535
};

/// The bar for a file of total bytes: its own size below 65535, else 65535.
BarScale BarFor(std::uint64_t total);

/// Where the bar stands after done of total bytes: the same share of its range, for every
/// size (truncated, never past the end; 0 for an empty file).
int BarPosition(std::uint64_t done, std::uint64_t total, const BarScale& bar);

/// A duration as "HH:MM:SS"; past a day the hours go on counting ("27:46:40").
std::string FormatDuration(std::uint64_t seconds);

struct ProgressTexts {
    std::string timeLeft;    ///< "HH:MM:SS of HH:MM:SS" (time left of estimated whole); empty before any byte
    std::string status;      ///< "20.5 kB of 41.0 kB ( in 10.2 kB/sec )"
    std::string percentage;  ///< "50%"
};

/// The texts after done of total bytes (total > 0) in elapsed whole seconds, of which the
/// first from were there before (a resumed copy): the rate and the times count only the bytes
/// moved in these seconds. Sizes and the rate count 1024 bytes to the K.
ProgressTexts ProgressTextsFor(std::uint64_t done, std::uint64_t total, std::uint64_t elapsed, std::uint64_t from = 0);
