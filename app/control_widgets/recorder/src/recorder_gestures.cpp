// The gestures on the chart: pinch and drag on the plot, pinch on the time
// axis, scale and drag on a value axis, and a double tap that fits an axis.

#include "quorvane/instruments/number_conversion.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/recorder/recorder_view.h"
#include "recorder_view_helpers.h"

#include <cmath>
#include <limits>
#include <span>

namespace instruments::detail {

using recorder_view::argb;
using recorder_view::kTransparent;
using recorder_view::qs;

namespace {

constexpr double kLivePinch = 0.01;
constexpr double kControlPinch = 0.5;
constexpr double kAxisStep = 0.002;

bool finitePair(const YAxisProperties::Limits& limits)
{
    return std::isfinite(limits.first) && std::isfinite(limits.second);
}

// The samples that count for a paused fit: from the last one before `start` (or the
// first) up to, not including, the first one after `end` (or through the last).
std::span<const double> aroundRange(std::span<const double> list, double start, double end)
{
    const std::size_t pairs = list.size() / 2;
    std::size_t from = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        if (list[2 * i] < start)
            from = i;
        else
            break;
    }
    std::size_t to = pairs;
    for (std::size_t i = from; i < pairs; ++i) {
        if (list[2 * i] > end) {
            to = i;
            break;
        }
    }
    return std::span<const double>(list).subspan(2 * from, 2 * (to - from));
}

} // namespace

void RecorderState::zoom(const chart::ScaleUpdateDetails& details, double sensitivity)
{
    auto& repo = repository();
    const double width = m_chartWidth;
    if (!(width > 0))
        return;
    const double a = static_cast<double>(repo.visibleStartUs);
    const double b = static_cast<double>(repo.visibleEndUs);
    const double s = (details.scale - 1) * sensitivity + 1;
    const double f = details.localFocalPoint.x() / width * (b - a) + a;
    if (!std::isfinite(f) || !std::isfinite(s) || s == 0)
        return;
    const std::int64_t c = saturatingInt64(f - (f - a) / s);
    const std::int64_t e = saturatingInt64(f + (b - f) / s);
    const std::int64_t w = e - c;
    const std::int64_t p =
        saturatingInt64(details.focalPointDelta.x() * (static_cast<double>(w) / width));
    const std::int64_t shortest = m_paused ? kMinPausedWindowUs : kMinLiveWindowUs;
    if (std::abs(w) < shortest) {
        repo.displayWindow = shortest;
        return;
    }
    if (std::abs(w) > kMaxWindowUs) {
        repo.displayWindow = kMaxWindowUs;
        return;
    }
    repo.visibleStartUs = c - p;
    repo.visibleEndUs = e - p;
    repo.displayWindow = w;
    if (m_paused) {
        refetchPausedZoomIfStale(c - p, e - p);
        updateChart();
    }
}

void RecorderState::onPlotScaleUpdate(const chart::ScaleUpdateDetails& details)
{
    if (!(m_chartWidth > 0))
        return;
    if (details.scale != 1) {
        const bool control = m_platform.controlHeld && m_platform.controlHeld();
        zoom(details, control ? kControlPinch : kLivePinch);
        return;
    }
    auto& repo = repository();
    const double dy = details.focalPointDelta.y();
    if (dy != 0 && std::isfinite(dy)) {
        const auto move = [dy](YAxisProperties& axis) {
            const auto [lo, hi] = axis.limits;
            const double shift = (hi - lo) * kAxisStep * dy;
            const YAxisProperties::Limits moved{lo + shift, hi + shift};
            axis.autoscale = false;
            if (finitePair(moved))
                axis.limits = moved;
        };
        if (m_recorder->singleYAxis()) {
            if (repo.singleYAxisProperties)
                move(*repo.singleYAxisProperties);
        } else {
            for (auto& [id, axis] : repo.yAxisProperties) {
                if (axis)
                    move(*axis);
            }
        }
    }
    if (m_paused && details.focalPointDelta.x() != 0) {
        const std::int64_t a = repo.visibleStartUs;
        const std::int64_t b = repo.visibleEndUs;
        const std::int64_t w = b - a;
        const std::int64_t p =
            saturatingInt64(details.focalPointDelta.x() * (static_cast<double>(w) / m_chartWidth));
        if (std::abs(w) <= kMaxWindowUs && std::abs(w) >= kMinPausedWindowUs) {
            for (const auto& request : repo.planPausedPan(a - p, b - p)) {
                if (request.type == common::PausedDataType::zoom)
                    m_pausedZoomWindowUs = w;
                requestHistory(request.fromUs, request.toUs, w, request.type);
            }
            repo.visibleStartUs = a - p;
            repo.visibleEndUs = b - p;
            repo.displayWindow = w;
        }
    }
    if (m_paused)
        updateChart();
}

