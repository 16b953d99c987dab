// The recorder view's life: made with its chart, told which signals it has,
// given new records, and redrawn as a card around its body.

#include "quorvane/recorder/recorder_view.h"

#include "cursor_readout.h"
#include "quorvane/instruments/legend.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/recorder/recorder_labels.h"
#include "quorvane/recorder/recorder_texts.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"
#include "recorder_view_helpers.h"

#include <QDebug>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace instruments::detail {

using recorder_view::contains;
using recorder_view::displayName;
using recorder_view::pauseProducer;
using recorder_view::qs;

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
    if (m_paused)
        pauseProducer(*m_recorder, false);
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
        pauseProducer(*m_recorder, false);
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
    // Laid out at once where the old card was: a gesture under way must not meet the new
    // card at its first, default size (a chart row 100 px wide, the plot moved).
    m_card->setGeometry(layout()->contentsRect());
    layout()->addWidget(m_card);
    m_card->show();
    updateChart();
}

} // namespace instruments::detail
