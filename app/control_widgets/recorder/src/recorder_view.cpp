#include "quorvane/recorder/recorder_view.h"

#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/chart/strip_painters.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/legend.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/recorder/recorder_labels.h"
#include "quorvane/recorder/recorder_texts.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/fixed_text.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <span>

namespace instruments::detail {

namespace {

constexpr std::uint32_t kTransparent = 0x00000000;
constexpr int kBaselineRowHeight = 20;
constexpr double kLivePinch = 0.01;
constexpr double kControlPinch = 0.5;
constexpr double kAxisStep = 0.002;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QColor argb(std::uint32_t color)
{
    return QColor::fromRgba(color);
}

std::string displayName(const common::SignalInfo& info)
{
    if (info.deviceLabel && !info.deviceLabel->empty())
        return *info.deviceLabel + "/" + info.name;
    return info.name;
}

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool finitePair(const YAxisProperties::Limits& limits)
{
    return std::isfinite(limits.first) && std::isfinite(limits.second);
}

QStringList joined(const std::vector<std::string>& ids)
{
    QStringList list;
    for (const auto& id : ids)
        list << qs(id);
    return list;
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

// The box in the plot's top right corner while the cursor is held.
class CursorReadout final : public QWidget
{
public:
    struct Row
    {
        QColor color;
        QString text;
    };

    explicit CursorReadout(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName("cursorReadout");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setRows({});
    }

    void setRows(std::vector<Row> rows)
    {
        m_rows = std::move(rows);
        setFixedSize(100, static_cast<int>(m_rows.size()) * 20 + 16);
        update();
    }
    const std::vector<Row>& rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 190));
        painter.setFont(gauges::monoFont(12));
        int y = 8;
        for (const Row& row : m_rows) {
            painter.fillRect(QRect(8, y + 5, 10, 10), row.color);
            painter.setPen(Qt::white);
            painter.drawText(QRect(24, y, width() - 28, 20), Qt::AlignVCenter | Qt::AlignLeft,
                             row.text);
            y += 20;
        }
    }

private:
    std::vector<Row> m_rows;
};

// The body: error rows, the baseline row and the chart (or the waiting display),
// laid out by the height it gets.
class RecorderBodyWidget final : public QWidget
{
public:
    RecorderBodyWidget(RecorderState* state, QWidget* missing, QWidget* inactive, QWidget* baseline,
                       QWidget* chartRow, bool withSignals, std::size_t missingCount,
                       std::size_t inactiveCount)
        : QWidget(nullptr), m_state(state), m_missing(missing), m_inactive(inactive),
          m_baseline(baseline), m_chartRow(chartRow), m_withSignals(withSignals),
          m_missingCount(missingCount), m_inactiveCount(inactiveCount)
    {
        setObjectName("recorderBody");
        for (QWidget* child : {m_missing, m_inactive, m_baseline, m_chartRow}) {
            if (child)
                child->setParent(this);
        }
    }

