#pragma once

// The row of one output signal in a component view: a header with the
// signal's colour, name and newest value, and, for a signal with a regular
// time axis and scalar samples, a small recorder of the last 0.1 s to 10 s.
// The recorder is fed by the live data hub and runs only while the row is
// expanded and on screen, so collapsed or scrolled-away rows cost nothing.

#include "quorvane/recorder/recorder_repository.h"
#include "quorvanem/bridge/signal_values.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/instrument_data_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace chart {
class ChartDataController;
class QuorvaneChart;
struct ChartConfig;
} // namespace chart
namespace connection {
class OpenDAQRepository;
}
namespace signals_feature {
class SignalDataRepository;
class SignalsBloc;
class SignalsRepository;
} // namespace signals_feature
namespace ui_kit {
class VisibilityWatcher;
}

namespace component_views {

class LatestValueSlot;

struct OutputSignalScopeDeps
{
    connection::OpenDAQRepository& repository;
    signals_feature::SignalsRepository& catalogue;
    signals_feature::SignalsBloc& signalsBloc;
    signals_feature::SignalDataRepository& signalData;
    // Pushes the full component page of `globalId` over `context`.
    std::function<void(QWidget* context, const QString& globalId, const QString& parentName)>
        openComponentPage = {};
};

struct OutputSignalScopeInputs
{
    QString componentId;
    // Catalogue form: the global id without the root segment.
    QString signalId;
    bridge::TreeNode signalNode;
    QPointer<LatestValueSlot> latestValues;
    bool readOnly = false;
    bool disconnected = false;
    // Known to the catalogue, a regular time axis, no dimensions.
    bool scopeable = false;
    QString componentName;
};

// "config_scope_" + component id + "_" + signal id.
QString scopeWidgetId(const QString& componentId, const QString& signalId);
// The value-axis label: exponential with 2 decimals for |y| >= 100000 or
// below 0.0001 (not 0), else 2, 4 or 6 decimals by size.
QString formatY(double y);
// The header's newest value: a floating-point value with 5 decimals and the
// unit, other values as their text.
QString latestValueText(const bridge::LatestSignalValue& value);
// Display windows in menu order: label and span in microseconds.
const std::vector<std::pair<QString, std::int64_t>>& scopeWindows();
std::int64_t scopeWindowSpan(const QString& label);

class OutputSignalScope : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kChartHeight = 240;
    static constexpr int kRedrawPeriodMs = 10;
    static constexpr std::uint32_t kUnknownColor = 0xFF4A78D8;

    OutputSignalScope(OutputSignalScopeDeps deps, OutputSignalScopeInputs inputs,
                      QWidget* parent = nullptr);
    ~OutputSignalScope() override;

    // A new drawing of the owner; a change of the scopeable flag reconciles
    // the scope later.
    void setInputs(OutputSignalScopeInputs inputs);
    const OutputSignalScopeInputs& inputs() const { return m_inputs; }

    const QString& widgetId() const { return m_widgetId; }
    bool isExpanded() const { return m_expanded; }
    bool isScopeVisible() const { return m_visible; }
    bool isRunning() const { return m_recorder != nullptr; }
    bool hasRedrawTimer() const { return m_timer != nullptr; }
    const QString& windowLabel() const { return m_window; }
    const instruments::RecorderRepository* recorder() const { return m_recorder.get(); }
    int restarts() const { return m_restarts; }
    // The chart config the next redraw gives the chart; none while not running.
    std::optional<chart::ChartConfig> chartConfig() const;

    // The operator's gestures, also for tests.
    void toggle();
    void chooseWindow(const QString& label);
    void openSettings();
    // What a visibility report does, run as a later task.
    void onVisibilityChanged(double fraction);

    // The widgets, for tests.
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* editButton() const { return m_edit; }
    QLabel* valueLabel() const { return m_valueLabel; }
    QPushButton* viewButton() const { return m_viewButton; }
    QComboBox* windowMenu() const { return m_windowMenu; }
    QWidget* windowRow() const { return m_windowRow; }
    chart::QuorvaneChart* chart() const { return m_chart; }
    QWidget* chartBlock() const { return m_chartBlock; }

private:
    QCoro::Task<> start();
    void stop();
    void reconcile();
    QCoro::Task<> reconcileTask();
    void onCatalogue();
    void redrawTick();
    // Gives the chart the recorder's map with its matching axes, unless drawn already;
    // `dataGiven`: the map reached the chart through the recorder.
    void drawChart(bool dataGiven);
    void onData(const common::InstrumentData& data);
    void refreshHeader();
    void refreshValue(const bridge::LatestSignalValue& value);
    void bindValues();
    void rename();
    std::optional<common::SignalInfo> known() const;

    OutputSignalScopeDeps m_deps;
    OutputSignalScopeInputs m_inputs;
    QString m_widgetId;
    bool m_expanded = true;
    bool m_visible = true;
    bool m_busy = false;
    bool m_disposed = false;
    QString m_window = QStringLiteral("0.2s");
    std::unique_ptr<instruments::RecorderRepository> m_recorder;
    std::unique_ptr<common::InstrumentDataController> m_dataChannel;
    std::unique_ptr<chart::ChartDataController> m_chartChannel;
    std::unique_ptr<QTimer> m_timer;
    std::int64_t m_redraws = 0;
    // What the chart was last given.
    chart::ChartData m_drawnData;
    std::int64_t m_drawnSpan = 0;
    instruments::YAxisProperties::Limits m_drawnLimits;
    int m_restarts = 0;
    QMetaObject::Connection m_valueConnection;
    QPointer<LatestValueSlot> m_boundSlot;

    QToolButton* m_expand = nullptr;
    QWidget* m_dot = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_edit = nullptr;
    QLabel* m_valueLabel = nullptr;
    QPushButton* m_viewButton = nullptr;
    QWidget* m_windowRow = nullptr;
    QComboBox* m_windowMenu = nullptr;
    QWidget* m_chartBlock = nullptr;
    chart::QuorvaneChart* m_chart = nullptr;
    ui_kit::VisibilityWatcher* m_watcher = nullptr;
};

} // namespace component_views
