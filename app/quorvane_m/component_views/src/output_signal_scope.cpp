#include "quorvane_m/component_views/output_signal_scope.h"

#include "quorvane/chart/chart_config.h"
#include "quorvane/chart/chart_data_controller.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/instruments/legend_item.h"
#include "quorvane_m/component/attribute_list.h"
#include "quorvane_m/component_views/live_signal_values.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/visibility_watcher.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace component_views {

namespace {

void logScopeError(const std::exception_ptr& error)
{
    shell::logError(error);
}

// The signal's name on one line with an ellipsis; a tap opens its page.
class ScopeNameLabel final : public QLabel
{
public:
    ScopeNameLabel(std::function<void()> onTap, QWidget* parent)
        : QLabel(parent), m_onTap(std::move(onTap))
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
    }

    void setFullText(const QString& text)
    {
        m_full = text;
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onTap)
            m_onTap();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }

    std::function<void()> m_onTap;
    QString m_full;
};

QToolButton* scopeIconButton(const QString& glyph, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setFont(ui_kit::iconFont(24));
    button->setAutoRaise(true);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; "
                                         "border: none; } QToolButton:disabled { color: %2; }")
                              .arg(color.name(), ui_kit::colors::disabledText.name()));
    return button;
}

QString monospaceFamily()
{
    static const QString family =
        QFontDatabase::hasFamily(QStringLiteral("PTMono"))
            ? QStringLiteral("PTMono")
            : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

} // namespace

QString scopeWidgetId(const QString& componentId, const QString& signalId)
{
    return QStringLiteral("config_scope_") + componentId + QLatin1Char('_') + signalId;
}

QString formatY(double y)
{
    const double a = std::fabs(y);
    if (a != 0.0 && (a >= 100000.0 || a < 0.0001)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2e", y);
        // printf pads the exponent to two digits; the label has none.
        QString text = QString::fromLatin1(buffer);
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        if (e < 0)
            return text;
        const QString mantissa = text.left(e);
        const QChar sign = text.at(e + 1);
        QString digits = text.mid(e + 2);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        return mantissa + QLatin1Char('e') + sign + digits;
    }
    const int decimals = a >= 100.0 ? 2 : a >= 1.0 ? 4 : 6;
    return QString::number(y, 'f', decimals);
}

QString latestValueText(const bridge::LatestSignalValue& value)
{
    QString text;
    if (value.value.typeId() == QMetaType::Double)
        text = QString::number(value.value.toDouble(), 'f', 5);
    else
        text = value.value.toString();
    const QString unit = value.unit.value_or(QString());
    if (!unit.isEmpty() && text != QLatin1String("Used by a Reader"))
        text += QLatin1Char(' ') + unit;
    return text;
}

const std::vector<std::pair<QString, std::int64_t>>& scopeWindows()
{
    static const std::vector<std::pair<QString, std::int64_t>> windows{
        {QStringLiteral("0.1s"), 100000}, {QStringLiteral("0.2s"), 200000},
        {QStringLiteral("0.5s"), 500000}, {QStringLiteral("1s"), 1000000},
        {QStringLiteral("2s"), 2000000},  {QStringLiteral("5s"), 5000000},
        {QStringLiteral("10s"), 10000000}};
    return windows;
}

std::int64_t scopeWindowSpan(const QString& label)
{
    for (const auto& [name, span] : scopeWindows())
        if (name == label)
            return span;
    return 200000;
}