    QWidget* chartRow() const { return m_chartRow; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    void showEvent(QShowEvent*) override { arrange(); }

private:
    void arrange()
    {
        const int w = width();
        const int h = height();
        if (!m_withSignals) {
            QWidget* only = m_inactive ? m_inactive : m_missing;
            if (only)
                only->setGeometry(0, 0, w, h);
            return;
        }
        const auto rows = recorder::bodyRows(h, m_missingCount, m_inactiveCount, m_baseline);
        double y = 0;
        const auto place = [&](QWidget* child, double rowHeight) {
            if (child) {
                child->setGeometry(0, static_cast<int>(std::lround(y)), w,
                                   static_cast<int>(std::lround(rowHeight)));
                child->setVisible(rowHeight > 0);
            }
            y += rowHeight;
        };
        place(m_missing, rows.missing);
        place(m_inactive, rows.inactive);
        place(m_baseline, rows.baseline);
        place(m_chartRow, rows.chart);
        if (m_chartRow)
            m_state->chartRowResized(m_chartRow->width());
    }

    RecorderState* m_state;
    QWidget* m_missing;
    QWidget* m_inactive;
    QWidget* m_baseline;
    QWidget* m_chartRow;
    bool m_withSignals;
    std::size_t m_missingCount;
    std::size_t m_inactiveCount;
};

namespace {

// The chart's row: the chart fills it; the state keeps the chart across rebuilds.
class ChartRow final : public QWidget
{
public:
    explicit ChartRow(chart::QuorvaneChart* chart) : m_chart(chart)
    {
        setObjectName("chartRow");
        m_chart->setParent(this);
        m_chart->show();
    }
    ~ChartRow() override
    {
        if (m_chart)
            m_chart->setParent(nullptr);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_chart)
            m_chart->setGeometry(rect());
    }

private:
    QPointer<chart::QuorvaneChart> m_chart;
};

// The spinner above "Waiting for data", each shown only when the row is tall enough.
class WaitingRow final : public QWidget
{
public:
    WaitingRow()
    {
        setObjectName("waitingForData");
        m_spinner = new QProgressBar(this);
        m_spinner->setObjectName("spinner");
        m_spinner->setRange(0, 0);
        m_spinner->setTextVisible(false);
        m_spinner->setFixedSize(80, 6);
        m_text = new QLabel(recorder_texts::waitingForData, this);
        m_text->setObjectName("waitingText");
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setStyleSheet("color: white;");
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const bool spinner = height() > 35;
        const bool text = height() > 65;
        m_spinner->setVisible(spinner);
        m_text->setVisible(text);
        const int textHeight = text ? m_text->sizeHint().height() : 0;
        const int total = (spinner ? m_spinner->height() + 8 : 0) + textHeight;
        int y = (height() - total) / 2;
        if (spinner) {
            m_spinner->move((width() - m_spinner->width()) / 2, y);
            y += m_spinner->height() + 8;
        }
        if (text)
            m_text->setGeometry(0, y, width(), textHeight);
    }

private:
    QProgressBar* m_spinner;
    QLabel* m_text;
};

// A red self-fitting text, 5 to 18 points on two lines, named for accessibility.
QWidget* redText(const QString& text, const QString& accessibleName)
{
    auto* fit = new AutoFitText(text, gauges::monoFont(18), ErrorWidget::kAccentRed, 2, 5, 18);
    fit->setAccessibleName(accessibleName);
    fit->setObjectName(accessibleName);
    return fit;
}

} // namespace

RecorderState::RecorderState(std::shared_ptr<const Recorder> record,
                             recorder::RecorderPlatform platform, QWidget* parent)
    : ControlWidgetLiveState(record, parent), m_recorder(std::move(record)),
      m_platform(std::move(platform)),
      m_chartChannel(std::make_unique<chart::ChartDataController>())
{
    // What the caller left out comes from the system.
    if (!m_platform.frames || !m_platform.clockUs || !m_platform.controlHeld) {
        const auto system = recorder::RecorderPlatform::system();
        if (!m_platform.frames)
            m_platform.frames = system.frames;
        if (!m_platform.clockUs)
            m_platform.clockUs = system.clockUs;
        if (!m_platform.controlHeld)
            m_platform.controlHeld = system.controlHeld;
    }
    setObjectName("recorder");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chart = new chart::QuorvaneChart(this);
    m_chart->setObjectName("recorderChart");
    m_chart->hide();
    m_chart->setDataController(m_chartChannel.get());
    m_readout = new CursorReadout;
    m_chart->setCursorOverlay(m_readout);
}

