#pragma once
// How the panes show things: names as the machine stores them (bytes, normally UTF-8), sizes
// and times in the locale's words, and colours taken from the palette.

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <string_view>

/// Invalid UTF-8 shows as U+FFFD and control characters (a newline in a name) as "?";
/// the bytes themselves are kept elsewhere and used for every path.
QString DisplayText(std::string_view bytes);

/// A byte count as ShortSize gives it, in the locale's decimal point: "512 bytes", "4.4 MB".
QString SizeText(std::uint64_t bytes);
/// Every byte, grouped as the locale groups digits: "4,404,019 bytes".
QString ExactBytesText(std::uint64_t bytes);
/// A time (seconds since 1970) in local time, in the locale's short format with the whole
/// year; only the date where that is all that is known.
QString ShortDateTime(std::int64_t time, bool dateOnly = false);
/// format with every two-digit year ("yy") made a whole one ("yyyy").
QString WithWholeYear(QString format);

/// The palette's base colour moved share (0 to 1) of the way toward its highlight colour: a tint
/// that stays light in a light palette and dark in a dark one.
QColor TowardHighlight(const QPalette& palette, double share);
