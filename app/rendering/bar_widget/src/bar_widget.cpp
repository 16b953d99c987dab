/*
 * Puts a bar and its scale strip side by side or one above the other and feeds them from a value
 * stream. The options and the latest value are the shared state. New options and stream events
 * both end in applyState, which hands the whole state to the two children and fits the strip to
 * the axis.
 */
#include "quorvane/gauges/bar_widget.h"

#include "quorvane/gauges/gauge_fonts.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <cmath>
#include <quorvanem/common/fixed_text.h>

namespace gauges {
namespace {

constexpr double minStripExtent = 20;

QFont scaleTextStyle()
{
    return monoFont(12);
}

} // namespace

BarWidget::BarWidget(GaugeValueStream* valueController, BarWidgetOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_bar = new Bar(this);
    m_scale = new Scale(this);
    m_layout->addWidget(m_bar, 1);
    m_layout->addWidget(m_scale, 0);
    // applyState uses the layout and both children, so they must exist by now. Running it before
    // the stream is attached gives the widget a complete state even when there is no stream.
    applyState();
    setValueController(valueController);
}

void BarWidget::setValueController(GaugeValueStream* valueController)
{
    // Testing the connection too lets the same stream be attached again once its connection is
    // gone.
    if (valueController == m_stream && m_subscription)
        return;
    // Without this the previous stream would go on feeding onValue beside the new one.
    disconnect(m_subscription);
    m_stream = valueController;
    if (m_stream)
        m_subscription =
            connect(m_stream, &GaugeValueStream::valueAdded, this, &BarWidget::onValue);
}

void BarWidget::setOptions(const BarWidgetOptions& options)
{
    m_options = options;
    applyState();
}

void BarWidget::onValue(const QVariant& event)
{
    // Takes a plain number, or the last entry of a ValueMap. An empty map or a value that is no
    // number leaves the previous value standing.
    if (const auto number = variantNumber(event)) {
        m_currentValue = *number;
    } else if (event.metaType() == QMetaType::fromType<ValueMap>()) {
        const auto map = event.value<ValueMap>();
        if (!map.isEmpty()) {
            if (const auto last = variantNumber(map.last().second))
                m_currentValue = *last;
        }
    }
    applyState();
}

double BarWidget::calculateMaxLabelWidth() const
{
    const QFontMetricsF metrics(scaleTextStyle());
    return std::max(metrics.horizontalAdvance(common::toFixed(m_options.min, 1)),
                    metrics.horizontalAdvance(common::toFixed(m_options.max, 1))) +
           24;
}

double BarWidget::calculateMaxLabelHeight() const
{
    return QFontMetricsF(scaleTextStyle()).height() + 16;
}

void BarWidget::applyState()
{
    const BarWidgetOptions& o = m_options;
    // Both property lists are filled by position, so their order must follow the field
    // declarations.
    m_bar->setProperties({m_currentValue, o.barColor, o.min, o.max, o.axis, o.enableUpperLimit,
                          o.enableLowerLimit, o.upperLimit, o.lowerLimit, o.upperLimitColor,
                          o.lowerLimitColor});
    m_scale->setProperties({scaleTextStyle(), Qt::white, o.min, o.max, o.axis, o.divisions,
                            o.enableUpperLimit, o.enableLowerLimit, o.upperLimit, o.lowerLimit,
                            o.upperLimitColor, o.lowerLimitColor});
    m_scale->setVisible(o.showScale);
    if (o.axis == Qt::Vertical) {
        m_layout->setDirection(QBoxLayout::LeftToRight);
        const int width =
            static_cast<int>(std::ceil(std::max(calculateMaxLabelWidth(), minStripExtent)));
        // Equal minimum and maximum fix the strip's thickness. The other direction has to be
        // released as well, or a change of axis would leave the limit set for the former one.
        m_scale->setMinimumSize(width, 0);
        m_scale->setMaximumSize(width, QWIDGETSIZE_MAX);
    } else {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        const int height =
            static_cast<int>(std::ceil(std::max(calculateMaxLabelHeight(), minStripExtent)));
        m_scale->setMinimumSize(0, height);
        m_scale->setMaximumSize(QWIDGETSIZE_MAX, height);
    }
}

} // namespace gauges