OutputSignalScope::OutputSignalScope(OutputSignalScopeDeps deps, OutputSignalScopeInputs inputs,
                                     QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_inputs(std::move(inputs)),
      m_widgetId(scopeWidgetId(m_inputs.componentId, m_inputs.signalId))
{
    setObjectName(QStringLiteral("scope_") + m_inputs.signalId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    m_expand = scopeIconButton(QStringLiteral("expand_more"), Qt::white, this);
    m_expand->setObjectName("ScopeExpand");
    connect(m_expand, &QToolButton::clicked, this, [this] { toggle(); });
    header->addWidget(m_expand);
    m_dot = new QWidget(this);
    m_dot->setObjectName("ScopeDot");
    m_dot->setFixedSize(14, 14);
    header->addWidget(m_dot);
    auto* name = new ScopeNameLabel([this] { openSettings(); }, this);
    name->setObjectName("ScopeName");
    name->setStyleSheet(QStringLiteral("color: white; font-size: 20px; background: transparent"));
    m_name = name;
    header->addWidget(m_name, 1);
    m_edit = scopeIconButton(QStringLiteral("edit"), ui_kit::colors::primary, this);
    m_edit->setObjectName("ScopeEdit");
    connect(m_edit, &QToolButton::clicked, this, [this] { rename(); });
    header->addWidget(m_edit);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* valueRow = new QHBoxLayout();
    valueRow->setContentsMargins(0, 0, 0, 0);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setObjectName("ScopeValue");
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_valueLabel->setStyleSheet(
        QStringLiteral("color: white; font-size: 20px; background: transparent"));
    m_valueLabel->hide();
    valueRow->addWidget(m_valueLabel, 1);
    m_viewButton = new QPushButton(property_editing::structTypeLabel(), this);
    m_viewButton->setObjectName("ScopeView");
    m_viewButton->setFlat(true);
    m_viewButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 20px; "
                                               "background: transparent; border: none; }")
                                    .arg(ui_kit::colors::primary.name()));
    m_viewButton->hide();
    connect(m_viewButton, &QPushButton::clicked, this, [this] {
        if (!m_boundSlot || !m_boundSlot->last())
            return;
        common::runDetached(
            property_editing::showCallableResultDialog(
                this, QString(),
                property_editing::parseCallableResult(m_boundSlot->last()->value.toString()),
                m_inputs.signalNode.name),
            logScopeError);
    });
    valueRow->addWidget(m_viewButton);
    auto* info = scopeIconButton(QStringLiteral("info"), Qt::white, this);
    info->setObjectName("ScopeInfo");
    connect(info, &QToolButton::clicked, this, [this] { openSettings(); });
    valueRow->addWidget(info);
    right->addLayout(valueRow);

    m_windowRow = new QWidget(this);
    m_windowRow->setObjectName("ScopeWindowRow");
    auto* windowLayout = new QHBoxLayout(m_windowRow);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(shell::AppLocalizations::displayDuration, m_windowRow);
    caption->setStyleSheet(
        QStringLiteral("color: white; font-size: 14px; background: transparent"));
    windowLayout->addWidget(caption);
    m_windowMenu = new QComboBox(m_windowRow);
    m_windowMenu->setObjectName("ScopeWindowMenu");
    for (const auto& [label, span] : scopeWindows())
        m_windowMenu->addItem(label);
    m_windowMenu->setCurrentText(m_window);
    m_windowMenu->setStyleSheet(
        QStringLiteral("QComboBox { color: white; font-size: 14px; background: #2B2B2B; } "
                       "QComboBox QAbstractItemView { color: white; background: #2B2B2B; }"));
    connect(m_windowMenu, &QComboBox::activated, this,
            [this](int index) { chooseWindow(m_windowMenu->itemText(index)); });
    windowLayout->addWidget(m_windowMenu);
    right->addWidget(m_windowRow, 0, Qt::AlignRight);
    header->addLayout(right);
    column->addLayout(header);

    m_chartBlock = new QWidget(this);
    m_chartBlock->setObjectName("ScopeChartBlock");
    m_chartBlock->setFixedHeight(kChartHeight);
    auto* chartLayout = new QVBoxLayout(m_chartBlock);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chart = new chart::QuorvaneChart(m_chartBlock);
    m_chart->setObjectName("ScopeChart");
    chartLayout->addWidget(m_chart);
    column->addWidget(m_chartBlock);

    m_watcher = new ui_kit::VisibilityWatcher(
        this, QStringLiteral("visibility_") + m_widgetId, [this](double fraction) {
            QTimer::singleShot(0, this, [this, fraction] { onVisibilityChanged(fraction); });
        });
    m_deps.signalsBloc.listen(this,
                              [this](const signals_feature::SignalsState&) { onCatalogue(); });
    bindValues();
    refreshHeader();
    // First attachment: the start waits for the drawing to end.
    QTimer::singleShot(0, this, [this] {
        if (m_inputs.scopeable && m_expanded && m_visible && !isRunning())
            common::runDetached(start(), logScopeError);
    });
}

OutputSignalScope::~OutputSignalScope()
{
    m_disposed = true;
    m_timer.reset();
    m_deps.signalData.removeWidget(m_widgetId.toStdString());
    m_dataChannel.reset();
    if (m_chartChannel)
        m_chartChannel->close();
}

