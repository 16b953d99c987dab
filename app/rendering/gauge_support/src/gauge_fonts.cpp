/*
 * Builds the gauge fonts from lists of families in order of preference, with both builders setting
 * their size through withPixelSize.
 */
#include "quorvane/gauges/gauge_fonts.h"

#include <QStringList>
#include <algorithm>

namespace gauges {

QFont withPixelSize(QFont font, double pixelSize)
{
    // QFont takes only whole pixel sizes above zero, so 12.5 becomes 13 and 0.4 becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

QFont monoFont(double pixelSize, int weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("PT Mono"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return withPixelSize(font, pixelSize);
}

QFont nameFont(double pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("PT Sans Narrow"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    return withPixelSize(font, pixelSize);
}

} // namespace gauges