RecorderState::~RecorderState()
{
    auto& repo = repository();
    if (repo.lastDisplayedUs)
        repo.lastDisplayedUs = static_cast<double>(displayedUs());
    if (m_paused) {
        const auto& pauseRecorder = m_recorder->recorderCallbacks().pauseRecorder;
        if (pauseRecorder)
            pauseRecorder(m_recorder->id(), m_recorder->signalIds(), false);
    }
    stopFrames();
    m_chartChannel->close();
    // The chart listens to the channel; it goes first.
    delete m_card;
    delete m_chart;
}

std::int64_t RecorderState::displayedUs() const
{
    return repository().displayClock.displayedUs(now());
}

QWidget* RecorderState::cursorReadout() const
{
    return m_readout;
}

std::vector<std::string> RecorderState::activeIds() const
{
    std::vector<std::string> ids;
    for (const auto& info : m_signals)
        ids.push_back(info.id);
    return ids;
}

YAxisRef RecorderState::axisOf(const std::string& id) const
{
    auto& repo = repository();
    if (id.empty())
        return repo.singleYAxisProperties;
    const auto found = repo.yAxisProperties.find(id);
    return found == repo.yAxisProperties.end() ? nullptr : found->second;
}

bool RecorderState::waitingForData() const
{
    return !repository().lastDisplayedUs.has_value();
}

// --- signals ---------------------------------------------------------------

void RecorderState::classifySignals()
{
    auto& repo = repository();
    m_signals.clear();
    m_missing.clear();
    m_inactive.clear();
    const auto& resolved = resolvedSignals();
    for (const auto& info : resolved) {
        if (!info.used) {
            if (!contains(m_inactive, info.id))
                m_inactive.push_back(info.id);
            continue;
        }
        if (repo.yAxisProperties.find(info.id) == repo.yAxisProperties.end()) {
            auto axis = YAxisProperties::empty(
                info.color, saturatingInt64(m_recorder->lineThickness()), displayName(info));
            repo.yAxisProperties[info.id] = axis;
        }
        m_signals.push_back(info);
    }
    for (const auto& id : m_recorder->signalIds()) {
        const bool found = std::any_of(resolved.begin(), resolved.end(),
                                       [&](const auto& info) { return info.id == id; });
        if (!found && !contains(m_missing, id))
            m_missing.push_back(id);
    }
}

void RecorderState::onResolved()
{
    classifySignals();
    if (m_signals.empty())
        replaceChartChannel();
}

void RecorderState::onStarted()
{
    m_paused = repository().isPaused;
    // A display built again shows where the last one was, not time 0.
    if (repository().displayClock.isAnchored())
        m_displayedTimeUs = displayedUs();
    if (!m_paused)
        startFrames();
    if (m_paused) {
        restorePaused();
    } else {
        const auto& pauseRecorder = m_recorder->recorderCallbacks().pauseRecorder;
        if (pauseRecorder)
            pauseRecorder(m_recorder->id(), m_recorder->signalIds(), false);
    }
    widenEqualAxes();
}

void RecorderState::widenEqualAxes()
{
    for (auto& [id, axis] : repository().yAxisProperties) {
        if (axis && axis->limits.first == axis->limits.second)
            axis->limits = recorder::widenedLimits(axis->limits);
    }
}

void RecorderState::onRecordAdopting()
{
    auto next = std::dynamic_pointer_cast<const Recorder>(record());
    if (!next)
        return;
    m_recorder = std::move(next);
    auto& repo = repository();
    repo.displayWindow = m_recorder->displayWindowInMicroseconds();
    m_adoptingPaused = repo.isPaused;
    if (m_paused && !m_adoptingPaused)
        resume();
}

void RecorderState::onRecordAdopted()
{
    if (!m_paused && m_adoptingPaused)
        restorePaused();
    auto& repo = repository();
    const auto& ids = m_recorder->signalIds();
    std::vector<std::string> dropped;
    for (const auto& [id, axis] : repo.yAxisProperties) {
        if (!contains(ids, id))
            dropped.push_back(id);
    }
    for (const auto& id : dropped)
        repo.yAxisProperties.erase(id);
    if (repo.displayWindow < kMinLiveWindowUs)
        repo.displayWindow = kMinLiveWindowUs;
}