void OutputSignalScope::setInputs(OutputSignalScopeInputs inputs)
{
    const bool scopeableChanged = inputs.scopeable != m_inputs.scopeable;
    m_inputs = std::move(inputs);
    bindValues();
    refreshHeader();
    if (scopeableChanged)
        QTimer::singleShot(0, this, [this] { reconcile(); });
}

std::optional<common::SignalInfo> OutputSignalScope::known() const
{
    return m_deps.catalogue.getSignalById(m_inputs.signalId.toStdString());
}

QCoro::Task<> OutputSignalScope::start()
{
    auto& data = m_deps.signalData;
    const std::string id = m_widgetId.toStdString();
    if (m_disposed) {
        data.removeWidget(id);
        co_return;
    }
    QPointer<OutputSignalScope> self(this);
    const auto info = known();
    std::vector<common::SignalInfo> list;
    if (info)
        list.push_back(*info);
    const std::int64_t span = scopeWindowSpan(m_window);
    m_recorder = std::make_unique<instruments::RecorderRepository>(span, list);
    m_recorder->singleYAxis = true;
    m_recorder->singleYAxisProperties = instruments::YAxisProperties::empty(
        info ? info->color : kUnknownColor, 1,
        info ? info->nameWithDevice() : m_inputs.signalNode.name.toStdString());
    m_recorder->singleYAxisProperties->autoscale = true;
    m_chartChannel = std::make_unique<chart::ChartDataController>();
    m_chart->setDataController(m_chartChannel.get());
    m_dataChannel = std::make_unique<common::InstrumentDataController>();
    connect(m_dataChannel.get(), &common::InstrumentDataController::delivered, this,
            [this](const common::InstrumentData& delivered) { onData(delivered); });
    const auto* model = m_recorder.get();
    const std::string signalId = m_inputs.signalId.toStdString();
    data.sendController(id, m_dataChannel.get());
    data.addWidgetSignals({signalId}, id);
    co_await data.subscribeToSignal(signalId, id, common::DataType::recorder, span);
    if (!self || self->m_disposed) {
        data.removeWidget(id);
        co_return;
    }
    // Stopped (or started anew) while the subscription was made.
    if (self->m_recorder.get() != model) {
        if (!self->isRunning())
            data.removeWidget(id);
        co_return;
    }
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kRedrawPeriodMs);
    connect(m_timer.get(), &QTimer::timeout, this, [this] { redrawTick(); });
    m_timer->start();
    refreshHeader();
}

void OutputSignalScope::stop()
{
    m_timer.reset();
    m_deps.signalData.removeWidget(m_widgetId.toStdString());
    m_dataChannel.reset();
    if (m_chartChannel) {
        m_chartChannel->close();
        m_chartChannel.reset();
    }
    m_recorder.reset();
    m_drawnData.reset();
    if (!m_disposed)
        refreshHeader();
}

void OutputSignalScope::onData(const common::InstrumentData& delivered)
{
    const auto* live = std::get_if<common::LiveData>(&delivered);
    if (!live)
        return;
    instruments::SignalBatches batches;
    for (const auto& [id, value] : *live)
        if (const auto* batch = std::get_if<common::SignalBatch>(&value))
            batches.emplace(id, *batch);
    if (batches.empty() || m_disposed || !m_recorder || !m_chartChannel ||
        m_chartChannel->isClosed())
        return;
    m_recorder->addData(batches, m_chartChannel.get());
    // The chart holds the new points now: its time axis moves with them at once, or it would
    // draw them on the old window until the next redraw, the oldest stretch cut off.
    drawChart(true);
}

