/*
 * Makes the starting records for instruments newly put on a live view, out of chosen signals, a
 * device, an image path or a picked property. Each builder gives its record a new id and the
 * editing state, fills in default settings and ties the callbacks to the page index. The meters
 * share meterCommon(), and those scaled to a signal go through rangedCommon(). Some builders
 * return null for a choice they can't use, so callers have to check the result.
 */
#include "quorvane_m/live_views/new_instruments.h"

#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvane_m/live_views/instrument_inputs.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace live_views {

namespace {

using instruments::ControlWidgetType;

// Colours are packed as alpha, red, green and blue, one byte each: a leading FF is opaque, and
// kTransparent has alpha 00.
constexpr std::uint32_t kRed = 0xFFF44336;
constexpr std::uint32_t kBlue = 0xFF2196F3;
constexpr std::uint32_t kGreen = 0xFF4CAF50;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kLedColor = 0xFFDEDEDE;
constexpr std::uint32_t kPropertyAccent = 0xFFF96731;

// Keeps the order of the choice and any duplicates, so entry i belongs to chosen[i].
std::vector<std::string> idsOf(const SignalList& chosen)
{
    std::vector<std::string> ids;
    ids.reserve(chosen.size());
    for (const auto& signal : chosen)
        ids.push_back(signal.id);
    return ids;
}

// Legend on, title off, act over the meters' window.
instruments::MeterCommon meterCommon(ControlWidgetType type, const SignalList& chosen)
{
    instruments::MeterCommon common;
    common.id = instruments::newInstrumentId(type);
    common.state = instruments::ControlWidgetState::editing;
    common.signalIds = idsOf(chosen);
    common.showLegend = true;
    common.showTitle = false;
    common.dataType = instruments::DataType::act;
    common.limits.upperLimitColor = kRed;
    common.limits.lowerLimitColor = kBlue;
    // Both limits start switched off and without values from here. The callers fill in upperLimit
    // and lowerLimit, and newLed() switches the upper one on.
    common.limits.enableUpperLimit = false;
    common.limits.enableLowerLimit = false;
    return common;
}

// `chosen` must not be empty, because front() on an empty vector is undefined; newAnalogMeter()
// and newBar() check this before calling. The first signal alone sets the range, however many are
// chosen. `range` is an output, which the caller needs again for the ends of its scale.
instruments::MeterCommon rangedCommon(ControlWidgetType type, const SignalList& chosen,
                                      MeterRange& range)
{
    auto common = meterCommon(type, chosen);
    range = meterRangeOf(chosen.front());
    common.limits.upperLimit = range.upperLimit;
    common.limits.lowerLimit = range.lowerLimit;
    return common;
}

// The fourth "/"-separated segment of an id, its GPS group.
std::string groupOf(const std::string& id)
{
    // For "a/b/c/d/e" the parts are a, b, c, d and e, and the result is "d". A leading slash
    // counts as an empty first part, so "/a/b/c/d" gives "c". An id with fewer than four parts
    // gives an empty string.
    const auto parts = QString::fromStdString(id).split(QLatin1Char('/'));
    return parts.size() > 3 ? parts[3].toStdString() : std::string();
}

} // namespace

// The limits sit a quarter of the span in from each end. A signal from -10 to 10 has a span of 20,
// which puts the upper limit at 5 and the lower one at -5.
MeterRange meterRangeOf(const common::SignalInfo& signal)
{
    MeterRange range;
    range.minValue = signal.min;
    range.maxValue = signal.max;
    // A range without width would put both limits on the same value and leave the scale no length.
    // It is widened by one on each side: 5 to 5 becomes 4 to 6, with limits at 4.5 and 5.5.
    if (range.minValue == range.maxValue) {
        range.minValue -= 1.0;
        range.maxValue += 1.0;
    }
    const double span = range.maxValue - range.minValue;
    range.upperLimit = range.maxValue - 0.25 * span;
    range.lowerLimit = range.minValue + 0.25 * span;
    return range;
}