// --- data ------------------------------------------------------------------

void RecorderState::onData(const common::InstrumentData& data)
{
    if (const auto* live = std::get_if<common::LiveData>(&data)) {
        if (m_paused)
            return;
        stepClock(*live);
        SignalBatches batches;
        for (const auto& [id, value] : *live) {
            if (const auto* batch = std::get_if<common::SignalBatch>(&value))
                batches.emplace(id, *batch);
        }
        deliver(batches, std::nullopt);
        return;
    }
    const auto& answer = std::get<common::PausedData>(data);
    if (!m_paused)
        return;
    deliver(answer.batches, answer.type);
}

void RecorderState::stepClock(const common::LiveData& data)
{
    const common::SignalBatch* reference = nullptr;
    bool sampled = false;
    for (const auto& info : m_signals) {
        if (info.delta <= 0)
            continue;
        const auto found = data.find(info.id);
        if (found == data.end())
            continue;
        const auto* batch = std::get_if<common::SignalBatch>(&found->second);
        if (batch && batch->isNotEmpty()) {
            reference = batch;
            sampled = true;
            break;
        }
    }
    if (!reference) {
        for (const auto& [id, value] : data) {
            const auto* batch = std::get_if<common::SignalBatch>(&value);
            if (batch && batch->isNotEmpty()) {
                reference = batch;
                break;
            }
        }
    }
    if (!reference)
        return;
    const double last = reference->lastTime();
    const std::int64_t at = now();
    if (!repository().displayClock.step(last, sampled, at, repository().displayWindow))
        return;
    repository().lastDisplayedUs =
        static_cast<double>(*repository().displayClock.lastSampleTimeUs());
    m_displayedTimeUs = repository().displayClock.displayedUs(at);
}

void RecorderState::deliver(const SignalBatches& batches,
                            std::optional<common::PausedDataType> type)
{
    const auto& checkExistence = m_recorder->callbacks().checkExistence;
    SignalBatches used;
    for (const auto& info : m_signals) {
        const auto found = batches.find(info.id);
        if (found == batches.end()) {
            if (checkExistence && !contains(m_inactive, info.id))
                checkExistence(info.id);
            continue;
        }
        used.emplace(info.id, found->second);
    }
    if (!used.empty())
        repository().addData(used, m_chartChannel.get(), type);
    // The card follows deliveries only where they change what it shows.
    if (m_shownWaiting != waitingForData())
        redraw();
    else
        updateChart();
}

// --- frames ----------------------------------------------------------------

void RecorderState::startFrames()
{
    if (m_frameToken || !m_platform.frames)
        return;
    m_frameToken = m_platform.frames->subscribe([this] { frame(); });
}

void RecorderState::stopFrames()
{
    if (!m_frameToken)
        return;
    m_platform.frames->unsubscribe(*m_frameToken);
    m_frameToken.reset();
}

void RecorderState::frame()
{
    if (m_paused)
        return;
    if (repository().displayClock.isAnchored()) {
        const std::int64_t shown = displayedUs();
        if (shown != m_displayedTimeUs) {
            m_displayedTimeUs = shown;
            updateChart();
        }
    }
    if (!m_chartChannel->isClosed())
        m_chartChannel->add(repository().chartData);
}

void RecorderState::replaceChartChannel()
{
    auto fresh = std::make_unique<chart::ChartDataController>();
    m_chartChannel->close();
    if (m_chart)
        m_chart->setDataController(fresh.get());
    m_chartChannel = std::move(fresh);
}

void RecorderState::publishAfterNextFrame()
{
    if (!m_platform.frames)
        return;
    m_platform.frames->afterNextFrame(this, [this] {
        if (!m_chartChannel->isClosed())
            m_chartChannel->add(repository().chartData);
    });
}