std::optional<chart::ChartConfig> OutputSignalScope::chartConfig() const
{
    if (!m_recorder)
        return std::nullopt;
    const auto info = known();
    const QColor color = instruments::argbColor(info ? info->color : kUnknownColor);
    const QString unit = info ? QString::fromStdString(info->unit) : QString();
    const double span = double(m_recorder->displayWindow);
    double newest = 0.0;
    if (m_recorder->chartData) {
        const auto found = m_recorder->chartData->find(m_inputs.signalId);
        if (found != m_recorder->chartData->end() && found->second && found->second->size() >= 2)
            newest = (*found->second)[found->second->size() - 2];
    }
    const chart::TextStyle labels{10.0, Qt::white, monospaceFamily()};

    chart::ChartConfig config;
    config.chartType = chart::ChartType::singleAxis;
    chart::SeriesProperties time;
    time.id = m_inputs.signalId;
    time.labelStyle = labels;
    time.windowLength = m_recorder->displayWindow;
    time.divisions = 5;
    time.min = newest - span;
    time.max = newest;
    time.gridPaint = QPen(QColor(255, 255, 255, 40));
    time.labelFormatter = [newest](double t, double) {
        return QString::number((t - newest) / 1000000.0, 'f', 2) + QLatin1Char('s');
    };
    config.xAxisProperties = std::move(time);

    chart::SeriesProperties axis;
    axis.name = QString::fromStdString(m_recorder->singleYAxisProperties->name);
    axis.id = QStringLiteral("Y1");
    axis.labelStyle = labels;
    const auto limits = m_recorder->singleYAxisProperties->limits;
    if (limits.first != limits.second) {
        axis.min = limits.first;
        axis.max = limits.second;
    }
    axis.gridPaint = QPen(QColor(255, 255, 255, 40));
    // The axis strip wraps a label wider than itself, and a unit on the next line reads as
    // the next label's: the unit stays on the value's line (a no-break blank) and goes when
    // the two do not fit; the value above the chart carries it anyway.
    const QFontMetricsF metrics(labels.font());
    const double inset = labels.sizeOr(10.0) - 3.0;
    axis.labelFormatter = [unit, metrics, inset](double y, double width) {
        const QString value = formatY(y);
        if (unit.isEmpty())
            return value;
        const QString whole = value + QChar(0x00A0) + unit;
        return metrics.horizontalAdvance(whole) <= width - inset ? whole : value;
    };
    config.singleAxisProperties = std::move(axis);

    chart::SeriesProperties series;
    series.id = m_inputs.signalId;
    series.name = info ? QString::fromStdString(info->nameWithDevice()) : m_inputs.signalNode.name;
    QPen line(color);
    line.setWidthF(1.5);
    series.linePaint = line;
    series.labelStyle = labels;
    series.labelFormatter = [](double y, double) {
        return formatY(y);
    };
    config.seriesProperties.emplace(series.id, std::move(series));
    config.onScaleStart = [](const auto&) {
    };
    config.onScaleUpdate = [](const auto&) {
    };
    config.onScaleEnd = [](const auto&) {
    };
    config.onLongPressStart = [](const auto&) {
    };
    config.onCursorValues = [](const auto&, const auto&) {
    };
    config.onLongPressEnd = [](const auto&) {
    };
    return config;
}

void OutputSignalScope::redrawTick()
{
    if (m_disposed)
        return;
    drawChart(false);
    ++m_redraws;
}

void OutputSignalScope::drawChart(bool dataGiven)
{
    if (!m_chartChannel || m_chartChannel->isClosed())
        return;
    chart::ChartData data = m_recorder && m_recorder->chartData
                                ? m_recorder->chartData
                                : std::make_shared<const chart::ChartDataMap>();
    const std::int64_t span = m_recorder ? m_recorder->displayWindow : 0;
    const auto limits = m_recorder && m_recorder->singleYAxisProperties
                            ? m_recorder->singleYAxisProperties->limits
                            : instruments::YAxisProperties::Limits{};
    // Published maps never change, so an unchanged map, window and range
    // leave the chart as it is drawn.
    const bool same = m_recorder && m_drawnData && m_drawnData == m_recorder->chartData &&
                      span == m_drawnSpan && limits == m_drawnLimits;
    if (same)
        return;
    if (auto config = chartConfig())
        m_chart->setConfig(std::move(*config));
    m_drawnData = m_recorder ? m_recorder->chartData : nullptr;
    m_drawnSpan = span;
    m_drawnLimits = limits;
    if (!dataGiven)
        m_chartChannel->add(std::move(data));
}

void OutputSignalScope::toggle()
{
    m_expanded = !m_expanded;
    refreshHeader();
    if (m_expanded) {
        if (!isRunning() && m_inputs.scopeable && m_visible)
            common::runDetached(start(), logScopeError);
    } else {
        stop();
    }
}

void OutputSignalScope::chooseWindow(const QString& label)
{
    m_window = label;
    if (m_recorder)
        m_recorder->displayWindow = scopeWindowSpan(label);
    refreshHeader();
}

void OutputSignalScope::openSettings()
{
    if (m_deps.openComponentPage)
        m_deps.openComponentPage(this, m_inputs.signalNode.globalId, m_inputs.componentName);
}

