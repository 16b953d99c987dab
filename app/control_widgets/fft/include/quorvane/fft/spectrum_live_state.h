#pragma once

// What the FFT view and the 2-D recorder share on screen: the chart's data
// stream and its replacement, the card with its graph legend and settings
// action, the content area (error texts, an empty area without a drawn
// signal, else the chart) and the colour rule.

#include "quorvane/chart/chart_data_controller.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/fft/spectrum_settings.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/instruments/y_axis_properties.h"

#include <QMargins>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace instruments::spectrum {

class SpectrumLiveState : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    ~SpectrumLiveState() override;

    chart::ChartDataController* chartController() const { return m_chartController; }
    WidgetCard* card() const { return m_card; }
    // Null while the area is empty or shows an error.
    chart::QuorvaneChart* chart() const { return m_chart; }
    // Hands the record to changeWidgetLive.
    void storeLive();

protected:
    SpectrumLiveState(ControlWidgetRecord record, QWidget* parent);

    // The current record's repository.
    virtual SpectrumSettings& spectrumSettings() const = 0;
    // The input ids of the record, for the error texts.
    virtual const std::vector<std::string>& inputIds() const = 0;
    virtual YAxisTextDisplay legendTextDisplay() const { return YAxisTextDisplay::full; }
    // The area's size changed.
    virtual void contentResized() = 0;

    // Closes the chart's stream and gives the chart a new one.
    void replaceChartController();
    void applyColourRule();
    // Sends a copy of the visible pairs under "id".
    void publish(std::vector<double> pairs);
    // A new card around a new content area inset by `margins`; the chart is
    // named `chartName`. Returns the area, for children laid over the chart.
    QWidget* replaceCard(QMargins margins, const QString& chartName);

    void catalogueUpdated() override { replaceChartController(); }

    QPointer<QWidget> m_content;

private:
    QPointer<chart::ChartDataController> m_chartController;
    QPointer<WidgetCard> m_card;
    QPointer<chart::QuorvaneChart> m_chart;
};

} // namespace instruments::spectrum