void RecorderState::onReset()
{
    if (!isStarted())
        return;
    replaceChartChannel();
    auto& repo = repository();
    repo.reset();
    const bool wasPaused = m_paused;
    m_paused = false;
    repo.isPaused = false;
    repository().displayClock.clear();
    m_displayedTimeUs = 0;
    if (wasPaused)
        resumeProducer();
    startFrames();
    publishAfterNextFrame();
    redraw();
}

// --- pause and history -----------------------------------------------------

void RecorderState::pause()
{
    if (m_paused || !repository().displayClock.isAnchored())
        return;
    replaceChartChannel();
    m_paused = true;
    stopFrames();
    const auto& pauseRecorder = m_recorder->recorderCallbacks().pauseRecorder;
    if (pauseRecorder)
        pauseRecorder(m_recorder->id(), m_recorder->signalIds(), true);
    auto& repo = repository();
    repo.pause();
    const std::int64_t d = displayedUs();
    const std::int64_t w = repo.displayWindow;
    repo.visibleStartUs = d - w;
    repo.visibleEndUs = d;
    repo.loadedEndUs = static_cast<double>(d);
    repo.loadedStartUs = static_cast<double>(d - w) - static_cast<double>(w) / 3;
    m_pausedZoomWindowUs = w;
    requestHistory(repo.loadedStartUs, repo.loadedEndUs, w, common::PausedDataType::zoom);
    redraw();
}

void RecorderState::resume()
{
    if (!m_paused)
        return;
    replaceChartChannel();
    auto& repo = repository();
    m_paused = false;
    repo.isPaused = false;
    repository().displayClock.clear();
    m_displayedTimeUs = 0;
    repo.chartData = std::make_shared<const chart::ChartDataMap>();
    // Unanchored, the chart would show an empty range at time 0: wait for a sample instead.
    repo.lastDisplayedUs.reset();
    const bool changed = repo.restoreAutoscale();
    if (repo.displayWindow < kMinLiveWindowUs) {
        repo.displayWindow = kMinLiveWindowUs;
        persistWindow();
    } else if (changed) {
        persistWindow();
    }
    startFrames();
    resumeProducer();
    m_cursorValues.clear();
    redraw();
}

void RecorderState::resumeProducer()
{
    const auto& pauseRecorder = m_recorder->recorderCallbacks().pauseRecorder;
    if (pauseRecorder)
        pauseRecorder(m_recorder->id(), m_recorder->signalIds(), false);
    repository().resume();
}

void RecorderState::restorePaused()
{
    m_paused = true;
    stopFrames();
    const auto& pauseRecorder = m_recorder->recorderCallbacks().pauseRecorder;
    if (pauseRecorder)
        pauseRecorder(m_recorder->id(), m_recorder->signalIds(), true);
    auto& repo = repository();
    m_pausedZoomWindowUs = repo.displayWindow;
    requestHistory(repo.loadedStartUs, repo.loadedEndUs, repo.displayWindow,
                   common::PausedDataType::zoom);
    publishAfterNextFrame();
}

void RecorderState::refetchPausedZoomIfStale(std::int64_t startUs, std::int64_t endUs)
{
    auto& repo = repository();
    const double w = static_cast<double>(endUs - startUs);
    const double held = static_cast<double>(m_pausedZoomWindowUs);
    const bool needed = static_cast<double>(startUs) < repo.loadedStartUs ||
                        static_cast<double>(endUs) > repo.loadedEndUs || w < 0.75 * held ||
                        w > 1.25 * held;
    if (!needed)
        return;
    repo.loadedStartUs = static_cast<double>(startUs) - w / 3;
    repo.loadedEndUs = static_cast<double>(endUs) + w / 3;
    m_pausedZoomWindowUs = endUs - startUs;
    requestHistory(repo.loadedStartUs, repo.loadedEndUs, endUs - startUs,
                   common::PausedDataType::zoom);
}