void OutputSignalScope::onVisibilityChanged(double fraction)
{
    if (m_disposed)
        return;
    const bool visible = fraction > 0.0;
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible) {
        if (m_expanded && m_inputs.scopeable && !isRunning())
            common::runDetached(start(), logScopeError);
    } else if (isRunning()) {
        stop();
    }
}

void OutputSignalScope::onCatalogue()
{
    if (m_disposed || m_busy)
        return;
    if (!(m_inputs.scopeable && m_expanded && m_visible && isRunning()) ||
        !m_recorder->knownSignals.empty() || !known())
        return;
    m_busy = true;
    ++m_restarts;
    common::runDetached(
        [](QPointer<OutputSignalScope> self) -> QCoro::Task<> {
            self->stop();
            try {
                co_await self->start();
            } catch (...) {
                if (self)
                    self->m_busy = false;
                throw;
            }
            if (!self)
                co_return;
            self->m_busy = false;
            self->reconcile();
        }(this),
        logScopeError);
}

void OutputSignalScope::reconcile()
{
    common::runDetached(reconcileTask(), logScopeError);
}

QCoro::Task<> OutputSignalScope::reconcileTask()
{
    if (m_disposed || m_busy)
        co_return;
    QPointer<OutputSignalScope> self(this);
    m_busy = true;
    try {
        while (self && !self->m_disposed) {
            if (self->m_inputs.scopeable) {
                if (self->m_expanded && self->m_visible && !self->isRunning()) {
                    co_await self->start();
                    continue;
                }
                break;
            }
            if (!self->isRunning())
                break;
            self->stop();
        }
    } catch (...) {
        if (self)
            self->m_busy = false;
        throw;
    }
    if (self)
        self->m_busy = false;
}

void OutputSignalScope::bindValues()
{
    if (m_boundSlot == m_inputs.latestValues)
        return;
    disconnect(m_valueConnection);
    m_boundSlot = m_inputs.latestValues;
    if (!m_boundSlot)
        return;
    m_valueConnection =
        connect(m_boundSlot.data(), &LatestValueSlot::added, this,
                [this](const bridge::LatestSignalValue& value) { refreshValue(value); });
    if (m_boundSlot->last())
        refreshValue(*m_boundSlot->last());
}

void OutputSignalScope::refreshValue(const bridge::LatestSignalValue& value)
{
    const bool structure = value.type == bridge::LatestSignalValueType::structure;
    m_viewButton->setVisible(structure);
    m_valueLabel->setVisible(!structure);
    if (!structure) {
        const QString text = latestValueText(value);
        m_valueLabel->setToolTip(text);
        // The style sheet's font decides the width; the row must not squeeze the value.
        m_valueLabel->ensurePolished();
        const QString shown = m_valueLabel->fontMetrics().elidedText(text, Qt::ElideRight, 260);
        m_valueLabel->setText(shown);
        m_valueLabel->setMinimumWidth(m_valueLabel->fontMetrics().horizontalAdvance(shown) + 4);
    }
}

void OutputSignalScope::refreshHeader()
{
    const bool scopeable = m_inputs.scopeable;
    m_expand->setVisible(scopeable);
    m_expand->setText(m_expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"));
    const auto info = known();
    m_dot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 7px")
            .arg(instruments::argbColor(info ? info->color : kUnknownColor).name(QColor::HexArgb)));
    static_cast<ScopeNameLabel*>(m_name)->setFullText(m_inputs.signalNode.name);
    m_edit->setVisible(!m_inputs.readOnly);
    m_edit->setEnabled(!m_inputs.disconnected);
    m_windowRow->setVisible(scopeable && m_expanded);
    if (m_windowMenu->currentText() != m_window)
        m_windowMenu->setCurrentText(m_window);
    m_chartBlock->setVisible(scopeable && m_expanded && isRunning());
}

void OutputSignalScope::rename()
{
    if (m_inputs.disconnected)
        return;
    common::runDetached(
        [](QPointer<OutputSignalScope> self, connection::OpenDAQRepository& repository,
           bridge::TreeNode node) -> QCoro::Task<> {
            co_await component::AttributeList::stringDialog(
                self, repository, QStringLiteral("name"), node.name, node);
        }(this, m_deps.repository, m_inputs.signalNode),
        logScopeError);
}

} // namespace component_views