// The larger distance from zero of the two ends, so a signal from -10 to 5 gives 10.
double fftMaxValueOf(const common::SignalInfo& signal)
{
    return std::max(std::abs(signal.max), std::abs(signal.min));
}

// newVectorScope() depends on exactly these counts: it takes 11 and 12 as three phases, 3 and 4 as
// one, and turns frequency info on for 4 and 12. A count added here needs a matching case there.
bool isVectorScopeCount(std::size_t count)
{
    return count == 3 || count == 4 || count == 11 || count == 12;
}

// Takes no range from the signals, so an empty choice works too and gives a meter with no signal
// ids.
instruments::ControlWidgetRecord newDigitalMeter(const ViewDeserializationDeps& deps, int pageIndex,
                                                 const SignalList& chosen)
{
    auto common = meterCommon(ControlWidgetType::digitalMeter, chosen);
    // These values are set but not active, since meterCommon() leaves both limits disabled.
    common.limits.upperLimit = 100.0;
    common.limits.lowerLimit = 0.0;
    instruments::DigitalMeter::Fields fields;
    fields.textColor = kWhite;
    fields.resolution = 1;
    // Half a second, as the field counts in microseconds.
    fields.displayWindowInMicroseconds = 500000;
    return std::make_shared<instruments::DigitalMeter>(std::move(common), fields,
                                                       commonCallbacks(deps, pageIndex, true));
}

instruments::ControlWidgetRecord newAnalogMeter(const ViewDeserializationDeps& deps, int pageIndex,
                                                const SignalList& chosen)
{
    // Has to come before rangedCommon(), which reads the first signal.
    if (chosen.empty())
        return nullptr;
    MeterRange range;
    auto common = rangedCommon(ControlWidgetType::analogMeter, chosen, range);
    instruments::AnalogMeter::Fields fields;
    // The scale runs over the whole range while the limits lie inside it: a signal from 0 to 100
    // gets a scale of 0 to 100 with limits at 25 and 75.
    fields.minValue = range.minValue;
    fields.maxValue = range.maxValue;
    fields.resolution = 1;
    fields.displayWindowInMicroseconds = 500000;
    return std::make_shared<instruments::AnalogMeter>(std::move(common), fields,
                                                      commonCallbacks(deps, pageIndex, true));
}

// Scaled like the analog meter, by the first signal only, and null for an empty choice.
instruments::ControlWidgetRecord newBar(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen)
{
    if (chosen.empty())
        return nullptr;
    MeterRange range;
    auto common = rangedCommon(ControlWidgetType::bar, chosen, range);
    instruments::Bar::Fields fields;
    fields.minValue = range.minValue;
    fields.maxValue = range.maxValue;
    fields.showScale = true;
    fields.axis = Qt::Horizontal;
    // One colour for the whole record, taken from the first signal even when several are chosen.
    fields.barColor = chosen.front().color;
    return std::make_shared<instruments::Bar>(std::move(common), fields,
                                              commonCallbacks(deps, pageIndex, true));
}

instruments::ControlWidgetRecord newLed(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen)
{
    auto common = meterCommon(ControlWidgetType::led, chosen);
    // Overrides what meterCommon() set: the upper limit is on from the start. At 0.5 it separates
    // the two levels of a signal that switches between 0 and 1.
    common.limits.upperLimit = 0.5;
    common.limits.enableUpperLimit = true;
    common.limits.lowerLimit = 0.0;
    common.limits.enableLowerLimit = false;
    instruments::Led::Fields fields;
    fields.color = kLedColor;
    fields.displayWindowInMicroseconds = 500000;
    fields.enableSoundAlert = false;
    // Milliseconds here but microseconds for the window above, so both come to half a second.
    fields.timeoutInMs = 500;
    fields.resetType = gauges::AlertReset::automatic;
    return std::make_shared<instruments::Led>(std::move(common), fields,
                                              commonCallbacks(deps, pageIndex, true));
}