void RecorderState::requestHistory(double fromUs, double toUs, std::int64_t windowUs,
                                   common::PausedDataType type)
{
    const auto& getPausedData = m_recorder->recorderCallbacks().getPausedData;
    if (getPausedData)
        getPausedData(m_recorder->id(), activeIds(), {fromUs, toUs}, windowUs,
                      repository().chartWidthPx, type);
}

// --- gestures --------------------------------------------------------------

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

void RecorderState::onCursorValues(const chart::CursorValues& values)
{
    m_cursorValues = values;
    std::vector<CursorReadout::Row> rows;
    for (const auto& entry : values) {
        const QString& key = entry.first;
        const QPointF& point = entry.second;
        const auto info = std::find_if(m_signals.begin(), m_signals.end(),
                                       [&](const auto& s) { return qs(s.id) == key; });
        if (info == m_signals.end())
            continue;
        const YAxisRef axis = axisOf(info->id);
        const int digits = saturatingInt(static_cast<double>(axis ? axis->resolution : 1) + 2);
        rows.push_back({argb(info->color), common::toFixed(point.y(), digits)});
    }
    if (m_readout)
        m_readout->setRows(std::move(rows));
}

void RecorderState::persistWindow()
{
    const auto& changeWidgetLive = m_recorder->callbacks().changeWidgetLive;
    if (!changeWidgetLive)
        return;
    ControlWidgetCopy changes;
    changes.displayWindowInMicroseconds = repository().displayWindow;
    RecorderCopy own;
    own.recorderRepository = m_recorder->recorderRepository();
    changeWidgetLive(m_recorder->copyWith(changes, own));
}

void RecorderState::persistRecord()
{
    const auto& changeWidgetLive = m_recorder->callbacks().changeWidgetLive;
    if (changeWidgetLive)
        changeWidgetLive(m_recorder);
}

void RecorderState::raiseLiveWindow()
{
    if (repository().displayWindow < kMinLiveWindowUs)
        repository().displayWindow = kMinLiveWindowUs;
}

QCoro::Task<> RecorderState::openRecorderSettings()
{
    if (m_recorder->state() != ControlWidgetState::editing)
        co_return;
    auto& repo = repository();
    std::optional<double> shown;
    if (repo.lastDisplayedUs)
        shown = static_cast<double>(displayedUs());
    resume();
    raiseLiveWindow();
    if (shown)
        repo.lastDisplayedUs = shown;
    const auto& build = m_recorder->callbacks().settingsWidget;
    auto* stack = ui_kit::NavigationStack::rootOf(this);
    if (!build || !stack)
        co_return;
    ControlWidgetCopy changes;
    changes.displayWindowInMicroseconds = repo.displayWindow;
    RecorderCopy own;
    own.recorderRepository = m_recorder->recorderRepository();
    const auto opened = m_recorder->copyWith(changes, own);
    QWidget* page = build(*opened);
    if (!page)
        co_return;
    stopFrames();
    QPointer<RecorderState> alive(this);
    const auto changeWidget = m_recorder->callbacks().changeWidget;
    const QVariant answer = co_await stack->push(page);
    if (alive && !alive->m_paused)
        alive->startFrames();
    const auto edited = answer.value<ControlWidgetRecord>();
    if (edited && changeWidget)
        changeWidget(edited);
}

void RecorderState::chartRowResized(double width)
{
    if (width > 0)
        repository().chartWidthPx = width;
    if (width == m_chartWidth)
        return;
    m_chartWidth = width;
    updateChart();
}

// --- building --------------------------------------------------------------

QString RecorderState::formatSingleYAxisBaseline() const
{
    const auto& axis = repository().singleYAxisProperties;
    return axis ? recorder::formatSingleYAxisBaseline(axis->limits) : QString();
}

QString RecorderState::errorText() const
{
    return recorder_texts::missingSignals(joined(m_missing));
}

