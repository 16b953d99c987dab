/*
 * Turns a meter record into a live widget that draws a gauge inside a card and feeds it incoming
 * data. The record's type selects a state object, whose redraw replaces the card and asks
 * buildContent for either a gauge or an error text. Data takes a separate path: onData filters a
 * message and puts it on a stream owned by the state, so the stream outlives the gauges that are
 * rebuilt on it. Sizes flow back through MeterBox, which reports each resize so that
 * size-dependent gauge options can be recomputed. The LED gauge is the exception to rebuilding: it
 * is created once and moved from card to card.
 */
#include "quorvane/meters/meter_views.h"

#include "quorvane/gauges/analog_meter.h"
#include "quorvane/gauges/bar_widget.h"
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/gauges/led_widget.h"
#include "quorvane/gauges/value_stream.h"
#include "quorvane/instruments/control_widget_visibility.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/legend.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/meters/meter_texts.h"
#include "quorvane_alert/quorvane_alert.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace instruments {

namespace {

QColor argb(std::uint32_t value)
{
    // fromRgba keeps the alpha byte, which the plain QColor constructor from a QRgb would drop.
    // For example, 0xFFFF5722 becomes alpha 255, red 255, green 87, blue 34.
    return QColor::fromRgba(value);
}

QStringList idList(const std::vector<std::string>& ids)
{
    QStringList list;
    for (const auto& id : ids)
        list << QString::fromStdString(id);
    return list;
}

// A meter's value of one signal in a message; none when it is missing or empty.
std::optional<double> meterValue(const common::LiveData& data, const std::string& id)
{
    const auto found = data.find(id);
    if (found == data.end())
        return std::nullopt;
    // An entry can hold another kind of value, or an optional without a number. Both end up as
    // nullopt, so callers can't tell them from a missing id.
    if (const auto* value = std::get_if<std::optional<double>>(&found->second))
        return *value;
    return std::nullopt;
}

// Holds one child over its box less a margin (centred in a square when asked)
// and tells its owner the box's size.
class MeterBox final : public QWidget
{
public:
    MeterBox(int margin, bool square, std::function<void(QSize)> onResize = {})
        : m_margin(margin), m_square(square), m_onResize(std::move(onResize))
    {}

    void setChild(QWidget* child)
    {
        m_child = child;
        // setParent hides the widget, even one that was visible before, so show must follow it. In
        // a box that is not yet on screen this opens no window, and the child appears together
        // with the box.
        child->setParent(this);
        child->show();
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The owner hears of the new size before the child is moved, so options that depend on the
        // size are set ahead of the child's own resize. The size passed is that of the whole box,
        // margin included.
        if (m_onResize)
            m_onResize(size());
        place();
    }

private:
    void place()
    {
        if (!m_child)
            return;
        QRect box = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
        if (m_square) {
            // The shorter side wins and the spare length is split evenly. A 200 by 120 box without
            // margin gives a side of 120 at x = 40, y = 0.
            const int side = std::min(box.width(), box.height());
            box = QRect(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2,
                        side, side);
        }
        m_child->setGeometry(box);
    }

    int m_margin;
    bool m_square;
    std::function<void(QSize)> m_onResize;
    // Guarded because the box does not control the child's lifetime alone: the child can be
    // deleted or moved to another parent while the box still exists.
    QPointer<QWidget> m_child;
};

// Red text that fits its box from 5 px up, bounded only by the box itself.
class FitFromBelowText final : public QLabel
{
public:
    FitFromBelowText(const QString& text, QFont font, QWidget* parent)
        : QLabel(text, parent), m_font(std::move(font))
    {
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setContentsMargins(5, 0, 5, 0);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, ErrorWidget::kAccentRed);
        setPalette(colours);
        setAccessibleName(QStringLiteral("error"));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const QSize box = contentsRect().size();
        // Keeps the upper bound from falling below the lower bound of 5. A box 40 px high searches
        // from 5 to 40, and one 3 px high has only 5 to choose from.
        const int upper = std::max(5, box.height());
        // Starts from the stored font, not the label's current one, so each fit is independent of
        // the size chosen by the previous resize.
        QFont font = m_font;
        font.setPixelSize(AutoFitText::fitSize(text(), m_font, box, 2, 5, upper));
        setFont(font);
        QLabel::resizeEvent(event);
    }

private:
    QFont m_font;
};

