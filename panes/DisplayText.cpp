/*
 * Turns machine data into pane text. Name bytes are decoded as UTF-8 with control characters
 * masked, byte counts become short or exact sizes, and times use the locale's short format with
 * four-digit years. TowardHighlight mixes a tint from the palette. ShortDateTime depends on
 * WithWholeYear to rewrite the locale's format before it formats.
 */
#include "panes/DisplayText.h"

#include "core/listing/DirNode.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

QString DisplayText(std::string_view bytes)
{
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    for (QChar& c : text) {
        // Masks C0 controls and DEL one UTF-16 unit at a time; every other character, including
        // surrogate halves, is above 0x20 and stays as it is.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    return text;
}

QString SizeText(std::uint64_t bytes)
{
    // The rule the dialogs and the command line follow, in the locale's words and decimal point.
    if (bytes < 1000 && bytes != 1)  // the locale's own word for bytes; Qt has no singular
        return QLocale().formattedDataSize(static_cast<qint64>(bytes), 0, QLocale::DataSizeSIFormat);
    return QString::fromStdString(ShortSize(bytes, QLocale().decimalPoint().toStdString()));
}

QString ExactBytesText(std::uint64_t bytes)
{
    return QLocale().toString(static_cast<qulonglong>(bytes)) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

QString WithWholeYear(QString format)
{
    QString out;
    bool quoted = false;
    for (qsizetype at = 0; at < format.size();) {
        const QChar c = format[at];
        // A single quote toggles literal text in a Qt format, so a y between quotes is copied
        // unchanged.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++at;
            continue;
        }
        if (quoted || c != QLatin1Char('y')) {
            out += c;
            ++at;
            continue;
        }
        qsizetype run = 0;
        while (at + run < format.size() && format[at + run] == QLatin1Char('y'))
            ++run;
        // Only a run of exactly two widens: "yy" becomes "yyyy", while "y" and "yyyy" are copied
        // as they are.
        out += run == 2 ? QStringLiteral("yyyy") : QString(run, QLatin1Char('y'));
        at += run;
    }
    return out;
}

QString ShortDateTime(std::int64_t time, bool dateOnly)
{
    const QLocale locale;
    const QString format = WithWholeYear(dateOnly ? locale.dateFormat(QLocale::ShortFormat) : locale.dateTimeFormat(QLocale::ShortFormat));
    return locale.toString(QDateTime::fromSecsSinceEpoch(time), format);
}

QColor TowardHighlight(const QPalette& palette, double share)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    // A linear mix per channel: with share 0.25, a base channel of 1.0 and a highlight channel of
    // 0.2 give 1.0 + (0.2 - 1.0) * 0.25 = 0.8.
    auto mix = [share](float from, float to) { return from + (to - from) * static_cast<float>(share); };
    return QColor::fromRgbF(mix(base.redF(), highlight.redF()), mix(base.greenF(), highlight.greenF()),
                            mix(base.blueF(), highlight.blueF()));
}
