#pragma once

// The mutable model behind one recorder: it turns fetched sample batches into
// the per-signal point lists the chart draws, keeps them to the window,
// autoscales the axes and holds the pause state with the history loaded while
// paused. Everything runs on the UI thread.
//
// Published maps never change: a merge builds a new map that shares the lists
// it left alone, and a changed list is a new list object, so republishing the
// same map every frame copies nothing. A signal's new points are written after
// the published ones in the buffer they share, and its extremes are kept up
// to date, so that a delivery costs what it adds, not what is held.

#include "quorvane/chart/chart_data_controller.h"
#include "quorvane/chart/chart_types.h"
#include "quorvane/instruments/y_axis_properties.h"
#include "quorvane/recorder/display_clock.h"
#include "quorvanem/common/data_type.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_batch.h"
#include "quorvanem/common/signal_info.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace instruments {

namespace detail {
class HeldPoints;
}

using SignalBatches = common::OrderedMap<std::string, common::SignalBatch>;

// One history request of a paused recorder.
struct PausedRequest
{
    double fromUs = 0.0;
    double toUs = 0.0;
    common::PausedDataType type = common::PausedDataType::zoom;

    friend bool operator==(const PausedRequest&, const PausedRequest&) = default;
};

class RecorderRepository
{
public:
    RecorderRepository(std::int64_t displayWindow, std::vector<common::SignalInfo> knownSignals);

    // Live batches (no type) are decimated or appended; an answer of stored
    // history (its request's type) is merged while paused. The map goes to
    // `sink` after every call but a live batch while paused.
    void addData(const SignalBatches& batches, chart::ChartDataController* sink,
                 std::optional<common::PausedDataType> type = std::nullopt);

    void pause();
    void resume();
    // Switches the axes that autoscaled at pause back on; true when any changed.
    bool restoreAutoscale();
    // The history requests for the new visible range; moves the loaded range.
    std::vector<PausedRequest> planPausedPan(std::int64_t startUs, std::int64_t endUs);
    // Autoscale and the visible range from the chart data.
    void updateProperties();
    // Forgets the chart data, the last displayed time and the display clock.
    void reset();
    // Shares the axis objects and the point lists, nothing else.
    std::shared_ptr<RecorderRepository> copyWith() const;

    // The fields the live display, the record and the views read and write.
    chart::ChartData chartData;
    std::vector<common::SignalInfo> knownSignals;
    common::OrderedMap<std::string, YAxisRef> yAxisProperties;
    bool singleYAxis = false;
    YAxisRef singleYAxisProperties;
    std::uint32_t singleAxisHighlightColor = 0;
    bool isPaused = false;
    std::set<std::string> autoscaledAtPause;
    bool singleAxisAutoscaledAtPause = false;
    std::int64_t visibleStartUs = -1;
    std::int64_t visibleEndUs = 1;
    double chartWidthPx = 1000.0;
    double loadedStartUs = -1.0;
    double loadedEndUs = -1.0;
    common::OrderedMap<std::string, std::uint32_t> axisHighlightColors;
    std::int64_t displayWindow;
    std::optional<double> lastDisplayedUs;
    // The time the chart shows, steered by the samples; it lives here, with
    // the points, so that a display built again goes on where the last one was.
    recorder::DisplayClock displayClock;

    // Bucket width in microseconds for a window on a plot width: the largest
    // 10 ms / k not wider than one pixel's time.
    static double bucketWidthUs(double windowUs, double widthPx);
    // Values the decimation buffer holds at least for a plot width.
    static std::size_t bufferValues(double widthPx);
    // The smallest gap that cuts a sampled signal's line.
    double gapThresholdUs(const std::string& signalId) const;

private:
    using PointList = chart::SeriesData;

    const common::SignalInfo* knownSignal(const std::string& id) const;
    // Decimates into `out` (its values replaced); the batch is read where it lies.
    void decimate(const common::SignalBatch& batch, std::vector<double>& out);
    bool appendAsync(chart::ChartDataMap& map, const std::string& id,
                     const common::SignalBatch& batch);
    void mergeLive(const std::vector<const std::string*>& ids);
    void mergePaused(const SignalBatches& batches, common::PausedDataType type);
    void publish(chart::ChartDataController* sink) const;
    // The store behind a signal's list; made on first use.
    detail::HeldPoints& held(const QString& key);
    // findMinMaxFromSet of a list, from its store when the store holds it.
    std::pair<double, double> extremesOf(const QString& key, const PointList& list) const;

    // Each signal's decimated points of the current delivery (the vectors are reused).
    std::map<std::string, std::vector<double>> m_decimated;
    std::vector<double> m_asyncPoints;
    std::map<QString, std::shared_ptr<detail::HeldPoints>> m_held;
    // The delta of each signal's newest batch on a linear time domain.
    common::OrderedMap<std::string, double> m_linearDeltas;
};

} // namespace instruments
