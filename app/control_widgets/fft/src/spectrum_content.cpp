#include "quorvane/fft/spectrum_content.h"

#include "quorvane/fft/spectrum_texts.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/instruments/error_widget.h"

namespace instruments::spectrum {

ContentArea::ContentArea(std::function<void()> onResize, QWidget* parent)
    : QWidget(parent), m_onResize(std::move(onResize))
{}

void ContentArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_onResize)
        m_onResize();
}

QWidget* signalErrorContent(const std::vector<common::SignalInfo>& resolved,
                            const std::vector<std::string>& inputSignals)
{
    if (resolved.empty()) {
        const QString first =
            inputSignals.empty() ? QString() : QString::fromStdString(inputSignals.front());
        return new ErrorWidget(spectrum_texts::signalNotFound(first), QSize());
    }
    if (resolved.front().used)
        return nullptr;
    QStringList ids;
    for (const auto& info : resolved)
        ids << QString::fromStdString(info.id);
    auto* text = new AutoFitText(spectrum_texts::signalNotActive(ids), gauges::monoFont(18),
                                 ErrorWidget::kAccentRed, 2, 5, 18);
    text->setAccessibleName("unused_error");
    return text;
}

std::vector<YAxisRef> legendAxes(const std::vector<common::SignalInfo>& resolved, Range limits,
                                 std::uint32_t color, std::int64_t thickness,
                                 YAxisTextDisplay display)
{
    std::vector<YAxisRef> axes;
    for (const auto& info : resolved) {
        auto axis = std::make_shared<YAxisProperties>();
        axis->name = info.name;
        axis->axisUnit = info.unit;
        axis->limits = limits;
        axis->color = color;
        axis->lineThickness = thickness;
        axis->yAxisTextDisplay = display;
        axes.push_back(std::move(axis));
    }
    return axes;
}

void applyColourRule(const std::vector<common::SignalInfo>& resolved, std::string& currentSignal,
                     std::uint32_t& lineColor)
{
    if (!resolved.empty() && resolved.front().id != currentSignal) {
        currentSignal = resolved.front().id;
        lineColor = resolved.front().color;
    }
}

chart::SeriesProperties stripBase(const QString& id)
{
    chart::SeriesProperties axis;
    axis.id = id;
    axis.axisPaint = QPen(Qt::white, 1);
    axis.tickPaint = QPen(Qt::white, 1);
    axis.labelStyle = chart::TextStyle{10.0, Qt::white, gauges::monoFont(10).family()};
    axis.backgroundColor = Qt::transparent;
    axis.onScaleStart = [](const chart::ScaleStartDetails&) {
    };
    return axis;
}

} // namespace instruments::spectrum
