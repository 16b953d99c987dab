/*
 * Fills the value bundle of a settings panel from the session's preview and connects each of its
 * callbacks to an edit of that preview. panelValuesFor chooses the builder by the preview's type;
 * the builder reads the current values once and makes its callbacks through onPreview, which finds
 * the session and its preview afresh at each report. Edits take two roads. Fields of the record,
 * which is reached as const, go into a changed copy handed to PreviewSession::replace. Settings in
 * a recorder, FFT or 2-D recorder repository are written in place, followed by a rebuild or by a
 * copy that carries the news. Some values live in both places and have to be written to both.
 */
#include "quorvane_m/widget_settings/panel_bundles.h"

#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvane_m/signals/signals_repository.h"

#include <cmath>
#include <limits>

namespace widget_settings {

using instruments::ControlWidgetCopy;
using instruments::ControlWidgetType;

namespace {

using WeakSession = std::weak_ptr<PreviewSession>;

// A callback that runs `act` with the session and the preview as `Record`,
// while both are there.
template <typename Record, typename Act>
auto onPreview(const WeakSession& weak, Act act)
{
    // The session is captured weakly and by value: a panel that outlives the page neither keeps
    // the session alive nor reaches a dead one. No record is captured, so a second report starts
    // from the result of the first and not from the preview the bundle was made for.
    return [weak, act](auto&&... arguments) {
        const auto session = weak.lock();
        if (!session)
            return;
        // A copy of the shared pointer, not a reference to the session's member: `act` mostly ends
        // in replace, which overwrites that member and could otherwise destroy the record `act` is
        // still reading.
        const auto keep = session->preview();
        // The kind is checked again at report time, so a report for a kind the preview no longer
        // has is dropped without a rebuild.
        const auto* record = dynamic_cast<const Record*>(keep.get());
        if (record)
            act(*session, *record, std::forward<decltype(arguments)>(arguments)...);
    };
}

// --- the meter family -------------------------------------------------------

template <typename Meter, typename Field>
auto meterSetter(const WeakSession& weak, Field field)
{
    // One setter for meter fields of different types: `field` is a pointer to a MeterCopy member
    // and `value` takes the type of the report. For example, a report of 5.0 through
    // &MeterCopy::lowerLimit hands copyWith a MeterCopy in which only lowerLimit was assigned, so
    // one report changes one field.
    return onPreview<Meter>(
        weak, [field](PreviewSession& session, const Meter& meter, const auto& value) {
            instruments::MeterCopy own;
            own.*field = value;
            session.replace(meter.copyWith({}, own));
        });
}

// The display window belongs to the values common to the instruments, in ControlWidgetCopy, and
// not to MeterCopy; meterSetter cannot reach it, so it has a setter of its own.
template <typename Meter>
auto meterWindowSetter(const WeakSession& weak)
{
    return onPreview<Meter>(weak,
                            [](PreviewSession& session, const Meter& meter, std::int64_t window) {
                                ControlWidgetCopy changes;
                                changes.displayWindowInMicroseconds = window;
                                session.replace(meter.copyWith(changes, instruments::MeterCopy{}));
                            });
}

// The data type is a common value too, so it travels in `changes` beside an empty MeterCopy, just
// as the display window does.
template <typename Meter>
auto meterDataTypeSetter(const WeakSession& weak)
{
    return onPreview<Meter>(
        weak, [](PreviewSession& session, const Meter& meter, common::DataType dataType) {
            ControlWidgetCopy changes;
            changes.dataType = dataType;
            session.replace(meter.copyWith(changes, instruments::MeterCopy{}));
        });
}

// The limit callbacks every meter panel declares, in their common order.
template <typename Meter, typename Values>
void wireLimits(Values& values, const WeakSession& weak)
{
    using instruments::MeterCopy;
    // The bundles need no common base for this: the template relies on each of them naming these
    // six callbacks alike. `Meter` has to be the kind the bundle is for, since onPreview drops
    // reports when the preview is not of that class.
    values.onEnableLowerLimitChanged = meterSetter<Meter>(weak, &MeterCopy::enableLowerLimit);
    values.onEnableUpperLimitChanged = meterSetter<Meter>(weak, &MeterCopy::enableUpperLimit);
    values.onLowerLimitChanged = meterSetter<Meter>(weak, &MeterCopy::lowerLimit);
    values.onLowerLimitColorChanged = meterSetter<Meter>(weak, &MeterCopy::lowerLimitColor);
    values.onUpperLimitChanged = meterSetter<Meter>(weak, &MeterCopy::upperLimit);
    values.onUpperLimitColorChanged = meterSetter<Meter>(weak, &MeterCopy::upperLimitColor);
}

// Counterpart of wireLimits for the values themselves; a limit added to one of the two has to be
// added to the other, or the panel shows a value it cannot change or the reverse.
template <typename Values>
void fillLimits(Values& values, const instruments::MeterLimits& limits)
{
    values.lowerLimit = limits.lowerLimit;
    values.lowerLimitColor = limits.lowerLimitColor;
    values.upperLimit = limits.upperLimit;
    values.upperLimitColor = limits.upperLimitColor;
    values.enableUpperLimit = limits.enableUpperLimit;
    values.enableLowerLimit = limits.enableLowerLimit;
}

// The values are a snapshot of this record. After an edit the session holds another record, and
// the new values reach a panel through a bundle built anew, not through this one.
LedSettingsValues ledValues(const instruments::Led& led, const WeakSession& weak)
{
    using instruments::Led;
    using instruments::MeterCopy;
    LedSettingsValues values;
    values.color = led.color();
    fillLimits(values, led.limits());
    values.enableSoundAlert = led.enableSoundAlert();
    values.resetType = led.resetType();
    values.timeoutInMs = led.timeoutInMs();
    values.onTimeoutInMsChanged = meterSetter<Led>(weak, &MeterCopy::timeoutInMs);
    values.onResetTypeChanged = meterSetter<Led>(weak, &MeterCopy::resetType);
    values.onColorChanged = meterSetter<Led>(weak, &MeterCopy::color);
    wireLimits<Led>(values, weak);
    values.onEnableSoundAlertChanged = meterSetter<Led>(weak, &MeterCopy::enableSoundAlert);
    return values;
}

// The range and the limits are separate settings: moving minValue or maxValue leaves lowerLimit
// and upperLimit as they are, because each report sets a single field.
BarSettingsValues barValues(const instruments::Bar& bar, const WeakSession& weak)
{
    using instruments::Bar;
    using instruments::MeterCopy;
    BarSettingsValues values;
    values.minValue = bar.minValue();
    values.maxValue = bar.maxValue();
    fillLimits(values, bar.limits());
    values.barColor = bar.barColor();
    values.axis = bar.axis();
    values.onMinValueChanged = meterSetter<Bar>(weak, &MeterCopy::minValue);
    values.onMaxValueChanged = meterSetter<Bar>(weak, &MeterCopy::maxValue);
    wireLimits<Bar>(values, weak);
    values.onBarColorChanged = meterSetter<Bar>(weak, &MeterCopy::barColor);
    values.onAxisChanged = meterSetter<Bar>(weak, &MeterCopy::axis);
    return values;
}

// Two of these callbacks, for the data type and the display window, write common values and so use
// their own setters; the rest go through meterSetter.
AnalogMeterSettingsValues analogValues(const instruments::AnalogMeter& meter,
                                       const WeakSession& weak)
{
    using instruments::AnalogMeter;
    using instruments::MeterCopy;
    AnalogMeterSettingsValues values;
    values.resolution = meter.resolution();
    values.minValue = meter.minValue();
    values.maxValue = meter.maxValue();
    values.dataType = meter.dataType();
    values.displayWindowInMicroseconds = meter.displayWindowInMicroseconds();
    fillLimits(values, meter.limits());
    values.onResolutionChanged = meterSetter<AnalogMeter>(weak, &MeterCopy::resolution);
    values.onMinValueChanged = meterSetter<AnalogMeter>(weak, &MeterCopy::minValue);
    values.onMaxValueChanged = meterSetter<AnalogMeter>(weak, &MeterCopy::maxValue);
    values.onDataTypeChanged = meterDataTypeSetter<AnalogMeter>(weak);
    values.onDisplayWindowChanged = meterWindowSetter<AnalogMeter>(weak);
    wireLimits<AnalogMeter>(values, weak);
    return values;
}

// Wired like the analog meter, with a text colour in place of the minimum and maximum.
DigitalMeterSettingsValues digitalValues(const instruments::DigitalMeter& meter,
                                         const WeakSession& weak)
{
    using instruments::DigitalMeter;
    using instruments::MeterCopy;
    DigitalMeterSettingsValues values;
    values.textColor = meter.textColor();
    values.resolution = meter.resolution();
    values.dataType = meter.dataType();
    fillLimits(values, meter.limits());
    values.displayWindowInMicroseconds = meter.displayWindowInMicroseconds();
    values.onTextColorChanged = meterSetter<DigitalMeter>(weak, &MeterCopy::textColor);
    values.onResolutionChanged = meterSetter<DigitalMeter>(weak, &MeterCopy::resolution);
    values.onDataTypeChanged = meterDataTypeSetter<DigitalMeter>(weak);
    wireLimits<DigitalMeter>(values, weak);
    values.onDisplayWindowChanged = meterWindowSetter<DigitalMeter>(weak);
    return values;
}

// --- the recorder -----------------------------------------------------------

using instruments::Recorder;

// The axis a report names: the single axis by its name (autoscale, limits) or
// its text key, else the per-signal axis of that key.
instruments::YAxisRef namedAxis(const instruments::RecorderRepository& repository,
                                const std::string& key, bool singleByTextKey)
{
    // The single axis is tried first, so it wins over a per-signal axis stored under the same key.
    // With `singleByTextKey` set its name is not looked at; the key has to be
    // kRecorderSingleAxisTextKey instead.
    const auto& single = repository.singleYAxisProperties;
    if (single && (singleByTextKey ? key == kRecorderSingleAxisTextKey : key == single->name))
        return single;
    // Looked up with find, not with the index operator, so an unknown key adds no axis; the
    // callers have to expect null.
    const auto found = repository.yAxisProperties.find(key);
    return found == repository.yAxisProperties.end() ? nullptr : found->second;
}

// Drops the fraction towards zero, so 2.9 gives 2. NaN and the infinities give 1, because
// converting them to an integer is undefined in C++.
std::int64_t truncatedThickness(double value)
{
    if (!std::isfinite(value))
        return 1;
    return static_cast<std::int64_t>(std::trunc(value));
}

void recorderCopy(PreviewSession& session, const Recorder& recorder,
                  const ControlWidgetCopy& changes, instruments::RecorderCopy own)
{
    // Hands the copy the repository the preview already uses, since copyWith would duplicate it
    // otherwise. Axis changes made in place just before the call then belong to the new preview as
    // well. `own` is taken by value so that it can be completed here.
    own.recorderRepository = recorder.recorderRepository();
    session.replace(recorder.copyWith(changes, own));
}

// Turning the single axis on merges the per-signal axes into it; turning it
// off spreads it over them.
void applySingleAxis(instruments::RecorderRepository& repository, bool on)
{
    // A reference to the repository's own pointer, so an axis created on the next lines is stored
    // in the repository and not just in a local. It is created for either direction: when the
    // single axis is turned off without ever having existed, the new axis supplies the settings
    // that are spread.
    auto& single = repository.singleYAxisProperties;
    if (!single)
        single = instruments::YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    if (on) {
        // Stays true only while every per-signal axis scales itself; one axis with fixed limits
        // makes the merged axis fixed. With no per-signal axes at all the result is autoscale.
        bool allAutoscale = true;
        // The infinities stand for nothing found yet, since any finite limit beats them. Axes with
        // the limits 0 to 10 and -5 to 3 give low = -5 and high = 10, a range that holds both.
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        for (const auto& [key, axis] : repository.yAxisProperties) {
            allAutoscale = allAutoscale && axis->autoscale;
            // The two ends are judged apart, so an axis whose lower limit is not finite still
            // contributes its upper one.
            if (std::isfinite(axis->limits.first))
                low = std::min(low, axis->limits.first);
            if (std::isfinite(axis->limits.second))
                high = std::max(high, axis->limits.second);
        }
        single->autoscale = allAutoscale;
        // Starts from the single axis's own limits, so an end for which no signal axis had a
        // finite value keeps what it was.
        auto limits = single->limits;
        if (std::isfinite(low))
            limits.first = low;
        if (std::isfinite(high))
            limits.second = high;
        // One end that is still not finite discards both, so the defaults come in as a pair and
        // are not mixed with a merged end.
        if (!std::isfinite(limits.first) || !std::isfinite(limits.second))
            limits = instruments::YAxisProperties::kDefaultLimits;
        single->limits = limits;
        // The per-signal axes are left untouched by the merge, so their own limits are still there
        // if the single axis is turned off again.
        return;
    }
    for (const auto& [key, axis] : repository.yAxisProperties) {
        axis->autoscale = single->autoscale;
        // Limits are spread only when the single axis is fixed. Under autoscale each signal axis
        // keeps the limits it had and takes over just the autoscale flag.
        if (!single->autoscale)
            axis->limits = single->limits;
    }
}

RecorderSettingsValues recorderValues(const Recorder& recorder, const WeakSession& weak)
{
    RecorderSettingsValues values;
    const auto& repository = recorder.recorderRepository();
    if (repository) {
        values.yAxisProperties = repository->yAxisProperties;
        values.singleYAxisProperties = repository->singleYAxisProperties;
    }
    values.lineThickness = recorder.lineThickness();
    values.displayWindowInMicroseconds = recorder.displayWindowInMicroseconds();
    values.singleYAxis = recorder.singleYAxis();
    values.autoResolution = recorder.autoResolution();
    values.resolution = recorder.resolution();

    // An axis lives in the repository, so the flag is written there and the record stays the same
    // object; that is why a rebuild is enough. A key that names no axis returns before the
    // rebuild.
    values.onAutoscaleChanged =
        onPreview<Recorder>(weak, [](PreviewSession& session, const Recorder& preview,
                                     const std::string& key, bool autoscale) {
            auto& repository = *preview.recorderRepository();
            const auto axis = namedAxis(repository, key, false);
            if (!axis)
                return;
            axis->autoscale = autoscale;
            // The flag is set before updateProperties runs, so that call already finds the new
            // value. It is left out for the single axis, which is not one of the entries in
            // yAxisProperties.
            if (axis != repository.singleYAxisProperties)
                repository.updateProperties();
            session.rebuild();
        });
    // Limits are stored as a pair, so the other end is read back and written again: with 0 to 10,
    // a report of 2 gives 2 to 10. Here the rebuild follows even when no axis has the key.
    values.onLowerLimitChanged =
        onPreview<Recorder>(weak, [](PreviewSession& session, const Recorder& preview,
                                     const std::string& key, double value) {
            if (const auto axis = namedAxis(*preview.recorderRepository(), key, false))
                axis->limits = {value, axis->limits.second};
            session.rebuild();
        });
    // The mirror of the lower limit: with 0 to 10, a report of 8 gives 0 to 8.
    values.onUpperLimitChanged =
        onPreview<Recorder>(weak, [](PreviewSession& session, const Recorder& preview,
                                     const std::string& key, double value) {
            if (const auto axis = namedAxis(*preview.recorderRepository(), key, false))
                axis->limits = {axis->limits.first, value};
            session.rebuild();
        });
    values.onLineThicknessChanged =
        onPreview<Recorder>(weak, [](PreviewSession& session, const Recorder& preview,
                                     const std::string& key, double value) {
            auto& repository = *preview.recorderRepository();
            // Any key but the global one concerns a single axis, and the recorder's own line
            // thickness stays as it is.
            if (key != kRecorderGlobalAxisKey) {
                if (const auto axis = namedAxis(repository, key, false))
                    axis->lineThickness = truncatedThickness(value);
                session.rebuild();
                return;
            }
            // Without a per-signal axis the recorder keeps its thickness.
            if (repository.yAxisProperties.empty()) {
                session.rebuild();
                return;
            }
            // The global thickness goes to each per-signal axis and to the record. The axes get
            // the whole number, so 2.7 becomes 2 there, while the record's field is assigned the
            // reported value without truncatedThickness. The single axis is not part of this loop.
            for (const auto& [id, axis] : repository.yAxisProperties)
                axis->lineThickness = truncatedThickness(value);
            instruments::RecorderCopy own;
            own.lineThickness = value;
            recorderCopy(session, preview, {}, own);
        });
    values.onDisplayWindowChanged = onPreview<Recorder>(
        weak, [](PreviewSession& session, const Recorder& preview, std::int64_t window) {
            // The window is kept twice, in the repository and as a common value of the record.
            // Both are written in one report, or the repository and the settings panel would
            // disagree about it.
            preview.recorderRepository()->displayWindow = window;
            ControlWidgetCopy changes;
            changes.displayWindowInMicroseconds = window;
            recorderCopy(session, preview, changes, {});
        });
    values.onAxisColorChanged =
        onPreview<Recorder>(weak, [](PreviewSession& session, const Recorder&, const std::string&,
                                     Argb) { session.rebuild(); });
    values.onSingleYAxisChanged =
        onPreview<Recorder>(weak, [](PreviewSession& session, const Recorder& preview, bool on) {
            auto& repository = *preview.recorderRepository();
            // Merges or spreads the axis settings first, then sets the switch in the repository
            // and in the record's copy. The two switches have to agree, and the rebuild started by
            // the replacement must find the axes already adjusted.
            applySingleAxis(repository, on);
            repository.singleYAxis = on;
            instruments::RecorderCopy own;
            own.singleYAxis = on;
            recorderCopy(session, preview, {}, own);
        });
    // The one recorder report that looks for the single axis by its text key, hence the true
    // passed to namedAxis; the autoscale, limit and thickness reports use its name.
    values.onAxisTextDisplayChanged =
        onPreview<Recorder>(weak, [](PreviewSession&, const Recorder& preview,
                                     const std::string& key, const std::string& text) {
            // The panel has shown it already: no rebuild.
            if (const auto axis = namedAxis(*preview.recorderRepository(), key, true))
                axis->yAxisTextDisplay = instruments::getYAxisTextTypeFromString(text);
        });
    // This switch and the resolution below are set on the record alone, so they need a replaced
    // preview; the repository is merely carried over by recorderCopy.
    values.onAutoResolutionChanged =
        onPreview<Recorder>(weak, [](PreviewSession& session, const Recorder& preview, bool on) {
            instruments::RecorderCopy own;
            own.autoResolution = on;
            recorderCopy(session, preview, {}, own);
        });
    values.onResolutionChanged = onPreview<Recorder>(
        weak, [](PreviewSession& session, const Recorder& preview, std::int64_t resolution) {
            instruments::RecorderCopy own;
            own.resolution = resolution;
            recorderCopy(session, preview, {}, own);
        });
    return values;
}

// --- the button -------------------------------------------------------------

using instruments::ButtonState;
using instruments::ButtonWidget;

// A state the stored maps lack takes the new button's entry.
std::string titleFor(const ButtonWidget& button, ButtonState state)
{
    if (auto title = button.titleOf(state))
        return *title;
    for (const auto& [entryState, title] : ButtonWidget::newButtonFields().buttonTitles)
        if (entryState == state)
            return title;
    // Neither the button nor the new-button entries know the state: the title is empty, not an
    // error.
    return {};
}

// Looks in three places in turn: the button's stored colour, the entry of a new button, then a
// fixed opaque grey, so the panel and the setters below get a colour for any state.
Argb colorFor(const ButtonWidget& button, ButtonState state)
{
    if (auto color = button.colorOf(state))
        return *color;
    for (const auto& [entryState, color] : ButtonWidget::newButtonFields().buttonColors)
        if (entryState == state)
            return color;
    return 0xFF9E9E9E;
}

ButtonSettingsValues buttonValues(const ButtonWidget& button, const WeakSession& weak)
{
    ButtonSettingsValues values;
    // The panel's start and stop stand for the states on and off. The idle state has no field in
    // the bundle, but the setters below still have to carry it along.
    values.startColor = colorFor(button, ButtonState::on);
    values.stopColor = colorFor(button, ButtonState::off);
    values.startTitle = titleFor(button, ButtonState::on);
    values.stopTitle = titleFor(button, ButtonState::off);
    // Capturing `weak` by reference is fine here because this lambda is called only while
    // buttonValues runs; the callback it returns holds its own copy, made by onPreview.
    const auto colorSetter = [&weak](ButtonState changed) {
        return onPreview<ButtonWidget>(
            weak, [changed](PreviewSession& session, const ButtonWidget& preview, Argb color) {
                instruments::ButtonColors colors;
                // The copy takes the colours as one list, so all three states are written and not
                // just the changed one. When on changes, off and idle are filled from colorFor,
                // which also gives an entry to a state the button had none for.
                for (const auto state : {ButtonState::on, ButtonState::off, ButtonState::idle})
                    colors.emplace_back(state, state == changed ? color : colorFor(preview, state));
                instruments::ButtonCopy own;
                own.buttonColors = std::move(colors);
                session.replace(preview.copyWith({}, own));
            });
    };
    // Same scheme as for the colours: a full list of three titles, with titleFor supplying the two
    // that did not change.
    const auto titleSetter = [&weak](ButtonState changed) {
        return onPreview<ButtonWidget>(weak, [changed](PreviewSession& session,
                                                       const ButtonWidget& preview,
                                                       const std::string& title) {
            instruments::ButtonTitles titles;
            for (const auto state : {ButtonState::on, ButtonState::off, ButtonState::idle})
                titles.emplace_back(state, state == changed ? title : titleFor(preview, state));
            instruments::ButtonCopy own;
            own.buttonTitles = std::move(titles);
            session.replace(preview.copyWith({}, own));
        });
    };
    values.onStartColorChanged = colorSetter(ButtonState::on);
    values.onStopColorChanged = colorSetter(ButtonState::off);
    values.onStartTitleChanged = titleSetter(ButtonState::on);
    values.onStopTitleChanged = titleSetter(ButtonState::off);
    return values;
}

// --- the map ----------------------------------------------------------------

template <typename Field>
auto mapSetter(const WeakSession& weak, Field field)
{
    // The map settings in this bundle are fields of the record, so each report makes a copy and
    // nothing is altered in place.
    return onPreview<map::MapWidget>(
        weak, [field](PreviewSession& session, const map::MapWidget& preview, const auto& value) {
            map::MapWidgetCopy own;
            own.*field = value;
            session.replace(preview.copyWith({}, own));
        });
}

MapSettingsValues mapValues(const map::MapWidget& mapWidget, const WeakSession& weak)
{
    MapSettingsValues values;
    values.lineThickness = mapWidget.lineThickness();
    values.colors = mapWidget.colors();
    values.showPaths = mapWidget.showPaths();
    values.onLineThicknessChanged = mapSetter(weak, &map::MapWidgetCopy::lineThickness);
    // The reported colours, and the path switches below, replace the whole field; nothing is
    // merged with the old value, so a report has to contain the entries that did not change too.
    values.onColorsChanged = mapSetter(weak, &map::MapWidgetCopy::colors);
    values.onShowPathsChanged = mapSetter(weak, &map::MapWidgetCopy::showPaths);
    return values;
}

// --- the FFT ----------------------------------------------------------------

using instruments::FFTWidget;

// For settings held by the FFT record itself. Those held by its repository go through
// fftRepositorySetter, since assigning a member of FftCopy would not reach them.
template <typename Field>
auto fftSetter(const WeakSession& weak, Field field)
{
    return onPreview<FFTWidget>(
        weak, [field](PreviewSession& session, const FFTWidget& preview, const auto& value) {
            instruments::FftCopy own;
            own.*field = value;
            session.replace(preview.copyWith({}, own));
        });
}

// A change of the repository in place, then a copy that asks the view to update.
template <typename Change>
auto fftRepositorySetter(const WeakSession& weak, Change change)
{
    return onPreview<FFTWidget>(
        weak, [change](PreviewSession& session, const FFTWidget& preview, const auto& value) {
            // The repository is changed before the copy is made, so the rebuild that replace
            // starts already sees the new value. It is dereferenced without a check:
            // panelValuesFor makes this bundle only for an FFT that has a repository.
            change(*preview.fftWidgetRepository(), value);
            ControlWidgetCopy changes;
            changes.needUpdate = true;
            session.replace(preview.copyWith(changes, instruments::FftCopy{}));
        });
}

FFTMeterSettingsValues fftValues(const FFTWidget& fft, const WeakSession& weak,
                                 const signals_feature::SignalsRepository* catalogue)
{
    using instruments::FftCopy;
    using instruments::FftWidgetRepository;
    FFTMeterSettingsValues values;
    const auto& fields = fft.fields();
    const auto& repository = fft.fftWidgetRepository();
    values.numberOfLines = fields.numberOfLines;
    values.histogram = fields.histogram;
    values.showGlobalMaximum = fields.showGlobalMaximum;
    values.globalMaximumPosition = fields.globalMaximumPosition;
    values.showFrequencySpan = fields.showFrequencySpan;
    values.yAxisType = fields.yAxisType;
    values.physicalRefPoint = fields.physicalRefPoint;
    values.dbRefPoint = fields.dbRefPoint;
    // Not a stored setting: it is worked out from the first input signal each time a bundle is
    // made, so it follows a change of the inputs at the next one.
    values.zeroDbReference = fftZeroDbReference(fft, catalogue);
    values.yAxisTextDisplay = fields.yAxisTextDisplay;
    if (repository) {
        values.yAutoscale = repository->yAutoscale;
        values.xAutoscale = repository->xAutoscale;
        values.yRange = repository->yRange;
        values.xRange = repository->xRange;
        values.lineThickness = repository->lineThickness;
        values.lineColor = repository->lineColor;
    }

    values.onNumberOfLinesChanged = onPreview<FFTWidget>(
        weak, [](PreviewSession& session, const FFTWidget& preview, std::int64_t lines) {
            // Reporting the current count again ends here, without touching the repository or
            // rebuilding the page.
            if (lines == preview.fields().numberOfLines)
                return;
            // Written to the preview's block only when it has one.
            if (preview.fftWidgetRepository())
                preview.fftWidgetRepository()->setNumberOfLines(lines);
            // The record keeps the count as well, and that is the one the check above and the next
            // bundle read; setting the repository alone would leave the panel at the old number.
            FftCopy own;
            own.numberOfLines = lines;
            session.replace(preview.copyWith({}, own));
        });
    values.onHistogramChanged = fftSetter(weak, &FftCopy::histogram);
    values.onShowGlobalMaximumChanged = fftSetter(weak, &FftCopy::showGlobalMaximum);
    values.onGlobalMaximumPositionChanged = fftSetter(weak, &FftCopy::globalMaximumPosition);
    values.onShowFrequencySpanChanged = fftSetter(weak, &FftCopy::showFrequencySpan);
    // Autoscale and the ranges are repository values that also need the view to update, which is
    // what the setter's needUpdate asks for.
    values.onYAutoscaleChanged =
        fftRepositorySetter(weak, [](FftWidgetRepository& r, bool on) { r.yAutoscale = on; });
    values.onXAutoscaleChanged =
        fftRepositorySetter(weak, [](FftWidgetRepository& r, bool on) { r.xAutoscale = on; });
    values.onYAxisTypeChanged =
        onPreview<FFTWidget>(weak, [](PreviewSession& session, const FFTWidget& preview,
                                      instruments::FftYAxisType type) {
            FftCopy own;
            own.yAxisType = type;
            ControlWidgetCopy changes;
            // Choosing the logarithmic axis also sets the axis text to full and asks the view to
            // update, all in one copy. Any other type changes the type alone and leaves the text
            // display as it was, so going back from log does not restore the earlier text.
            if (type == instruments::FftYAxisType::log) {
                own.yAxisTextDisplay = instruments::YAxisTextDisplay::full;
                changes.needUpdate = true;
            }
            session.replace(preview.copyWith(changes, own));
        });
    values.onPhysicalRefPointChanged = fftSetter(weak, &FftCopy::physicalRefPoint);
    values.onDbRefPointChanged = fftSetter(weak, &FftCopy::dbRefPoint);
    values.onYRangeChanged = fftRepositorySetter(
        weak, [](FftWidgetRepository& r, ValueRange range) { r.yRange = range; });
    values.onXRangeChanged = fftRepositorySetter(
        weak, [](FftWidgetRepository& r, ValueRange range) { r.xRange = range; });
    // Thickness and colour are written to the repository and need just a rebuild: no copy is made
    // and needUpdate is not set, unlike for the ranges.
    values.onLineThicknessChanged = onPreview<FFTWidget>(
        weak, [](PreviewSession& session, const FFTWidget& preview, std::int64_t thickness) {
            preview.fftWidgetRepository()->lineThickness = thickness;
            session.rebuild();
        });
    values.onLineColorChanged = onPreview<FFTWidget>(
        weak, [](PreviewSession& session, const FFTWidget& preview, Argb color) {
            preview.fftWidgetRepository()->lineColor = color;
            session.rebuild();
        });
    values.onYAxisTextDisplayChanged = onPreview<FFTWidget>(
        weak, [](PreviewSession& session, const FFTWidget& preview, const std::string& text) {
            FftCopy own;
            // The panel reports the choice as text, while the record stores the enum value.
            own.yAxisTextDisplay = instruments::getYAxisTextTypeFromString(text);
            session.replace(preview.copyWith({}, own));
        });
    return values;
}

// --- the vector scope -------------------------------------------------------

using instruments::VectorScopeWidget;

// Serves the scope's own fields; the signal ids are a common value and are handled apart below.
template <typename Field>
auto scopeSetter(const WeakSession& weak, Field field)
{
    return onPreview<VectorScopeWidget>(
        weak,
        [field](PreviewSession& session, const VectorScopeWidget& preview, const auto& value) {
            instruments::VectorScopeCopy own;
            own.*field = value;
            session.replace(preview.copyWith({}, own));
        });
}

VectorScopeSettingsValues scopeValues(const VectorScopeWidget& scope, const WeakSession& weak,
                                      const signals_feature::SignalsRepository* catalogue)
{
    using instruments::VectorScopeCopy;
    VectorScopeSettingsValues values;
    const auto& fields = scope.fields();
    values.signalIds = fields.signalIds;
    // Without a catalogue the panel's signal list stays as the bundle creates it; the ids already
    // chosen are shown from the record either way.
    if (catalogue)
        values.signalCatalogue = catalogue->signalList();
    values.voltageScale = fields.voltageScale;
    values.currentScale = fields.currentScale;
    values.gridDivisions = fields.gridDivisions;
    values.showResults = fields.showResults;
    values.showFrequencyInfo = fields.showFrequencyInfo;
    values.phaseCount = fields.phaseCount;
    values.onSignalIdsChanged = onPreview<VectorScopeWidget>(
        weak, [](PreviewSession& session, const VectorScopeWidget& preview,
                 const std::vector<std::string>& ids) {
            // The reported list replaces the old one entirely, order included, and travels as a
            // common value of the instrument.
            ControlWidgetCopy changes;
            changes.signalIds = ids;
            session.replace(preview.copyWith(changes, VectorScopeCopy{}));
        });
    values.onVoltageScaleChanged = scopeSetter(weak, &VectorScopeCopy::voltageScale);
    values.onCurrentScaleChanged = scopeSetter(weak, &VectorScopeCopy::currentScale);
    values.onGridDivisionsChanged = scopeSetter(weak, &VectorScopeCopy::gridDivisions);
    values.onShowResultsChanged = scopeSetter(weak, &VectorScopeCopy::showResults);
    values.onShowFrequencyInfoChanged = scopeSetter(weak, &VectorScopeCopy::showFrequencyInfo);
    values.onPhaseCountChanged = scopeSetter(weak, &VectorScopeCopy::phaseCount);
    return values;
}

// --- the 2-D recorder -------------------------------------------------------

using instruments::Recorder2DWidget;

// Writes to the repository and rebuilds while the preview stays the same record. The FFT's
// counterpart makes a copy with needUpdate instead, so the two are not interchangeable. The
// repository has to exist, which panelValuesFor checks before it makes this bundle.
template <typename Change>
auto twoDRepositorySetter(const WeakSession& weak, Change change)
{
    return onPreview<Recorder2DWidget>(
        weak,
        [change](PreviewSession& session, const Recorder2DWidget& preview, const auto& value) {
            change(*preview.recorder2DRepository(), value);
            session.rebuild();
        });
}

template <typename Field>
auto twoDSetter(const WeakSession& weak, Field field)
{
    // Used for the two axis titles, which belong to the record; `value` is therefore a plain
    // string and not a generic parameter as in the other setters.
    return onPreview<Recorder2DWidget>(weak, [field](PreviewSession& session,
                                                     const Recorder2DWidget& preview,
                                                     const std::string& value) {
        instruments::Recorder2DCopy own;
        own.*field = value;
        session.replace(preview.copyWith({}, own));
    });
}

Recorder2DSettingsValues twoDValues(const Recorder2DWidget& twoD, const WeakSession& weak)
{
    using instruments::Recorder2DRepository;
    Recorder2DSettingsValues values;
    values.xAxisTitle = twoD.fields().xAxisTitle;
    values.yAxisTitle = twoD.fields().yAxisTitle;
    if (const auto& repository = twoD.recorder2DRepository()) {
        values.lineColor = repository->lineColor;
        values.xRange = repository->xRange;
        values.yRange = repository->yRange;
        values.xAutoscale = repository->xAutoscale;
        values.yAutoscale = repository->yAutoscale;
    }
    values.onXAxisTitleChanged = twoDSetter(weak, &instruments::Recorder2DCopy::xAxisTitle);
    values.onYAxisTitleChanged = twoDSetter(weak, &instruments::Recorder2DCopy::yAxisTitle);
    // The lambdas spell out the type of their value because twoDRepositorySetter passes the report
    // on generically; colour, ranges and autoscale differ in type but share the same path.
    values.onLineColorChanged = twoDRepositorySetter(
        weak, [](Recorder2DRepository& r, Argb color) { r.lineColor = color; });
    values.onXRangeChanged = twoDRepositorySetter(
        weak, [](Recorder2DRepository& r, ValueRange range) { r.xRange = range; });
    values.onYRangeChanged = twoDRepositorySetter(
        weak, [](Recorder2DRepository& r, ValueRange range) { r.yRange = range; });
    values.onXAutoscaleChanged =
        twoDRepositorySetter(weak, [](Recorder2DRepository& r, bool on) { r.xAutoscale = on; });
    values.onYAutoscaleChanged =
        twoDRepositorySetter(weak, [](Recorder2DRepository& r, bool on) { r.yAutoscale = on; });
    return values;
}

// --- the image --------------------------------------------------------------

template <typename Field>
auto imageSetter(const WeakSession& weak, Field field)
{
    return onPreview<instruments::ImageWidget>(
        weak, [field](PreviewSession& session, const instruments::ImageWidget& preview,
                      const auto& value) {
            instruments::ImageCopy own;
            own.*field = value;
            session.replace(preview.copyWith({}, own));
        });
}

// Path, fit and source are reported one by one, and each report makes its own copy. A panel that
// changes path and source together causes two replacements, with a preview in between that has
// only the first change.
ImageSettingsValues imageValues(const instruments::ImageWidget& image, const WeakSession& weak)
{
    ImageSettingsValues values;
    values.imagePath = image.fields().imagePath;
    values.imageFit = image.fields().imageFit;
    values.imageSource = image.fields().imageSource;
    values.onImagePathChanged = imageSetter(weak, &instruments::ImageCopy::imagePath);
    values.onImageFitChanged = imageSetter(weak, &instruments::ImageCopy::imageFit);
    values.onImageSourceChanged = imageSetter(weak, &instruments::ImageCopy::imageSource);
    return values;
}

// --- the general property ---------------------------------------------------

using instruments::GeneralPropertyWidget;

// For fields that the panel edits singly; a newly picked property changes several at once and has
// its own callback below.
template <typename Field>
auto propertySetter(const WeakSession& weak, Field field)
{
    return onPreview<GeneralPropertyWidget>(
        weak,
        [field](PreviewSession& session, const GeneralPropertyWidget& preview, const auto& value) {
            instruments::GeneralPropertyCopy own;
            own.*field = value;
            session.replace(preview.copyWith({}, own));
        });
}

GeneralPropertySettingsValues propertyValues(const GeneralPropertyWidget& property,
                                             const WeakSession& weak)
{
    using instruments::GeneralPropertyCopy;
    GeneralPropertySettingsValues values;
    const auto& fields = property.fields();
    values.binding = fields.binding;
    values.textColor = fields.textColor;
    values.buttonColor = fields.buttonColor;
    values.buttonText = fields.buttonText;
    // The value type is shown but has no callback of its own: it changes only together with the
    // binding, when a property is picked.
    values.valueType = fields.valueType;
    values.boolDisplay = fields.boolDisplay;
    values.numericDisplay = fields.numericDisplay;
    values.sliderAxis = fields.sliderAxis;
    values.valueDecoration = fields.valueDecoration;
    values.decorationColor = fields.decorationColor;
    values.valueIndicator = fields.valueIndicator;
    values.callableResult = fields.callableResult;
    values.resultHoldSeconds = fields.resultHoldSeconds;
    values.decimalPlaces = fields.decimalPlaces;
    values.procedureArguments = fields.procedureArguments;

    // Binding, last value, component name and value type go into one copy, so no rebuild ever
    // shows the new property with the type or value of the old one.
    values.onPropertyPicked = onPreview<GeneralPropertyWidget>(
        weak, [](PreviewSession& session, const GeneralPropertyWidget& preview,
                 const property_picker::PropertyPickerResult& picked) {
            GeneralPropertyCopy own;
            own.binding = picked.binding;
            // A null value is stored as empty text and does not go through jsonTextForm. The last
            // value is taken from the pick at once, so the preview does not go on showing that of
            // the previous property.
            own.lastValue =
                picked.value.is_null() ? std::string() : common::jsonTextForm(picked.value);
            own.componentName = picked.componentName.toStdString();
            own.valueType = picked.valueType.toStdString();
            session.replace(preview.copyWith({}, own));
        });
    values.onTextColorChanged = propertySetter(weak, &GeneralPropertyCopy::textColor);
    values.onButtonColorChanged = propertySetter(weak, &GeneralPropertyCopy::buttonColor);
    values.onButtonTextChanged = propertySetter(weak, &GeneralPropertyCopy::buttonText);
    values.onBoolDisplayChanged = propertySetter(weak, &GeneralPropertyCopy::boolDisplay);
    values.onNumericDisplayChanged = propertySetter(weak, &GeneralPropertyCopy::numericDisplay);
    values.onSliderAxisChanged = propertySetter(weak, &GeneralPropertyCopy::sliderAxis);
    values.onValueDecorationChanged = propertySetter(weak, &GeneralPropertyCopy::valueDecoration);
    values.onDecorationColorChanged = propertySetter(weak, &GeneralPropertyCopy::decorationColor);
    values.onValueIndicatorChanged = propertySetter(weak, &GeneralPropertyCopy::valueIndicator);
    values.onCallableResultChanged = propertySetter(weak, &GeneralPropertyCopy::callableResult);
    values.onResultHoldSecondsChanged =
        propertySetter(weak, &GeneralPropertyCopy::resultHoldSeconds);
    values.onDecimalPlacesChanged = propertySetter(weak, &GeneralPropertyCopy::decimalPlaces);
    values.onProcedureArgumentsChanged =
        propertySetter(weak, &GeneralPropertyCopy::procedureArguments);
    return values;
}

} // namespace

double fftZeroDbReference(const instruments::ControlWidget& preview,
                          const signals_feature::SignalsRepository* catalogue)
{
    constexpr double kWithoutSignal = 10.0;
    const auto* fft = dynamic_cast<const FFTWidget*>(&preview);
    // Tested in this order because front() on an empty list is undefined; the class check comes
    // first since the function accepts any instrument.
    if (!fft || fft->inputSignals().empty() || !catalogue)
        return kWithoutSignal;
    const auto* signal = catalogue->findSignal(fft->inputSignals().front());
    if (!signal)
        return kWithoutSignal;
    // The sign is dropped so that a range lying mostly below zero counts by its size: -20 to 5
    // gives 20, and 0 to 10 gives 10. Further input signals have no influence.
    return std::max(std::abs(signal->min), std::abs(signal->max));
}

std::optional<PanelValues> panelValuesFor(const PreviewSessionRef& session)
{
    if (!session || !session->preview())
        return std::nullopt;
    // The builders receive just the weak reference, so a bundle stored in a panel does not hold
    // the session. The session's catalogue is read now, while the bundle is built, and is not kept
    // for the callbacks.
    const WeakSession weak = session;
    // Valid for the length of this call, since nothing here replaces the preview; the builders
    // copy what they need out of it.
    const auto& preview = *session->preview();
    switch (preview.type()) {
    case ControlWidgetType::led:
        if (const auto* led = dynamic_cast<const instruments::Led*>(&preview))
            return ledValues(*led, weak);
        break;
    case ControlWidgetType::bar:
        if (const auto* bar = dynamic_cast<const instruments::Bar*>(&preview))
            return barValues(*bar, weak);
        break;
    case ControlWidgetType::analogMeter:
        if (const auto* meter = dynamic_cast<const instruments::AnalogMeter*>(&preview))
            return analogValues(*meter, weak);
        break;
    case ControlWidgetType::digitalMeter:
        if (const auto* meter = dynamic_cast<const instruments::DigitalMeter*>(&preview))
            return digitalValues(*meter, weak);
        break;
    case ControlWidgetType::recorder:
        // The extra test matters beyond this call: the recorder's callbacks dereference the
        // repository without looking, so a recorder lacking one gets no panel.
        if (const auto* recorder = dynamic_cast<const Recorder*>(&preview);
            recorder && recorder->recorderRepository())
            return recorderValues(*recorder, weak);
        break;
    case ControlWidgetType::button:
        if (const auto* button = dynamic_cast<const ButtonWidget*>(&preview))
            return buttonValues(*button, weak);
        break;
    case ControlWidgetType::map:
        if (const auto* mapWidget = dynamic_cast<const map::MapWidget*>(&preview))
            return mapValues(*mapWidget, weak);
        break;
    case ControlWidgetType::fft:
        // Same condition as for the recorder: the thickness, colour, range and autoscale callbacks
        // write straight to the repository.
        if (const auto* fft = dynamic_cast<const FFTWidget*>(&preview);
            fft && fft->fftWidgetRepository())
            return fftValues(*fft, weak, session->catalogue());
        break;
    case ControlWidgetType::vectorScope:
        if (const auto* scope = dynamic_cast<const VectorScopeWidget*>(&preview))
            return scopeValues(*scope, weak, session->catalogue());
        break;
    case ControlWidgetType::recorder2D:
        // The setters for the line colour, ranges and autoscale need the repository, so it is
        // required here as well.
        if (const auto* twoD = dynamic_cast<const Recorder2DWidget*>(&preview);
            twoD && twoD->recorder2DRepository())
            return twoDValues(*twoD, weak);
        break;
    case ControlWidgetType::image:
        if (const auto* image = dynamic_cast<const instruments::ImageWidget*>(&preview))
            return imageValues(*image, weak);
        break;
    case ControlWidgetType::generalProperty:
        if (const auto* property = dynamic_cast<const GeneralPropertyWidget*>(&preview))
            return propertyValues(*property, weak);
        break;
    default:
        break;
    }
    // Reached for a type without a case, for an object whose class does not match its type, and
    // for the three kinds above when their repository is missing.
    return std::nullopt;
}

} // namespace widget_settings