gauges::MissingSignalBuilder missingCell(QFont font)
{
    // The font is captured by value because the builder is stored in the gauge's options and
    // called after this function has returned.
    return [font](const QString& signalId, QWidget* parent) -> QWidget* {
        return new FitFromBelowText(meter_texts::signalNotFound(signalId), font, parent);
    };
}

// The gauges' option records name their limits alike.
template <typename Options>
void applyLimits(Options& options, const MeterLimits& limits)
{
    options.enableUpperLimit = limits.enableUpperLimit;
    options.upperLimit = limits.upperLimit;
    options.upperLimitColor = argb(limits.upperLimitColor);
    options.enableLowerLimit = limits.enableLowerLimit;
    options.lowerLimit = limits.lowerLimit;
    options.lowerLimitColor = argb(limits.lowerLimitColor);
}

// Builds one label per id, in the order of ids, whatever order the resolved list has. With A
// resolved and used, B resolved but unused and C unresolved, A gets its name and unit, B its name
// with the unused suffix and no unit, and C a default label.
gauges::MeterSignals cellLabels(const std::vector<std::string>& ids,
                                const std::vector<common::SignalInfo>& resolved)
{
    gauges::MeterSignals labels;
    for (const auto& id : ids) {
        const auto found = std::find_if(resolved.begin(), resolved.end(),
                                        [&](const auto& info) { return info.id == id; });
        gauges::MeterSignal label;
        // An entry with error status is treated like an absent one: its id is still appended
        // below, so the signal keeps its place among the labels.
        if (found != resolved.end() && found->status != common::SignalInfoStatus::error) {
            const QString name = QString::fromStdString(found->nameWithDevice());
            if (found->used) {
                label.name = name;
                label.unit = QString::fromStdString(found->unit);
            } else {
                label.name = name + meter_texts::unusedSuffix;
            }
        }
        labels.append({QString::fromStdString(id), label});
    }
    return labels;
}

// The gauge's beep through the app's alert client; a raised error is a beep
// that was not played.
class LedAlertClient final : public gauges::AlertSoundClient
{
public:
    void playShortBeep(std::function<void(bool played)> onResult) override
    {
        common::runDetached(beep(std::move(onResult)), {});
    }

private:
    // Static and given the callback by value, so the coroutine frame holds all it needs and does
    // not depend on this client still existing when the sound finishes.
    static QCoro::Task<> beep(std::function<void(bool)> onResult)
    {
        quorvane_alert::QuorvaneAlert alert;
        bool played = false;
        try {
            played = co_await alert.playShortBeep();
        } catch (const std::exception& error) {
            qDebug() << "LED alert sound:" << error.what();
        }
        // Called after the try block, so a std::exception from the alert still produces an answer
        // of false, and an exception thrown by the callback itself is not logged as a sound error.
        onResult(played);
    }
};

} // namespace

gauges::DialLimits dialLimits(const MeterLimits& limits)
{
    // The values are matched by position: the three upper-limit values first, then the three lower
    // ones. Swapping the two groups would still compile.
    return {limits.enableUpperLimit, limits.upperLimit, argb(limits.upperLimitColor),
            limits.enableLowerLimit, limits.lowerLimit, argb(limits.lowerLimitColor)};
}

int barDivisions(double extent)
{
    // Written as a negation so that NaN also takes this branch instead of reaching the rounding.
    // From 300 up there is about one division per 100: 299 gives 2, 300 gives 3, 349 gives 3 and
    // 350 gives 4.
    if (!(extent >= 300))
        return 2;
    return saturatingInt(std::round(extent / 100));
}

// Tries the record types in turn and returns nullptr when none fits, which includes a null record,
// so callers must check the result. The names tested here are record types; the gauge widgets with
// similar names live in the gauges namespace.
ControlWidgetLiveState* createMeterView(ControlWidgetRecord record, QWidget* parent)
{
    if (auto analog = std::dynamic_pointer_cast<const AnalogMeter>(record))
        return new detail::AnalogMeterState(std::move(analog), parent);
    if (auto bar = std::dynamic_pointer_cast<const Bar>(record))
        return new detail::BarState(std::move(bar), parent);
    if (auto digital = std::dynamic_pointer_cast<const DigitalMeter>(record))
        return new detail::DigitalMeterState(std::move(digital), parent);
    if (auto led = std::dynamic_pointer_cast<const Led>(record))
        return new detail::LedState(std::move(led), parent);
    return nullptr;
}