// `chosen` gives the traces and their axes, while `catalogue` goes to the repository as its list
// of signals. An empty choice gives a recorder without axes.
instruments::ControlWidgetRecord newRecorder(const ViewDeserializationDeps& deps, int pageIndex,
                                             const SignalList& chosen, const SignalList& catalogue)
{
    // Ten seconds in microseconds. Repository and record are given the same window and should stay
    // equal; MultiSplitViewLayout copies the record's window into the repository whenever it
    // builds the box.
    constexpr std::int64_t kWindow = 10000000;
    auto repository = std::make_shared<instruments::RecorderRepository>(kWindow, catalogue);
    // Each chosen signal gets an axis of its own, stored under the signal id. Should an id occur
    // twice, the later axis replaces the earlier one.
    for (const auto& signal : chosen) {
        auto axis = instruments::YAxisProperties::empty(signal.color, 1, signal.nameWithDevice());
        double min = signal.min;
        double max = signal.max;
        // Same widening as in meterRangeOf(), so that the axis has some height: a signal from 0 to
        // 0 gets an axis from -1 to 1.
        if (min == max) {
            min -= 1.0;
            max += 1.0;
        }
        axis->limits = {min, max};
        // With autoscale off, the limits just taken from the signal are the ones the axis starts
        // with.
        axis->autoscale = false;
        repository->yAxisProperties.insert_or_assign(signal.id, std::move(axis));
    }
    instruments::Recorder::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::recorder);
    fields.state = instruments::ControlWidgetState::editing;
    fields.signalIds = idsOf(chosen);
    fields.showLegend = true;
    fields.showTitle = false;
    fields.lineThickness = 1.0;
    // Goes with the separate axes made above for the signals.
    fields.singleYAxis = false;
    fields.timeDisplayOption = instruments::RecorderTimeDisplayOption::absolute;
    fields.autoResolution = true;
    fields.resolution = 0;
    fields.displayWindowInMicroseconds = kWindow;
    // The axes have to be in the repository by now, because this call moves the local pointer
    // away.
    return std::make_shared<instruments::Recorder>(std::move(fields), std::move(repository),
                                                   liveChangingCallbacks(deps, pageIndex),
                                                   recorderCallbacks(deps));
}

instruments::ControlWidgetRecord newFft(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen)
{
    // The maximum below is read from the first signal, so there must be one.
    if (chosen.empty())
        return nullptr;
    instruments::FFTWidget::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::fft);
    fields.state = instruments::ControlWidgetState::editing;
    fields.showLegend = true;
    fields.showTitle = false;
    // Held as a shared pointer to a const list: a new choice of signals needs a new list, as this
    // one can't be edited in place.
    fields.inputSignals = std::make_shared<const std::vector<std::string>>(idsOf(chosen));
    // Only the first signal counts here; a later one with a larger range doesn't raise the
    // maximum.
    fields.maxValue = fftMaxValueOf(chosen.front());
    fields.numberOfLines = 1024;
    fields.logX = false;
    fields.histogram = false;
    fields.showGlobalMaximum = false;
    fields.globalMaximumPosition = 1;
    fields.showFrequencySpan = true;
    fields.yAxisType = instruments::FftYAxisType::lin;
    fields.yAxisTextDisplay = instruments::YAxisTextDisplay::full;
    fields.dbRefPoint = 0.0;
    fields.physicalRefPoint = 1.0;
    return std::make_shared<instruments::FFTWidget>(std::move(fields), newFftWidgetRepository(deps),
                                                    liveChangingCallbacks(deps, pageIndex));
}

// Sets no scale and puts no condition on the number of signals; the ids are passed on in the order
// chosen.
instruments::ControlWidgetRecord newRecorder2D(const ViewDeserializationDeps& deps, int pageIndex,
                                               const SignalList& chosen)
{
    instruments::Recorder2DWidget::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::recorder2D);
    fields.state = instruments::ControlWidgetState::editing;
    fields.showLegend = true;
    fields.showTitle = false;
    fields.inputSignals = std::make_shared<const std::vector<std::string>>(idsOf(chosen));
    return std::make_shared<instruments::Recorder2DWidget>(
        std::move(fields), newRecorder2DRepository(deps), liveChangingCallbacks(deps, pageIndex));
}

