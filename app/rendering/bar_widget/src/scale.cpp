/*
 * Draws the scale strip from one set of properties. setProperties drops calls that change nothing
 * and otherwise schedules a repaint, plus a new layout when the size hint may differ. paintEvent
 * builds ticks, formatter and SeriesPainter afresh from the stored properties, so there is no
 * cached layout to invalidate.
 */
#include "quorvane/gauges/scale.h"

#include "quorvane/gauges/bar_scale.h"
#include "quorvane/gauges/series_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <quorvanem/common/fixed_text.h>

namespace gauges {

// A field missing from this comparison would not reach the screen when it alone changes, because
// setProperties returns early on equality.
bool sameScaleProperties(const ScaleProperties& a, const ScaleProperties& b)
{
    return a.textStyle == b.textStyle && a.textColor == b.textColor && a.min == b.min &&
           a.max == b.max && a.axis == b.axis && a.divisions == b.divisions &&
           a.enableUpperLimit == b.enableUpperLimit && a.enableLowerLimit == b.enableLowerLimit &&
           a.upperLimit == b.upperLimit && a.lowerLimit == b.lowerLimit &&
           a.upperLimitColor == b.upperLimitColor && a.lowerLimitColor == b.lowerLimitColor;
}

Scale::Scale(QWidget* parent) : QWidget(parent) {}

void Scale::setProperties(const ScaleProperties& properties)
{
    if (sameScaleProperties(m_properties, properties))
        return;
    // Must be worked out before the assignment below overwrites the old values. These four
    // properties are the ones sizeHint reads.
    const bool extentChanged =
        properties.textStyle != m_properties.textStyle || properties.min != m_properties.min ||
        properties.max != m_properties.max || properties.axis != m_properties.axis;
    m_properties = properties;
    if (extentChanged)
        updateGeometry();
    update();
}

QSize Scale::sizeHint() const
{
    const QFontMetricsF metrics(m_properties.textStyle);
    const QString low = common::toFixed(m_properties.min, 1);
    const QString high = common::toFixed(m_properties.max, 1);
    const double extra = labelOffset + 2 * labelPadding;
    if (m_properties.axis == Qt::Vertical) {
        const double width =
            std::max(metrics.horizontalAdvance(low), metrics.horizontalAdvance(high));
        // Only the thickness is hinted; the zero leaves the length along the axis to the layout.
        return {static_cast<int>(std::ceil(width + extra)), 0};
    }
    return {0, static_cast<int>(std::ceil(metrics.height() + extra))};
}

void Scale::paintEvent(QPaintEvent*)
{
    const ScaleProperties& p = m_properties;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // scaleTicks takes max before min, while the painter and the formatter take min first. All are
    // doubles, so a swap would compile silently.
    SeriesPainter series(p.axis, scaleTicks(p.divisions, p.max, p.min), p.min, p.max,
                         makeScaleFormatter(p.min, p.max), p.textStyle, p.textColor,
                         {p.enableUpperLimit, p.enableLowerLimit, p.upperLimit, p.lowerLimit,
                          p.upperLimitColor, p.lowerLimitColor});
    series.paint(painter, size());
}

} // namespace gauges
