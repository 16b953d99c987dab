#pragma once

// The 2-D recorder on screen: keeps the latest accepted block, autoscales
// from it and draws its visible part as bars.

#include "quorvane/chart/chart_data_controller.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/recorder_2d/recorder_2d_axes.h"

#include <QPointer>
#include <vector>

namespace instruments {

class Recorder2DWidgetState final : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    explicit Recorder2DWidgetState(std::shared_ptr<const Recorder2DWidget> record,
                                   QWidget* parent = nullptr);
    ~Recorder2DWidgetState() override;

    const Recorder2DWidget& recorder() const;
    Recorder2DRepository& repository() const;
    const std::vector<double>& packetBuffer() const { return m_buffer; }
    const recorder2d::Extents& extents() const { return m_extents; }
    chart::ChartDataController* chartController() const { return m_chartController; }
    WidgetCard* card() const { return m_card; }
    chart::QuorvaneChart* chart() const { return m_chart; }

    void horizontalScaleUpdate(const chart::ScaleUpdateDetails& details);
    void horizontalDoubleTap();
    void verticalScaleUpdate(const chart::ScaleUpdateDetails& details);
    void verticalDoubleTap();
    void storeLive();

protected:
    void onData(const common::InstrumentData& data) override;
    void redraw() override;
    bool resolvesFor(const ControlWidget& previous, const ControlWidget& next) const override;
    void recordReplaced(const ControlWidgetRecord& previous) override;
    void catalogueUpdated() override;

private:
    void applyColourRule();
    void replaceChartController();
    void configureChart();
    QWidget* buildContent();

    std::vector<double> m_buffer;
    recorder2d::Extents m_extents;
    spectrum::Range m_builtX = spectrum::kUnsetRange;
    spectrum::Range m_builtY = spectrum::kUnsetRange;
    QPointer<chart::ChartDataController> m_chartController;
    QPointer<WidgetCard> m_card;
    QPointer<QWidget> m_content;
    QPointer<chart::QuorvaneChart> m_chart;
};

// The live view of any 2-D recorder record, or null for another kind.
ControlWidgetLiveState* createRecorder2DView(const ControlWidgetRecord& record,
                                             QWidget* parent = nullptr);

} // namespace instruments
