#include "quorvane_m/shell/text_helpers.h"

#include "quorvanem/common/number_text.h"

namespace shell {

QString convertPascalCase(const QString& text)
{
    if (text.isEmpty() || text == "iOS" || text == "iPhone" ||
        (text.size() == 2 && text == text.toUpper()))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    out += text.front().toUpper();
    const qsizetype n = text.size();
    qsizetype i = 1;
    while (i < n) {
        if (!text[i].isUpper()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < n && text[end].isUpper())
            ++end;
        const qsizetype run = end - i;
        if (run == 1) {
            out += ' ';
            out += text[i].toLower();
        } else if (run == 2 || end == n) {
            if (i != 1)
                out += ' ';
            out += text.mid(i, run);
        } else {
            // The last capital starts the next word.
            if (i != 1)
                out += ' ';
            out += text.mid(i, run - 1);
            out += ' ';
            out += text[end - 1].toLower();
        }
        i = end;
    }
    return out;
}

namespace {
QString rangeText(double value, const QString& unit)
{
    return QString::fromStdString(common::numberText(value)) + ' ' + unit;
}
} // namespace

QString transformRange(const RangeModifiers& m, double x)
{
    const QString& unit = m.rangeUnit;
    if (m.measurement == "Bridge" || m.measurement == "Potentiometer") {
        const QString ratioUnit = "mV/" + m.excitationUnit;
        // Without a positive excitation there is no ratio to show.
        const bool excited = m.excitationValue > 0;
        if (unit == "mV")
            return rangeText(excited ? x / m.excitationValue : 0, ratioUnit);
        if (unit == "V")
            return rangeText(excited ? x * 1000 / m.excitationValue : 0, ratioUnit);
        return rangeText(x, unit);
    }
    if (m.measurement == "IEPE" && unit == "V")
        return rangeText(x * 1000, "mV");
    if (m.measurement == "Current" && unit == "V") {
        const double amps = m.externalShuntResistance > 0 ? x / m.externalShuntResistance : 0;
        if (amps >= 1 || amps == 0)
            return rangeText(amps, "A");
        return rangeText(amps * 1000, "mA");
    }
    if (m.measurement == "Voltage" && unit == "V" && x < 1 && x != 0)
        return rangeText(x * 1000, "mV");
    if (m.measurement == "Resistance" && unit == "Ohm" && x >= 1000)
        return rangeText(x / 1000, "kOhm");
    return rangeText(x, unit);
}

} // namespace shell