void RecorderState::onPlotScaleEnd()
{
    persistWindow();
}

void RecorderState::onTimeAxisScaleUpdate(const chart::ScaleUpdateDetails& details)
{
    if (!(m_chartWidth > 0) || !m_platform.controlHeld || !m_platform.controlHeld())
        return;
    zoom(details, kControlPinch);
}

void RecorderState::onAxisScaleStart(const std::string& id)
{
    const YAxisRef axis = axisOf(id);
    if (!axis)
        return;
    QColor lit = argb(axis->color);
    lit.setAlpha(100);
    if (id.empty())
        repository().singleAxisHighlightColor = lit.rgba();
    else
        repository().axisHighlightColors[id] = lit.rgba();
    updateChart();
}

void RecorderState::onAxisScaleUpdate(const std::string& id,
                                      const chart::ScaleUpdateDetails& details)
{
    const YAxisRef axis = axisOf(id);
    if (!axis)
        return;
    axis->autoscale = false;
    auto [lo, hi] = axis->limits;
    const double dy = details.focalPointDelta.y();
    if (details.scale != 1) {
        if (lo == 0 && hi == 0) {
            lo = -1;
            hi = 1;
        }
        const double d = (hi - lo) * kAxisStep;
        const double r = (details.verticalScale - 1) * d;
        hi -= r;
        lo += r;
        if (dy != 0) {
            hi -= d * dy;
            lo += d * dy;
        }
        const bool keep = id.empty() && !(lo < hi);
        if (!keep && finitePair({lo, hi}))
            axis->limits = {lo, hi};
    } else {
        if (lo == hi) {
            lo -= std::abs(lo) / 2;
            hi += std::abs(hi) / 2;
        }
        const double shift = (hi - lo) * kAxisStep * dy;
        if (finitePair({lo + shift, hi + shift}))
            axis->limits = {lo + shift, hi + shift};
    }
    updateChart();
}

void RecorderState::onAxisScaleEnd(const std::string& id)
{
    if (id.empty())
        repository().singleAxisHighlightColor = kTransparent;
    else
        repository().axisHighlightColors[id] = kTransparent;
    persistRecord();
    redraw();
}

void RecorderState::onAxisDoubleTap(const std::string& id)
{
    const YAxisRef axis = axisOf(id);
    if (!axis)
        return;
    auto& repo = repository();
    const auto& data = *repo.chartData;
    signal_utilities::MinMax fit{std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
    const auto contribute = [&](const chart::SeriesData& list) {
        if (!list || list->size() < 2)
            return;
        const std::span<const double> part =
            m_paused ? aroundRange(*list, static_cast<double>(repo.visibleStartUs),
                                   static_cast<double>(repo.visibleEndUs))
                     : std::span<const double>(*list);
        if (!part.empty())
            fit = signal_utilities::widerOf(fit, signal_utilities::findMinMaxFromSet(part));
    };
    if (id.empty()) {
        for (const auto& [key, list] : data)
            contribute(list);
    } else {
        const auto found = data.find(qs(id));
        if (found != data.end())
            contribute(found->second);
    }
    axis->autoscale = true;
    // Nothing contributed, or a fit the stored form could not hold: the limits stay.
    if (finitePair(fit) && fit.first <= fit.second)
        axis->limits = fit;
    redraw();
    persistRecord();
}

} // namespace instruments::detail
