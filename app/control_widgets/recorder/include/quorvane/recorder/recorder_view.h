#pragma once

// The recorder's live display: a strip chart of its signals that scrolls on a
// smoothed display clock, with its card, legend, error rows, pause button and
// the pause, zoom, pan, axis and cursor interactions. Everything that must
// outlive the view (chart data, axes, window, pause, loaded history) is in the
// record's repository, which the view borrows and never replaces.

#include "quorvane/chart/chart_config.h"
#include "quorvane/chart/chart_data_controller.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/recorder/display_clock.h"
#include "quorvane/recorder/frame_source.h"
#include "quorvane/recorder/recorder.h"

#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace instruments::detail {

class RecorderBodyWidget;
class CursorReadout;

class RecorderState final : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    static constexpr std::int64_t kMinLiveWindowUs = 500000;
    static constexpr std::int64_t kMinPausedWindowUs = 1000;
    static constexpr std::int64_t kMaxWindowUs = 60000000;

    RecorderState(std::shared_ptr<const Recorder> record, recorder::RecorderPlatform platform,
                  QWidget* parent = nullptr);
    ~RecorderState() override;

    const Recorder& recorder() const { return *m_recorder; }
    RecorderRepository& repository() const { return *m_recorder->recorderRepository(); }
    const std::vector<common::SignalInfo>& activeSignals() const { return m_signals; }
    const std::vector<std::string>& missingSignalIds() const { return m_missing; }
    const std::vector<std::string>& inactiveSignalIds() const { return m_inactive; }
    bool isPaused() const { return m_paused; }
    std::int64_t pausedZoomWindowUs() const { return m_pausedZoomWindowUs; }
    const recorder::DisplayClock& displayClock() const { return repository().displayClock; }
    // The displayed time now (0 while unanchored).
    std::int64_t displayedUs() const;
    // The displayed time the chart shows since the last frame.
    std::int64_t displayedTimeUs() const { return m_displayedTimeUs; }
    bool isRunningFrames() const { return m_frameToken.has_value(); }
    chart::QuorvaneChart* chart() const { return m_chart; }
    chart::ChartDataController* chartChannel() const { return m_chartChannel.get(); }
    WidgetCard* card() const { return m_card; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    const chart::CursorValues& cursorValues() const { return m_cursorValues; }
    QWidget* cursorReadout() const;

    // The chart the view would build now for a chart `width` pixels wide.
    chart::ChartConfig chartConfig(double width);
    QString formatSingleYAxisBaseline() const;
    QString errorText() const;
    QString unusedErrorText() const;

    void pause();
    void resume();
    // The card's settings action.
    QCoro::Task<> openRecorderSettings();

    // The handlers the chart gets; public so the view can be driven without pointers.
    void onPlotScaleUpdate(const chart::ScaleUpdateDetails& details);
    void onPlotScaleEnd();
    void onTimeAxisScaleUpdate(const chart::ScaleUpdateDetails& details);
    // An empty id names the shared axis.
    void onAxisDoubleTap(const std::string& id);
    void onAxisScaleStart(const std::string& id);
    void onAxisScaleUpdate(const std::string& id, const chart::ScaleUpdateDetails& details);
    void onAxisScaleEnd(const std::string& id);
    void onCursorValues(const chart::CursorValues& values);

    // The body laid out its chart row `width` pixels wide.
    void chartRowResized(double width);

protected:
    void onData(const common::InstrumentData& data) override;
    void onReset() override;
    void redraw() override;
    void onStarted() override;
    void onResolved() override;
    void onRecordAdopting() override;
    void onRecordAdopted() override;

private:
    void classifySignals();
    void stepClock(const common::LiveData& data);
    void deliver(const SignalBatches& batches, std::optional<common::PausedDataType> type);
    void frame();
    void startFrames();
    void stopFrames();
    void replaceChartChannel();
    void publishAfterNextFrame();
    void updateChart();
    void resumeProducer();
    void restorePaused();
    void refetchPausedZoomIfStale(std::int64_t startUs, std::int64_t endUs);
    void requestHistory(double fromUs, double toUs, std::int64_t windowUs,
                        common::PausedDataType type);
    void zoom(const chart::ScaleUpdateDetails& details, double sensitivity);
    void persistWindow();
    void persistRecord();
    void raiseLiveWindow();
    void widenEqualAxes();
    bool waitingForData() const;
    YAxisRef axisOf(const std::string& id) const;
    std::vector<std::string> activeIds() const;
    QWidget* buildBody();
    QPushButton* buildPauseButton();
    QWidget* buildLegend();
    std::int64_t now() const { return m_platform.clockUs(); }

    std::shared_ptr<const Recorder> m_recorder;
    recorder::RecorderPlatform m_platform;
    std::vector<common::SignalInfo> m_signals;
    std::vector<std::string> m_missing;
    std::vector<std::string> m_inactive;
    bool m_paused = false;
    bool m_adoptingPaused = false;
    std::int64_t m_pausedZoomWindowUs = 0;
    std::unique_ptr<chart::ChartDataController> m_chartChannel;
    chart::CursorValues m_cursorValues;
    std::int64_t m_displayedTimeUs = 0;
    std::optional<int> m_frameToken;
    bool m_shownWaiting = true;
    double m_chartWidth = 0;
    QPointer<chart::QuorvaneChart> m_chart;
    QPointer<CursorReadout> m_readout;
    QPointer<WidgetCard> m_card;
    QPointer<QPushButton> m_pauseButton;
};

} // namespace instruments::detail