QString RecorderState::unusedErrorText() const
{
    return recorder_texts::inactiveSignals(joined(m_inactive));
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

QPushButton* RecorderState::buildPauseButton()
{
    auto* button =
        new QPushButton(m_paused ? recorder_texts::playGlyph : recorder_texts::pauseGlyph);
    button->setObjectName("pause");
    button->setFont(ui_kit::iconFont(24));
    button->setFlat(true);
    button->setStyleSheet("color: white; border: none;");
    button->setFixedSize(28, 28);
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_paused)
            resume();
        else
            pause();
    });
    return button;
}

QWidget* RecorderState::buildLegend()
{
    std::vector<YAxisRef> axes;
    for (auto info = m_signals.rbegin(); info != m_signals.rend(); ++info) {
        const YAxisRef axis = axisOf(info->id);
        if (!axis)
            continue;
        auto shown = axis->copyWith(info->nameWithDevice(), m_recorder->singleYAxis()
                                                                ? YAxisTextDisplay::full
                                                                : axis->yAxisTextDisplay);
        shown->axisUnit = info->unit;
        axes.push_back(std::move(shown));
    }
    return new GraphLegend(axes, std::max(0, width() - 20));
}

QWidget* RecorderState::buildBody()
{
    if (m_signals.empty()) {
        QWidget* only = m_inactive.empty()
                            ? redText(errorText(), recorder_texts::errorName)
                            : redText(unusedErrorText(), recorder_texts::unusedErrorName);
        const bool inactive = !m_inactive.empty();
        return new RecorderBodyWidget(this, inactive ? nullptr : only, inactive ? only : nullptr,
                                      nullptr, nullptr, false, 0, 0);
    }
    QWidget* missing =
        m_missing.empty() ? nullptr : redText(errorText(), recorder_texts::errorName);
    QWidget* inactive =
        m_inactive.empty() ? nullptr : redText(unusedErrorText(), recorder_texts::unusedErrorName);
    QWidget* baseline = nullptr;
    const auto& single = repository().singleYAxisProperties;
    if (m_recorder->singleYAxis() && single &&
        single->yAxisTextDisplay == YAxisTextDisplay::baseline) {
        auto* label = new QLabel(formatSingleYAxisBaseline());
        label->setObjectName("baseline");
        label->setFont(gauges::monoFont(12));
        label->setStyleSheet("color: white;");
        label->setContentsMargins(10, 0, 0, 0);
        label->setFixedHeight(kBaselineRowHeight);
        baseline = label;
    }
    m_shownWaiting = waitingForData();
    QWidget* chartRow = nullptr;
    if (m_shownWaiting)
        chartRow = new WaitingRow;
    else
        chartRow = new ChartRow(m_chart);
    return new RecorderBodyWidget(this, missing, inactive, baseline, chartRow, true,
                                  m_missing.size(), m_inactive.size());
}

void RecorderState::redraw()
{
    classifySignals();
    // The chart outlives the card; take it back before the old card goes.
    if (m_chart) {
        m_chart->hide();
        m_chart->setParent(this);
    }
    delete m_card;
    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel(qs(m_recorder->name()));
    parts.legend = buildLegend();
    parts.showTitle = m_recorder->showTitle();
    parts.showLegend = m_recorder->showLegend();
    if (m_recorder->state() == ControlWidgetState::editing)
        parts.onSettings = [this] {
            common::runDetached(openRecorderSettings(), [](const std::exception_ptr& error) {
                qWarning().noquote() << "Recorder settings:"
                                     << QString::fromStdString(common::describeException(error));
            });
        };
    if (m_recorder->state() != ControlWidgetState::previewing) {
        m_pauseButton = buildPauseButton();
        parts.actionButton = m_pauseButton;
    }
    parts.content = buildBody();
    m_card = new WidgetCard(std::move(parts), this);
    layout()->addWidget(m_card);
    updateChart();
}

} // namespace instruments::detail
