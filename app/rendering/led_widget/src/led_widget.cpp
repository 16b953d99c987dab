#include "quorvane/gauges/led_widget.h"

#include "quorvane/gauges/gauge_fonts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <cmath>
#include <utility>

namespace gauges {
namespace {

constexpr std::chrono::milliseconds alarmInterval{500};
// One past the alert client's 250 ms throttle, so the retry is never dropped by it.
constexpr std::chrono::milliseconds beepRetry{251};

bool latches(AlertReset reset)
{
    return reset == AlertReset::user || reset == AlertReset::time;
}

bool sameNumber(double a, double b)
{
    return a == b; // NaN never equals itself: a limit that is not a number always differs
}

} // namespace

LedWidget::LedWidget(SignalValueStream* valueController, LedWidgetOptions options,
                     std::unique_ptr<AlertSoundClient> alert, common::Clock* clock, QWidget* parent)
    : MeterGridWidget(parent), m_options(std::move(options)), m_alert(std::move(alert)),
      m_clock(clock ? clock : &common::SystemClock::instance()), m_stream(valueController),
      m_alive(std::make_shared<LedWidget*>(this))
{
    calculateGrid();
    calculateSizes();
    syncValueNotifiers();
    rebuildCells();
    if (m_stream)
        connect(m_stream, &SignalValueStream::valuesAdded, this, &LedWidget::onValues);
}

LedWidget::~LedWidget()
{
    m_alive.reset();
    stopAlarmSound();
    m_holdTimers.clear();
}

void LedWidget::setOptions(LedWidgetOptions options)
{
    const LedWidgetOptions old = std::move(m_options);
    m_options = std::move(options);
    const bool signalsChanged = old.meterSignals != m_options.meterSignals;
    const bool colorsChanged = old.color != m_options.color ||
                               old.lowerLimitColor != m_options.lowerLimitColor ||
                               old.upperLimitColor != m_options.upperLimitColor;
    if (signalsChanged || colorsChanged || old.constraints != m_options.constraints ||
        old.nameStyle != m_options.nameStyle || old.nameColor != m_options.nameColor) {
        calculateGrid();
        calculateSizes();
    }
    if (signalsChanged) {
        syncValueNotifiers();
        rebuildCells();
    }
    const bool resetChanged = old.resetType != m_options.resetType ||
                              old.enableLowerLimit != m_options.enableLowerLimit ||
                              old.enableUpperLimit != m_options.enableUpperLimit ||
                              !sameNumber(old.lowerLimit, m_options.lowerLimit) ||
                              !sameNumber(old.upperLimit, m_options.upperLimit) ||
                              old.timeoutInMs != m_options.timeoutInMs;
    if (resetChanged) {
        releaseAllHolds();
    } else if (old.enableSoundAlert != m_options.enableSoundAlert) {
        if (m_options.enableSoundAlert && !m_heldColors.isEmpty())
            startAlarmSound();
        else if (!m_options.enableSoundAlert)
            stopAlarmSound();
    }
    update();
}

void LedWidget::calculateGrid()
{
    const QFontMetricsF metrics(withPixelSize(QApplication::font(), 100));
    m_charWidth = metrics.horizontalAdvance(QLatin1Char('a')) / 100.0;
    if (m_charWidth <= 0)
        m_charWidth = 0.6;
    m_stateGrid = calculateMeterGrid(static_cast<int>(m_options.meterSignals.size()),
                                     m_options.constraints.width(), m_options.constraints.height());
}

void LedWidget::calculateSizes()
{
    m_longestName = longestMeterName(m_options.meterSignals).value_or(m_longestName);
    double share = 1;
    if (m_options.meterSignals.size() == 1) {
        m_nameSize = 0;
        share = 0;
    } else {
        const double nameChars = std::max(std::min(m_longestName, 10), 1) * m_charWidth;
        m_nameSize = std::max(std::min({m_stateGrid.cellHeight() / 3 / 1.5,
                                        0.9 * m_stateGrid.cellWidth() / nameChars, 18.0}),
                              1.0);
    }
    setNameStyle(withPixelSize(m_options.nameStyle, std::floor(m_nameSize)), m_options.nameColor);
    setNameShare(share);
}

void LedWidget::rebuildCells()
{
    std::vector<Cell> cells;
    m_cellIndex.clear();
    const bool showNames = m_options.meterSignals.size() >= 2;
    for (const auto& [id, entry] : m_options.meterSignals) {
        m_cellIndex.insert(id, static_cast<int>(cells.size()));
        const bool shown = m_valueNotifiers.contains(id);
        cells.push_back(Cell{id, showNames && entry.name ? *entry.name : QString(), !shown});
    }
    setCells(std::move(cells), m_options.missingSignalBuilder);
}

void LedWidget::syncValueNotifiers()
{
    QSet<QString> wanted;
    for (const auto& [id, entry] : m_options.meterSignals) {
        if (entry.name)
            wanted.insert(id);
    }
    for (auto it = m_valueNotifiers.begin(); it != m_valueNotifiers.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        m_heldColors.remove(it.key());
        m_holdTimers.remove(it.key());
        it = m_valueNotifiers.erase(it);
    }
    for (const QString& id : wanted) {
        if (!m_valueNotifiers.contains(id))
            m_valueNotifiers.insert(id, m_options.color);
    }
    if (m_heldColors.isEmpty())
        stopAlarmSound();
}

QColor LedWidget::lightColor(const QString& signalId) const
{
    return m_valueNotifiers.value(signalId);
}

void LedWidget::showColor(const QString& id, const QColor& color)
{
    const auto it = m_valueNotifiers.find(id);
    if (it == m_valueNotifiers.end() || *it == color)
        return;
    *it = color;
    if (const auto index = m_cellIndex.constFind(id); index != m_cellIndex.cend())
        updateCell(*index);
}

void LedWidget::onValues(const SignalValues& values)
{
    for (const auto& [id, value] : values)
        changeValueNotifier(id, value);
}

void LedWidget::changeValueNotifier(const QString& id, double value)
{
    if (!m_valueNotifiers.contains(id))
        return;
    bool upper = m_options.enableUpperLimit && value >= m_options.upperLimit;
    const bool lower = m_options.enableLowerLimit && value <= m_options.lowerLimit;
    // A failed reading is outside every limit: an alarm light must not stay normal on it.
    // It takes the upper colour, or the lower one when only that limit is on.
    const bool failed =
        std::isnan(value) && (m_options.enableUpperLimit || m_options.enableLowerLimit);
    if (failed && m_options.enableUpperLimit)
        upper = true;
    const bool lowerOrFailed = lower || (failed && !m_options.enableUpperLimit);
    const QColor stateColor = lowerOrFailed ? m_options.lowerLimitColor
                              : upper       ? m_options.upperLimitColor
                                            : m_options.color;
    const bool alarm = upper || lowerOrFailed;
    switch (m_options.resetType) {
    case AlertReset::automatic:
        showColor(id, stateColor);
        if (alarm)
            playAlertSound();
        return;
    case AlertReset::user:
    case AlertReset::time:
        if (alarm) {
            latchHold(id, stateColor);
            startAlarmSound();
        }
        showColor(id, m_heldColors.value(id, stateColor));
        return;
    case AlertReset::none:
    case AlertReset::undefined:
        break;
    }
    // Reported once: a stored gauge with such a kind would otherwise flood the
    // error handling with one report per value, 20 times a second.
    if (!m_reportedUnsupportedReset) {
        m_reportedUnsupportedReset = true;
        const QString message =
            QStringLiteral("LED gauge: reset kind %1 is not implemented; the lights stay normal")
                .arg(alertResetText(m_options.resetType));
        qWarning("%s", qPrintable(message));
        emit errorReported(message);
    }
}

void LedWidget::latchHold(const QString& id, const QColor& color)
{
    m_heldColors.insert(id, color);
    if (m_options.resetType != AlertReset::time)
        return;
    m_holdTimers.remove(id);
    m_holdTimers.insert(
        id, m_clock->startTimer(std::chrono::milliseconds(std::max(m_options.timeoutInMs, 0)),
                                [this, id] { releaseHold(id); }));
}

void LedWidget::releaseHold(const QString& id)
{
    // The timer may be the caller: keep it alive until this call returns.
    const std::shared_ptr<common::ClockTimer> timer = m_holdTimers.take(id);
    if (m_heldColors.remove(id) > 0) {
        const auto it = m_valueNotifiers.find(id);
        if (it != m_valueNotifiers.end()) {
            *it = m_options.color;
            if (const auto index = m_cellIndex.constFind(id); index != m_cellIndex.cend())
                updateCell(*index);
        }
    }
    if (m_heldColors.isEmpty())
        stopAlarmSound();
}

void LedWidget::releaseAllHolds()
{
    m_holdTimers.clear();
    const QList<QString> held = m_heldColors.keys();
    m_heldColors.clear();
    for (const QString& id : held) {
        const auto it = m_valueNotifiers.find(id);
        if (it == m_valueNotifiers.end())
            continue;
        *it = m_options.color;
        if (const auto index = m_cellIndex.constFind(id); index != m_cellIndex.cend())
            updateCell(*index);
    }
    stopAlarmSound();
}

void LedWidget::startAlarmSound()
{
    if (!m_options.enableSoundAlert || m_alarmTimer)
        return;
    // Started before the first beep so that a result arriving at once finds it.
    armAlarmTimer();
    std::weak_ptr<LedWidget*> alive = m_alive;
    playAlertSound([this, alive](bool played) {
        if (played || alive.expired() || !m_alarmTimer)
            return;
        m_retryTimer = m_clock->startTimer(beepRetry, [this] {
            // Dropping the timer from its own callback is safe for every clock.
            const std::unique_ptr<common::ClockTimer> firing = std::move(m_retryTimer);
            if (m_alarmTimer)
                playAlertSound();
        });
    });
}

void LedWidget::armAlarmTimer()
{
    // One-shot timers re-armed on each beep: the next one is due a full interval after
    // this one was, as a periodic timer would be.
    m_alarmTimer = m_clock->startTimer(alarmInterval, [this] {
        armAlarmTimer();
        playAlertSound();
    });
}

void LedWidget::stopAlarmSound()
{
    m_alarmTimer.reset();
    m_retryTimer.reset();
}

void LedWidget::playAlertSound(std::function<void(bool)> onResult)
{
    // Shared so that a client that throws after taking the callback cannot run it twice.
    auto done = std::make_shared<std::function<void(bool)>>(std::move(onResult));
    auto finish = [done](bool played) {
        if (auto callback = std::exchange(*done, {}))
            callback(played);
    };
    if (!m_options.enableSoundAlert || !m_alert) {
        finish(false);
        return;
    }
    try {
        m_alert->playShortBeep(finish);
    } catch (...) {
        // A failing client counts as a dropped beep.
        finish(false);
    }
}

void LedWidget::paintCellValue(QPainter& painter, int index, const QRectF& box)
{
    const auto color = m_valueNotifiers.constFind(cell(index).id);
    if (color == m_valueNotifiers.cend())
        return;
    const bool hasSeveral = m_options.meterSignals.size() > 1;
    const QPointF centre(box.center().x(), box.center().y() - (hasSeveral ? 0 : 10));
    const double radius = std::max(std::min(box.width(), box.height()) / 2 - 10, 10.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*color);
    painter.drawEllipse(centre, radius, radius);
}

void LedWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()) && latches(m_options.resetType))
        releaseAllHolds();
    QWidget::mouseReleaseEvent(event);
}

} // namespace gauges