namespace detail {

// --- The family's base

MeterState::MeterState(ControlWidgetRecord record, QWidget* parent)
    : ControlWidgetLiveState(std::move(record), parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

const MeterRecord& MeterState::meter() const
{
    // Unchecked cast. It relies on the derived constructors, which accept only their own meter
    // record types; the subclasses' casts of record() rest on the same rule.
    return static_cast<const MeterRecord&>(*record());
}

bool MeterState::firstResolvedUsed() const
{
    // The empty test must come first, since front() on an empty list is undefined. An empty list
    // therefore counts as not used.
    return !resolvedSignals().empty() && resolvedSignals().front().used;
}

// Returns a pointer into the resolved list, or nullptr for an unknown id. Use it at once and don't
// keep it, as a change to the list can leave it dangling.
const common::SignalInfo* MeterState::resolvedEntry(const std::string& id) const
{
    for (const auto& info : resolvedSignals())
        if (info.id == id)
            return &info;
    return nullptr;
}

void MeterState::checkExistence(const std::string& id) const
{
    // The callback is optional, and an empty std::function would throw when called.
    if (const auto& check = record()->callbacks().checkExistence)
        check(id);
}

// Shared by the analog meter and the bar, which call it when firstResolvedUsed is false. If
// signals were resolved, the first one is unused and the text names all the record's ids; if none
// were, the text names only the first id, or an empty one when the record has no ids.
QWidget* MeterState::meterErrorContent() const
{
    const auto& ids = record()->signalIds();
    if (!resolvedSignals().empty()) {
        auto* text = new AutoFitText(meter_texts::signalsNotActive(idList(ids)),
                                     gauges::monoFont(18), ErrorWidget::kAccentRed, 2, 5, 18);
        text->setAccessibleName(QStringLiteral("unused_error"));
        return text;
    }
    const QString first = ids.empty() ? QString() : QString::fromStdString(ids.front());
    return new ErrorWidget(meter_texts::signalNotFound(first), QSize());
}

void MeterState::onSettingsTapped()
{
    // The error handler captures nothing from this widget, so it can still report after the widget
    // is gone.
    common::runDetached(openSettings(), [](const std::exception_ptr& error) {
        reportMeterError(QString::fromStdString(common::describeException(error)));
    });
}

void MeterState::redraw()
{
    // Must run before the old card is scheduled for deletion: a gauge that is to survive has to
    // leave the card first, or it would be destroyed along with it.
    releaseKept();
    if (m_card) {
        // deleteLater waits for the event loop, which lets a handler still running inside the old
        // card finish. Hiding it now keeps it from being shown or taking layout space next to the
        // new card in the meantime.
        m_card->hide();
        m_card->deleteLater();
    }
    const auto& shown = meter();
    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel(QString::fromStdString(shown.name()));
    parts.legend = new Legend(resolvedSignals());
    parts.showTitle = shown.showTitle();
    parts.showLegend = shown.showLegend() && legendAllowed();
    parts.subtitle = QString::fromStdString(std::string(dataTypeName(shown.dataType()))).toUpper();
    // Only a record in the editing state gets a settings handler. Capturing this is fine for a
    // card that is a child of this widget.
    if (shown.state() == ControlWidgetState::editing)
        parts.onSettings = [this] {
            onSettingsTapped();
        };
    parts.content = buildContent();
    m_card = new WidgetCard(std::move(parts), this);
    m_layout->addWidget(m_card);
}

// --- Analog meter

AnalogMeterState::AnalogMeterState(std::shared_ptr<const AnalogMeter> record, QWidget* parent)
    : MeterState(std::move(record), parent), m_gaugeStream(new gauges::GaugeValueStream(this))
{}

void AnalogMeterState::onData(const common::InstrumentData& data)
{
    const auto* values = std::get_if<common::LiveData>(&data);
    if (!values)
        return;
    // Goes through the record's ids, not the message, so that a signal absent from the message is
    // noticed as well as one whose entry is empty.
    for (const auto& id : record()->signalIds())
        if (!meterValue(*values, id))
            checkExistence(id);
    // Empty entries are not passed on, so the needle stays where it was.
    gauges::ValueMap forwarded;
    for (const auto& [id, value] : *values)
        if (const auto number = meterValue(*values, id))
            forwarded.append({QString::fromStdString(id), QVariant(*number)});
    // A message without a single number adds nothing to the stream. With A = 3.5 and B empty, only
    // A is passed on.
    if (!forwarded.isEmpty())
        m_gaugeStream->add(QVariant::fromValue(forwarded));
}

QWidget* AnalogMeterState::buildContent()
{
    if (!firstResolvedUsed())
        return meterErrorContent();
    const auto& meter = static_cast<const AnalogMeter&>(*record());
    gauges::AnalogMeterOptions options;
    options.min = meter.minValue();
    options.max = meter.maxValue();
    options.decimals = saturatingInt(static_cast<double>(meter.resolution()));
    options.axis.color = Qt::white;
    options.axis.textStyle = gauges::monoFont(12);
    options.axis.minorTickStyle = {0.5, 0.04};
    options.axis.majorTickStyle = {1.0, 0.08};
    options.axis.minorTicks = 4;
    options.axis.labelRadiusFactor = 0.95;
    options.axis.unitText =
        QStringLiteral("(") + QString::fromStdString(resolvedSignals().front().unit) + ")";
    gauges::NeedleController needle;
    needle.color = argb(0xFFFF5722);
    needle.textStyle = gauges::monoFont(12, QFont::Bold);
    options.needles = {needle};
    options.limits = dialLimits(meter.limits());
    // A square box keeps the dial centred when the card is wider or taller than it is.
    auto* box = new MeterBox(0, true);
    auto* gauge = new gauges::AnalogMeter(m_gaugeStream, std::move(options));
    gauge->setObjectName(QStringLiteral("analogMeterGauge"));
    box->setChild(gauge);
    return box;
}

// --- Bar

BarState::BarState(std::shared_ptr<const Bar> record, QWidget* parent)
    : MeterState(std::move(record), parent), m_gaugeStream(new gauges::GaugeValueStream(this))
{}

void BarState::onData(const common::InstrumentData& data)
{
    const auto* values = std::get_if<common::LiveData>(&data);
    if (!values)
        return;
    // The gauge takes the last entry when it is a number and otherwise keeps its value.
    gauges::ValueMap forwarded;
    for (const auto& [id, value] : *values) {
        const auto number = meterValue(*values, id);
        // An empty entry is passed on as an invalid QVariant to keep its place, unlike in the
        // analog meter. With A = 4 followed by an empty B, leaving B out would make A the last
        // entry and move the bar to 4.
        forwarded.append({QString::fromStdString(id), number ? QVariant(*number) : QVariant()});
    }
    m_gaugeStream->add(QVariant::fromValue(forwarded));
}

QWidget* BarState::buildContent()
{
    if (!firstResolvedUsed())
        return meterErrorContent();
    const auto& bar = static_cast<const Bar&>(*record());
    gauges::BarWidgetOptions options;
    options.barColor = argb(bar.barColor());
    options.min = bar.minValue();
    options.max = bar.maxValue();
    options.axis = bar.axis();
    options.showScale = bar.showScale();
    applyLimits(options, bar.limits());
    auto* gauge = new gauges::BarWidget(m_gaugeStream, options);
    gauge->setObjectName(QStringLiteral("barGauge"));
    QPointer<gauges::BarWidget> guarded(gauge);
    // The lambda is mutable because its copy of the options remembers the divisions last applied,
    // so the gauge is updated only when the count changes. A vertical bar going from 290 to 420 px
    // high switches from 2 to 4 divisions, and going on to 440 changes nothing.
    auto* box = new MeterBox(8, false, [guarded, options](QSize size) mutable {
        if (!guarded)
            return;
        // Measured on the whole box, so the 8 px margin on both sides is part of the length.
        const double extent = options.axis == Qt::Vertical ? size.height() : size.width();
        const int divisions = barDivisions(extent);
        if (divisions != options.divisions) {
            options.divisions = divisions;
            guarded->setOptions(options);
        }
    });
    box->setChild(gauge);
    return box;
}

// --- Digital meter

DigitalMeterState::DigitalMeterState(std::shared_ptr<const DigitalMeter> record, QWidget* parent)
    : MeterState(std::move(record), parent), m_values(new gauges::SignalValueStream(this))
{}

// Each id of the record ends in one of three ways: a number is published, a resolved but unused
// signal is published as NaN, and anything else is left out and checked for existence. With A =
// 2.5, B unused and C unresolved, the stream gets A = 2.5 and B = NaN, and C is checked.
void DigitalMeterState::onData(const common::InstrumentData& data)
{
    const auto* values = std::get_if<common::LiveData>(&data);
    if (!values)
        return;
    gauges::SignalValues published;
    for (const auto& id : record()->signalIds()) {
        if (const auto number = meterValue(*values, id)) {
            published.append({QString::fromStdString(id), *number});
            continue;
        }
        const auto* entry = resolvedEntry(id);
        if (entry && !entry->used)
            published.append(
                {QString::fromStdString(id), std::numeric_limits<double>::quiet_NaN()});
        else
            checkExistence(id);
    }
    m_values->add(published);
}

QWidget* DigitalMeterState::buildContent()
{
    const auto& ids = record()->signalIds();
    // Only a fully empty list replaces the gauge with an error. When just some signals are
    // unresolved the meter is still built, with a builder for the missing cells.
    if (resolvedSignals().empty())
        return new ErrorWidget(meter_texts::signalsNotFound(idList(ids)), QSize());
    const auto& meter = static_cast<const DigitalMeter&>(*record());
    gauges::DigitalMeterOptions options;
    options.meterSignals = cellLabels(ids, resolvedSignals());
    options.resolution = saturatingInt(static_cast<double>(meter.resolution()));
    options.textColor = argb(meter.textColor());
    applyLimits(options, meter.limits());
    options.valueStyle = gauges::monoFont(12, QFont::Bold);
    options.nameStyle = gauges::nameFont(12);
    options.nameColor = Qt::white;
    options.missingSignalBuilder = missingCell(gauges::monoFont(18));
    auto* gauge = new gauges::DigitalMeter(m_values, options);
    gauge->setObjectName(QStringLiteral("digitalMeterGauge"));
    QPointer<gauges::DigitalMeter> guarded(gauge);
    // The captured options keep the last size applied, so a repeated resize to the same size does
    // not set them again.
    auto* box = new MeterBox(0, false, [guarded, options](QSize size) mutable {
        if (!guarded || options.constraints == QSizeF(size))
            return;
        options.constraints = QSizeF(size);
        guarded->setOptions(options);
    });
    box->setChild(gauge);
    return box;
}

// --- LED

LedState::LedState(std::shared_ptr<const Led> record, QWidget* parent)
    : MeterState(std::move(record), parent), m_values(new gauges::SignalValueStream(this))
{}

// The result is copied into the gauge's options, not asked for at each beep. A change to any of
// these conditions therefore takes effect only after refreshOptions runs again.
bool LedState::soundEnabled() const
{
    const auto& led = static_cast<const Led&>(*record());
    return !m_settingsOpen && ControlWidgetVisibility::of(this) &&
           led.state() != ControlWidgetState::previewing && led.enableSoundAlert();
}

void LedState::showEvent(QShowEvent* event)
{
    MeterState::showEvent(event);
    // The nearest visibility object is found from this widget's place in the widget tree, which
    // can change after construction, so it is looked up again at each show.
    followVisibility();
}

void LedState::followVisibility()
{
    auto* visibility = ControlWidgetVisibility::nearest(this);
    // Returning when the object is unchanged prevents a second connection, which would refresh
    // twice per change. When none is found, the earlier one stays followed.
    if (!visibility || visibility == m_followedVisibility)
        return;
    if (m_followedVisibility)
        disconnect(m_followedVisibility, nullptr, this, nullptr);
    m_followedVisibility = visibility;
    connect(visibility, &ControlWidgetVisibility::visibleChanged, this,
            [this] { refreshOptions(); });
    refreshOptions();
}

void LedState::onData(const common::InstrumentData& data)
{
    const auto* values = std::get_if<common::LiveData>(&data);
    if (!values)
        return;
    gauges::SignalValues published;
    for (const auto& id : record()->signalIds()) {
        if (const auto number = meterValue(*values, id)) {
            published.append({QString::fromStdString(id), *number});
            continue;
        }
        const auto* entry = resolvedEntry(id);
        // A resolved but unused signal is expected to have no value, so it is not checked. Unlike
        // the digital meter, nothing is published for it either.
        if (!entry || entry->used)
            checkExistence(id);
    }
    if (!published.isEmpty())
        m_values->add(published);
}

void LedState::releaseKept()
{
    if (m_led) {
        m_led->hide();
        // Takes the LED out of the old card so it survives the card's deletion with its state.
        // Having this widget as direct parent also marks it as parked, which refreshOptions tests.
        m_led->setParent(this);
    }
}

void LedState::refreshOptions()
{
    // Does nothing before the LED exists or while it is parked, because there is then no box whose
    // size could serve as the constraints.
    if (!m_led || !m_led->parentWidget() || m_led->parentWidget() == this)
        return;
    const auto& led = static_cast<const Led&>(*record());
    // Builds the full set of options from the current record on each call, so callers need not
    // track which one changed.
    gauges::LedWidgetOptions options;
    options.meterSignals = cellLabels(led.signalIds(), resolvedSignals());
    options.constraints = QSizeF(m_led->parentWidget()->size());
    options.color = argb(led.color());
    applyLimits(options, led.limits());
    options.nameStyle = gauges::nameFont(12);
    options.nameColor = Qt::white;
    options.missingSignalBuilder = missingCell(gauges::nameFont(18));
    options.enableSoundAlert = soundEnabled();
    options.timeoutInMs = saturatingInt(static_cast<double>(led.timeoutInMs()));
    options.resetType = led.resetType();
    m_led->setOptions(std::move(options));
}

QWidget* LedState::buildContent()
{
    const auto& ids = record()->signalIds();
    if (resolvedSignals().empty())
        return new ErrorWidget(meter_texts::signalsNotFound(idList(ids)), QSize());
    // Created on the first successful build and reused afterwards, which also means the error
    // signal is connected only once. Apart from the reset type, the options are filled in by
    // refreshOptions below.
    if (!m_led) {
        gauges::LedWidgetOptions initial;
        initial.resetType = static_cast<const Led&>(*record()).resetType();
        m_led = new gauges::LedWidget(m_values, std::move(initial),
                                      std::make_unique<LedAlertClient>(), nullptr, this);
        m_led->setObjectName(QStringLiteral("ledGauge"));
        connect(m_led, &gauges::LedWidget::errorReported, this, &reportMeterError);
    }
    // The size argument is ignored because refreshOptions reads it from the LED's current parent.
    // A late resize of an old box thus can't impose that box's size on the LED.
    auto* box = new MeterBox(0, false, [self = QPointer<LedState>(this)](QSize) {
        if (self)
            self->refreshOptions();
    });
    box->setChild(m_led);
    // Must follow setChild, since the LED was still parked before it. The box has not been laid
    // out yet, so the size used here is provisional until its first resize.
    refreshOptions();
    return box;
}

// A static coroutine holding a QPointer, since this widget can be deleted while the settings are
// open. The flag is set and the options refreshed before the wait, so the sound is already off
// when the settings open.
QCoro::Task<> LedState::trackSettings(QPointer<LedState> self)
{
    self->m_settingsOpen = true;
    self->refreshOptions();
    co_await self->openSettings();
    // No member may be touched after the await until this test has passed.
    if (!self)
        co_return;
    self->m_settingsOpen = false;
    self->refreshOptions();
}

// Replaces the base behaviour so that opening the settings also mutes the LED, with errors
// reported in the same way.
void LedState::onSettingsTapped()
{
    common::runDetached(
        trackSettings(QPointer<LedState>(this)), [](const std::exception_ptr& error) {
            reportMeterError(QString::fromStdString(common::describeException(error)));
        });
}

} // namespace detail

} // namespace instruments
