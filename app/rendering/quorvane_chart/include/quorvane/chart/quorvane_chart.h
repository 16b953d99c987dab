#pragma once

#include "quorvane/chart/chart_config.h"
#include "quorvane/chart/chart_data_controller.h"
#include "quorvane/chart/gestures.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace chart {

struct FrameLayout;

// The chart: vertical axis strips, a line plot or histogram with its bottom strip, and
// marker lines, drawn from the latest data map of the owner's controller. The chart never
// changes a range itself; gestures go to the owner's callbacks.
class QuorvaneChart : public QWidget
{
public:
    explicit QuorvaneChart(QWidget* parent = nullptr);
    ~QuorvaneChart() override;

    void setConfig(ChartConfig config);
    const ChartConfig& config() const { return m_config; }

    // Listens to `controller` from now on (and lets go of the previous one).
    void setDataController(ChartDataController* controller);
    // Shown at the plot's top-right corner while the cursor is shown; the chart owns it.
    void setCursorOverlay(QWidget* overlay);
    // Slop and times of the gestures (the platform's hints by default).
    void setGestureSettings(const GestureSettings& settings);

    // The latest data map (none before the first event).
    const ChartData& data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Children;

    void onData(ChartData data);
    void rebuild();

    ChartConfig m_config;
    QPointer<ChartDataController> m_controller;
    QMetaObject::Connection m_dataConnection;
    QMetaObject::Connection m_closedConnection;
    ChartData m_data;
    std::unique_ptr<Children> m_children;
};

} // namespace chart