instruments::ControlWidgetRecord newMap(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen)
{
    map::MapWidget::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::map);
    fields.state = instruments::ControlWidgetState::editing;
    fields.signalIds = idsOf(chosen);
    fields.showLegend = true;
    fields.showTitle = false;
    // Colours and paths are stored by GPS group and not by signal, so the signals of one group
    // share a single entry. A group for which no colour is found becomes white.
    for (const auto& [group, ids] :
         instruments::signal_utilities::getGpsSignalGroups(fields.signalIds)) {
        fields.colors.insert_or_assign(
            group,
            instruments::signal_utilities::getSignalGroupColor(group, chosen).value_or(kWhite));
        fields.showPaths.insert_or_assign(group, true);
    }
    // Signals of the same group write the same key again, which leaves one thickness per group.
    // The key comes from groupOf() here but from getGpsSignalGroups() above, so the two must name
    // groups alike for a group's settings to belong together.
    for (const auto& signal : chosen)
        fields.lineThickness.insert_or_assign(groupOf(signal.id), 1);
    return std::make_shared<map::MapWidget>(std::move(fields), nullptr,
                                            liveChangingCallbacks(deps, pageIndex));
}

// Gives null unless the number of signals is one that isVectorScopeCount() accepts.
instruments::ControlWidgetRecord newVectorScope(const ViewDeserializationDeps& deps, int pageIndex,
                                                const SignalList& chosen)
{
    const auto n = chosen.size();
    if (!isVectorScopeCount(n))
        return nullptr;
    instruments::VectorScopeWidget::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::vectorScope);
    fields.state = instruments::ControlWidgetState::editing;
    // The ids are stored in the order sortVectorScopeSignals() gives, not the order in which they
    // were chosen.
    fields.signalIds = idsOf(widget_settings::sortVectorScopeSignals(chosen));
    fields.showLegend = true;
    fields.showTitle = false;
    fields.dataType = instruments::DataType::act;
    fields.displayWindowInMicroseconds = 500000;
    // The count alone decides both settings: 3 is one phase, 4 is one phase with frequency info,
    // 11 is three phases, and 12 is three phases with frequency info.
    fields.phaseCount = n >= 11 ? 3 : 1;
    fields.showFrequencyInfo = n == 4 || n == 12;
    fields.voltageScale = 200.0;
    fields.currentScale = 8.0;
    // All three colours are filled in even when phaseCount is 1.
    fields.phaseColors = {0xFFFF0000, 0xFF4488FF, 0xFF00CC00};
    fields.gridDivisions = 4;
    fields.showResults = false;
    return std::make_shared<instruments::VectorScopeWidget>(std::move(fields),
                                                            commonCallbacks(deps, pageIndex, true));
}

// Built from a device and not from signals, so it has no signal ids; the device only decides
// whether the button is view-only.
instruments::ControlWidgetRecord newButton(const ViewDeserializationDeps& deps, int pageIndex,
                                           const connection::OpenDAQDevice& device)
{
    instruments::ButtonWidget::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::button);
    fields.state = instruments::ControlWidgetState::editing;
    fields.name = "START/STOP";
    fields.showLegend = false;
    fields.showTitle = true;
    fields.dataType = instruments::DataType::act;
    // The same -1 is used in newImage() and newGeneralProperty(), the other two builders that take
    // no signals.
    fields.displayWindowInMicroseconds = -1;
    // Titles and colours are two maps over the same three states, so a state added to one needs an
    // entry in the other. The idle state reads LOADING on a transparent ground, on reads START in
    // green, and off reads STOP in red.
    fields.buttonTitles = {{instruments::ButtonState::idle, "LOADING"},
                           {instruments::ButtonState::on, "START"},
                           {instruments::ButtonState::off, "STOP"}};
    fields.buttonColors = {{instruments::ButtonState::idle, kTransparent},
                           {instruments::ButtonState::on, kGreen},
                           {instruments::ButtonState::off, kRed}};
    fields.buttonType = instruments::ButtonType::toggle;
    fields.buttonAction = instruments::ButtonAction::startStop;
    // Copied out so that the callbacks' argument doesn't depend on `fields`, which the same call
    // moves from.
    const auto id = fields.id;
    return std::make_shared<instruments::ButtonWidget>(
        std::move(fields), commonCallbacks(deps, pageIndex, false),
        buttonCallbacks(deps, pageIndex, id), isViewOnly(device));
}

