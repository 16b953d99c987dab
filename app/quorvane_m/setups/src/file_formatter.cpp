/*
 * Turns byte counts and modification times into US English text, whatever the system's locale is,
 * without keeping any state.
 */
#include "quorvane_m/setups/file_formatter.h"

#include <QLocale>
#include <array>
#include <cstdint>

namespace setups::FileFormatter {

QString readableFileSize(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0 B");
    static constexpr std::array<const char*, 7> kUnits = {"B",   "KiB", "MiB", "GiB",
                                                          "TiB", "PiB", "EiB"};
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // The magnitude of the smallest qint64 does not fit a qint64.
    const std::uint64_t magnitude = bytes < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(bytes)
                                              : static_cast<std::uint64_t>(bytes);
    std::size_t unit = 0;
    std::uint64_t divisor = 1;
    // Picks the unit by whole divisions: 1536 takes one step, so the divisor is 1024 and the value
    // 1.5, shown as "1.5 KiB". Rounding comes later, so 1048575 stays in KiB and reads "1,024
    // KiB".
    for (std::uint64_t rest = magnitude; rest >= 1024 && unit + 1 < kUnits.size(); rest /= 1024) {
        ++unit;
        divisor *= 1024;
    }
    const double value = static_cast<double>(magnitude) / static_cast<double>(divisor);
    QLocale english(QLocale::English, QLocale::UnitedStates);
    QString number = english.toString(value, 'f', 2);
    // At most two decimals, without trailing zeros.
    if (number.contains(QLatin1Char('.'))) {
        // Works only on text with a decimal point, as the zeros of a whole number must stay:
        // "1.00" becomes "1." and then "1".
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString modifiedDate(const QDateTime& modified)
{
    // The day is taken in the time zone the value itself carries; nothing is converted here.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(modified.date(), QStringLiteral("MMMM d, yyyy"));
}

} // namespace setups::FileFormatter
