// The chart the view shows: one value axis per signal (or the shared one), the
// time axis over the window or the paused range, and the chart's handlers.

#include "quorvane/chart/strip_painters.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/recorder/recorder_labels.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvanem/ui_kit/sideways_drags.h"
#include "recorder_view_helpers.h"

#include <algorithm>

namespace instruments::detail {

using recorder_view::argb;
using recorder_view::displayName;
using recorder_view::kTransparent;
using recorder_view::qs;

void RecorderState::chartRowResized(double width)
{
    if (width > 0)
        repository().chartWidthPx = width;
    if (width == m_chartWidth)
        return;
    m_chartWidth = width;
    updateChart();
}

chart::ChartConfig RecorderState::chartConfig(double width)
{
    auto& repo = repository();
    const std::shared_ptr<const Recorder> record = m_recorder;
    chart::ChartConfig config;
    const chart::TextStyle labels{10.0, Qt::white, gauges::monoFont(10).family()};
    const auto valueAxis = [&](const std::string& key, const YAxisProperties& axis,
                               std::uint32_t background) {
        chart::SeriesProperties props;
        props.name = qs(axis.name);
        props.id = qs(key);
        props.tickPaint = QPen(argb(axis.color));
        props.labelStyle = labels;
        props.axisPaint = QPen(Qt::white);
        const auto repoRef = record->recorderRepository();
        props.labelFormatter = [repoRef, key](double value, double) {
            return recorder::formatYAxisTicksStrings(*repoRef, key, value);
        };
        if (axis.limits.first != axis.limits.second) {
            props.min = axis.limits.first;
            props.max = axis.limits.second;
        }
        props.gridPaint = QPen(Qt::NoPen);
        props.linePaint = QPen(argb(axis.color), static_cast<double>(axis.lineThickness));
        props.backgroundColor = argb(background);
        return props;
    };
    for (const auto& info : m_signals) {
        const YAxisRef axis = axisOf(info.id);
        if (!axis)
            continue;
        const auto highlight = repo.axisHighlightColors.find(info.id);
        chart::SeriesProperties props = valueAxis(
            info.id, *axis,
            highlight == repo.axisHighlightColors.end() ? kTransparent : highlight->second);
        props.name = qs(displayName(info));
        const std::string id = info.id;
        props.onDoubleTap = [this, id] {
            onAxisDoubleTap(id);
        };
        props.onScaleStart = [this, id](const auto&) {
            onAxisScaleStart(id);
        };
        props.onScaleUpdate = [this, id](const auto& d) {
            onAxisScaleUpdate(id, d);
        };
        props.onScaleEnd = [this, id](const auto&) {
            onAxisScaleEnd(id);
        };
        config.seriesProperties.emplace(props.id, std::move(props));
    }
    if (m_recorder->singleYAxis() && repo.singleYAxisProperties) {
        const auto& axis = *repo.singleYAxisProperties;
        chart::SeriesProperties props = valueAxis(axis.name, axis, repo.singleAxisHighlightColor);
        props.onDoubleTap = [this] {
            onAxisDoubleTap({});
        };
        props.onScaleStart = [this](const auto&) {
            onAxisScaleStart({});
        };
        props.onScaleUpdate = [this](const auto& d) {
            onAxisScaleUpdate({}, d);
        };
        props.onScaleEnd = [this](const auto&) {
            onAxisScaleEnd({});
        };
        config.singleAxisProperties = std::move(props);
        config.chartType = chart::ChartType::singleAxis;
    } else {
        config.chartType = chart::ChartType::multipleAxis;
    }

    // The reference axis: the first axis of a sampled signal in use, else the first axis.
    QString reference;
    for (const auto& entry : repo.yAxisProperties) {
        const std::string& key = entry.first;
        const bool sampled = std::any_of(m_signals.begin(), m_signals.end(),
                                         [&](const auto& s) { return s.id == key && s.delta > 0; });
        if (sampled) {
            reference = qs(key);
            break;
        }
    }
    if (reference.isEmpty() && !repo.yAxisProperties.empty())
        reference = qs(repo.yAxisProperties.begin()->first);
    chart::SeriesProperties time;
    time.id = reference;
    time.labelStyle = labels;
    time.axisPaint = QPen(Qt::white);
    time.tickPaint = QPen(Qt::white);
    time.labelFormatter = [](double value, double labelWidth) {
        return recorder::formatDoubleToTimeString(value, labelWidth);
    };
    time.windowLength = repo.displayWindow;
    // The ticks share the plot's width, not the chart's: every value axis
    // strip beside the plot takes its part.
    const double strips = config.chartType == chart::ChartType::singleAxis
                              ? 1.0
                              : static_cast<double>(config.seriesProperties.size());
    const double plotWidth = std::max(0.0, width - strips * chart::kVerticalStripWidth);
    time.divisions = isStarted() ? recorder::timeTickCount(plotWidth) : 4;
    if (m_paused) {
        time.min = static_cast<double>(repo.visibleStartUs);
        time.max = static_cast<double>(repo.visibleEndUs);
    } else {
        time.min = static_cast<double>(m_displayedTimeUs - repo.displayWindow);
        time.max = static_cast<double>(m_displayedTimeUs);
    }
    time.gridPaint = QPen(QColor(255, 255, 255, 40));
    time.onScaleUpdate = [this](const auto& d) {
        onTimeAxisScaleUpdate(d);
    };
    config.xAxisProperties = std::move(time);
    config.cursorEnabled = m_paused;
    // Paused, sideways drags pan through the history; live they do nothing and
    // may turn the page.
    if (m_paused)
        config.sidewaysDragMark = ui_kit::kKeepsSidewaysDrags;
    config.cursorPaint = QPen(Qt::red);
    config.onScaleStart = [](const auto&) {
    };
    config.onScaleUpdate = [this](const auto& d) {
        onPlotScaleUpdate(d);
    };
    config.onScaleEnd = [this](const auto&) {
        onPlotScaleEnd();
    };
    config.onLongPressStart = [](const auto&) {
    };
    config.onCursorValues = [this](const auto&, const auto& values) {
        onCursorValues(values);
    };
    config.onLongPressEnd = [](const auto&) {
    };
    return config;
}

void RecorderState::updateChart()
{
    if (m_chart && !m_signals.empty())
        m_chart->setConfig(chartConfig(m_chartWidth));
}

} // namespace instruments::detail