// Only the path is stored; the picture itself is not read here.
instruments::ControlWidgetRecord newImage(const ViewDeserializationDeps& deps, int pageIndex,
                                          const QString& imagePath)
{
    instruments::ImageWidget::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::image);
    fields.state = instruments::ControlWidgetState::editing;
    fields.name = "Image";
    fields.showLegend = false;
    fields.showTitle = false;
    fields.dataType = instruments::DataType::act;
    fields.displayWindowInMicroseconds = -1;
    fields.imagePath = imagePath.toStdString();
    fields.imageFit = instruments::ImageFit::contain;
    fields.imageSource = instruments::ImageSource::file;
    return std::make_shared<instruments::ImageWidget>(std::move(fields),
                                                      commonCallbacks(deps, pageIndex, true));
}

instruments::ControlWidgetRecord
newGeneralProperty(const ViewDeserializationDeps& deps, int pageIndex,
                   const property_picker::PropertyPickerResult& pick,
                   const connection::OpenDAQDevice& device)
{
    instruments::GeneralPropertyWidget::Fields fields;
    fields.id = instruments::newInstrumentId(ControlWidgetType::generalProperty);
    fields.state = instruments::ControlWidgetState::editing;
    fields.name = pick.label.toStdString();
    fields.showLegend = false;
    fields.showTitle = true;
    fields.dataType = instruments::DataType::act;
    fields.displayWindowInMicroseconds = -1;
    fields.binding = pick.binding;
    // Strings are stored bare, while other values become JSON text: the string abc stays abc,
    // where writeJson() would put quotes round it, and the number 5 becomes 5. A null value leaves
    // lastValue at its default.
    if (pick.value.is_string())
        fields.lastValue = pick.value.get<std::string>();
    else if (!pick.value.is_null())
        fields.lastValue = common::writeJson(pick.value);
    fields.componentName = pick.componentName.toStdString();
    fields.valueType = pick.valueType.toStdString();
    fields.textColor = kWhite;
    // The settings for bool, numeric and callable values are all filled in, whatever valueType
    // says, so the record has a starting style for each.
    fields.boolDisplay = instruments::BoolDisplayStyle::switchControl;
    fields.numericDisplay = instruments::NumericDisplayStyle::textField;
    fields.sliderAxis = instruments::SliderAxis::horizontal;
    fields.valueDecoration = instruments::ValueDecoration::underline;
    fields.decorationColor = kPropertyAccent;
    fields.valueIndicator = instruments::ValueIndicator::chevron;
    fields.decimalPlaces = 2;
    fields.buttonColor = kPropertyAccent;
    fields.buttonText.clear();
    fields.callableResult = instruments::CallableResultDisplay::dialog;
    fields.resultHoldSeconds = 5;
    fields.procedureArguments = {};
    // Default-made like fields.procedureArguments above, so the callbacks and the record start
    // from the same arguments.
    const instruments::ProcedureArguments arguments;
    // Copied before `fields` is moved into the widget, as the callbacks need the binding too.
    const auto binding = fields.binding;
    return std::make_shared<instruments::GeneralPropertyWidget>(
        std::move(fields), commonCallbacks(deps, pageIndex, true),
        generalPropertyCallbacks(deps, pageIndex, binding, arguments), isViewOnly(device));
}

} // namespace live_views
