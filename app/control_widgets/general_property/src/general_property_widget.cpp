/*
 * Turns one kind of control widget to and from JSON and makes changed copies of it. Reading goes
 * through fromJson, which collects values in a Fields struct, fills gaps with defaults and hands
 * the struct to the constructor; toJson writes the same fields back. The style enums travel as
 * text through small name tables that serve both directions, so a name changed there changes both
 * what is written and what is recognised. The copyWith overloads start from the current fields,
 * overlay the values given and build a new shared widget, leaving the source object as it was.
 */
#include "quorvane/general_property/general_property_widget.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvanem/common/json_access.h"

#include <algorithm>
#include <array>

namespace instruments {

namespace {

// N has to equal the number of rows. A larger N would still compile, but would add
// value-initialised rows whose name is empty, and fromBareName would then match empty text instead
// of using its fallback.
template <typename Enum, std::size_t N>
using NameTable = std::array<std::pair<Enum, std::string_view>, N>;

constexpr NameTable<CallableResultDisplay, 3> kResultNames{{
    {CallableResultDisplay::dialog, "dialog"},
    {CallableResultDisplay::inline_, "inline"},
    {CallableResultDisplay::hidden, "hidden"},
}};
constexpr NameTable<ValueIndicator, 2> kIndicatorNames{{
    {ValueIndicator::none, "none"},
    {ValueIndicator::chevron, "chevron"},
}};
constexpr NameTable<ValueDecoration, 3> kDecorationNames{{
    {ValueDecoration::none, "none"},
    {ValueDecoration::border, "border"},
    {ValueDecoration::underline, "underline"},
}};
constexpr NameTable<NumericDisplayStyle, 2> kNumericNames{{
    {NumericDisplayStyle::textField, "textField"},
    {NumericDisplayStyle::slider, "slider"},
}};
constexpr NameTable<BoolDisplayStyle, 2> kBoolNames{{
    {BoolDisplayStyle::switchControl, "switchControl"},
    {BoolDisplayStyle::checkbox, "checkbox"},
}};

// Scans the table in order and returns a view of a string literal, so the result stays valid for
// the whole run. A value without a row gives an empty view, so a new enumerator needs a row here
// before it can be written.
template <typename Enum, std::size_t N>
std::string_view bareName(const NameTable<Enum, N>& table, Enum value)
{
    for (const auto& [entry, name] : table)
        if (entry == value)
            return name;
    return {};
}

// The match is exact and case-sensitive. Text without a row yields the fallback instead of an
// error, so "Slider" read through kNumericNames gives textField, not slider.
template <typename Enum, std::size_t N>
Enum fromBareName(const NameTable<Enum, N>& table, std::string_view text, Enum fallback)
{
    for (const auto& [entry, name] : table)
        if (name == text)
            return entry;
    return fallback;
}

constexpr std::array<std::string_view, 12> kValueTypes{"string", "int",  "float", "bool",
                                                       "proc",   "func", "list",  "dict",
                                                       "struct", "enum", "ratio", "complex"};

std::string textOr(const common::Json& object, std::string_view key, std::string fallback)
{
    return common::optionalString(object, key).value_or(std::move(fallback));
}

// The fallback is evaluated before the call, so calls can be nested into a chain: fromJson tries
// "decorationColor", then "borderColor", then the default accent.
std::uint32_t colorOr(const common::Json& object, std::string_view key, std::uint32_t fallback)
{
    // Keeps the low 32 bits, so a colour stored as a signed number still maps to its bit pattern:
    // -1 becomes 0xFFFFFFFF.
    if (const auto value = common::optionalInt(object, key))
        return static_cast<std::uint32_t>(*value & 0xFFFFFFFF);
    return fallback;
}

} // namespace

std::string_view callableResultDisplayName(CallableResultDisplay value)
{
    return bareName(kResultNames, value);
}
std::string_view valueIndicatorName(ValueIndicator value)
{
    return bareName(kIndicatorNames, value);
}
std::string_view valueDecorationName(ValueDecoration value)
{
    return bareName(kDecorationNames, value);
}
std::string_view numericDisplayStyleName(NumericDisplayStyle value)
{
    return bareName(kNumericNames, value);
}
std::string_view boolDisplayStyleName(BoolDisplayStyle value)
{
    return bareName(kBoolNames, value);
}
// Works without a table: every value other than vertical is written as "horizontal", so the result
// is never empty.
std::string_view sliderAxisName(SliderAxis value)
{
    return value == SliderAxis::vertical ? "vertical" : "horizontal";
}

CallableResultDisplay getCallableResultDisplayFromString(std::string_view text)
{
    return fromBareName(kResultNames, text, CallableResultDisplay::dialog);
}
ValueIndicator getValueIndicatorFromString(std::string_view text)
{
    // The fallback is chevron, not none, so a record has to say "none" explicitly to have no
    // indicator.
    return fromBareName(kIndicatorNames, text, ValueIndicator::chevron);
}
ValueDecoration getValueDecorationFromString(std::string_view text)
{
    // As with the indicator, unknown text does not mean none here; it selects underline.
    return fromBareName(kDecorationNames, text, ValueDecoration::underline);
}
NumericDisplayStyle getNumericDisplayStyleFromString(std::string_view text)
{
    return fromBareName(kNumericNames, text, NumericDisplayStyle::textField);
}
BoolDisplayStyle getBoolDisplayStyleFromString(std::string_view text)
{
    return fromBareName(kBoolNames, text, BoolDisplayStyle::switchControl);
}
SliderAxis getSliderAxisFromString(std::string_view text)
{
    return text == "vertical" ? SliderAxis::vertical : SliderAxis::horizontal;
}

GeneralPropertyWidget::GeneralPropertyWidget(Fields fields, ControlWidgetCallbacks callbacks,
                                             GeneralPropertyCallbacks propertyCallbacks,
                                             bool viewOnly)
    : ControlWidgetOf(std::move(callbacks)), m_fields(std::move(fields)),
      m_propertyCallbacks(std::move(propertyCallbacks)), m_viewOnly(viewOnly)
{}

// dataType, id, name, showLegend and showTitle are read with the require helpers, while the
// widget's own settings below them fall back to defaults. The callbacks and viewOnly come from the
// caller, not from the record.
std::shared_ptr<GeneralPropertyWidget>
GeneralPropertyWidget::fromJson(const common::Json& object, ControlWidgetCallbacks callbacks,
                                GeneralPropertyCallbacks propertyCallbacks, bool viewOnly)
{
    Fields fields;
    fields.signalIds = readSignalIds(object);
    fields.state = readState(object);
    fields.dataType = dataTypeFromName(common::requireString(object, "dataType"));
    // The default window of 500000 microseconds is half a second.
    fields.displayWindowInMicroseconds =
        common::optionalInt(object, "displayWindowInMicroseconds").value_or(500000);
    parseVersion(object, kClassName);
    fields.id = common::requireString(object, "id");
    fields.name = common::requireString(object, "name");
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.showTitle = common::requireBool(object, "showTitle");

    fields.binding = PropertyBinding::fromJson(object);
    fields.lastValue = textOr(object, "lastValue", "");
    fields.componentName = textOr(object, "componentName", "");
    fields.valueType = textOr(object, "valueType", "string");
    fields.textColor = colorOr(object, "textColor", kDefaultTextColor);
    // The empty text passed for a missing key matches no table row, so a missing key and an
    // unknown name end in the same default, which is kept in the FromString function alone.
    fields.boolDisplay = getBoolDisplayStyleFromString(textOr(object, "boolDisplay", ""));
    fields.numericDisplay = getNumericDisplayStyleFromString(textOr(object, "numericDisplay", ""));
    fields.sliderAxis = getSliderAxisFromString(textOr(object, "sliderAxis", ""));
    fields.valueDecoration = getValueDecorationFromString(textOr(object, "valueDecoration", ""));
    // Records stored before the decoration could be an underline named it "borderColor".
    fields.decorationColor =
        colorOr(object, "decorationColor", colorOr(object, "borderColor", kDefaultAccent));
    fields.valueIndicator = getValueIndicatorFromString(textOr(object, "valueIndicator", ""));
    fields.decimalPlaces = common::optionalInt(object, "decimalPlaces").value_or(2);
    fields.buttonColor = colorOr(object, "buttonColor", kDefaultAccent);
    fields.buttonText = textOr(object, "buttonText", "");
    fields.callableResult =
        getCallableResultDisplayFromString(textOr(object, "callableResult", ""));
    fields.resultHoldSeconds = common::optionalInt(object, "resultHoldSeconds").value_or(5);
    fields.procedureArguments = procedureArgumentsFromJson(object);
    return std::make_shared<GeneralPropertyWidget>(std::move(fields), std::move(callbacks),
                                                   std::move(propertyCallbacks), viewOnly);
}

// The arguments are stored as a string that itself holds JSON, so they are decoded a second time
// here. A value of {"gain":"3"} in that string gives one pair, gain and 3. A missing key gives an
// empty list, but text that does not decode to an object throws.
ProcedureArguments GeneralPropertyWidget::procedureArgumentsFromJson(const common::Json& object)
{
    const auto text = common::optionalString(object, "procedureArguments");
    if (!text)
        return {};
    const auto decoded = common::tryParseJson(*text);
    if (!decoded || !decoded->is_object())
        throw common::JsonTypeError("\"procedureArguments\": the text is no JSON object");
    ProcedureArguments arguments;
    for (const auto& [name, value] : decoded->items()) {
        // Values are not converted: {"gain":3} throws, and the message names the argument and the
        // kind found.
        if (!value.is_string())
            throw common::JsonTypeError("\"procedureArguments\": \"" + name + "\" is no text but " +
                                        std::string(common::jsonKindName(value)));
        arguments.emplace_back(name, value.get<std::string>());
    }
    return arguments;
}

bool GeneralPropertyWidget::isPickerBinding(bool hasSelection, std::string_view valueType)
{
    return hasSelection || valueType == "enum";
}

// Takes 6 percent of the shorter side and holds it between 8 and 24. A 200 by 300 area gives 12; a
// shorter side of 100 gives 6, raised to 8; one of 500 gives 30, cut to 24.
double GeneralPropertyWidget::decorationInset(double maxWidth, double maxHeight)
{
    return std::clamp(std::min(maxWidth, maxHeight) * 0.06, 8.0, 24.0);
}

bool GeneralPropertyWidget::isKnownValueType(std::string_view valueType)
{
    return std::find(kValueTypes.begin(), kValueTypes.end(), valueType) != kValueTypes.end();
}

common::Json GeneralPropertyWidget::toJson() const
{
    // Starts as an object so that an empty argument list is written as {} and not as null, which
    // procedureArgumentsFromJson would reject. If a name occurs twice, the later value wins.
    common::Json arguments = common::Json::object();
    for (const auto& [name, value] : m_fields.procedureArguments)
        arguments[name] = value;
    common::Json object = writeCommonKeys(*this);
    // The named local keeps the JSON alive while items() refers to it in the loop. The binding's
    // keys are merged into the top level, where PropertyBinding::fromJson looks for them; they
    // replace common keys of the same name and are replaced by the assignments that follow.
    const common::Json binding = m_fields.binding.toJson();
    for (const auto& [key, value] : binding.items())
        object[key] = value;
    object["lastValue"] = m_fields.lastValue;
    object["componentName"] = m_fields.componentName;
    object["valueType"] = m_fields.valueType;
    object["textColor"] = m_fields.textColor;
    object["boolDisplay"] = boolDisplayStyleName(m_fields.boolDisplay);
    object["numericDisplay"] = numericDisplayStyleName(m_fields.numericDisplay);
    object["sliderAxis"] = sliderAxisName(m_fields.sliderAxis);
    object["valueDecoration"] = valueDecorationName(m_fields.valueDecoration);
    object["decorationColor"] = m_fields.decorationColor;
    object["valueIndicator"] = valueIndicatorName(m_fields.valueIndicator);
    object["decimalPlaces"] = m_fields.decimalPlaces;
    object["buttonColor"] = m_fields.buttonColor;
    object["buttonText"] = m_fields.buttonText;
    object["callableResult"] = callableResultDisplayName(m_fields.callableResult);
    object["resultHoldSeconds"] = m_fields.resultHoldSeconds;
    // Written as text, not as a nested object, to match what procedureArgumentsFromJson decodes.
    object["procedureArguments"] = common::writeJson(arguments);
    return object;
}

// Passes an empty GeneralPropertyCopy, so callers that know only the base type keep all settings
// specific to this widget.
std::shared_ptr<ControlWidget>
GeneralPropertyWidget::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, GeneralPropertyCopy{});
}

std::shared_ptr<GeneralPropertyWidget>
GeneralPropertyWidget::copyWith(const ControlWidgetCopy& changes,
                                const GeneralPropertyCopy& own) const
{
    Fields fields = m_fields;
    applyCommonCopy(fields, changes);
    if (changes.dataType)
        fields.dataType = *changes.dataType;
    if (changes.displayWindowInMicroseconds)
        fields.displayWindowInMicroseconds = *changes.displayWindowInMicroseconds;
    if (changes.needUpdate)
        fields.needUpdate = *changes.needUpdate;
    // Overwrites a field only when a value was given. A given empty string or zero counts as a
    // value and replaces the old one. A new member of GeneralPropertyCopy needs its own call
    // below, or the change is silently dropped.
    const auto take = [](auto& field, const auto& given) {
        if (given)
            field = *given;
    };
    take(fields.binding, own.binding);
    take(fields.lastValue, own.lastValue);
    take(fields.componentName, own.componentName);
    take(fields.valueType, own.valueType);
    take(fields.textColor, own.textColor);
    take(fields.boolDisplay, own.boolDisplay);
    take(fields.numericDisplay, own.numericDisplay);
    take(fields.sliderAxis, own.sliderAxis);
    take(fields.valueDecoration, own.valueDecoration);
    take(fields.decorationColor, own.decorationColor);
    take(fields.valueIndicator, own.valueIndicator);
    take(fields.decimalPlaces, own.decimalPlaces);
    take(fields.buttonColor, own.buttonColor);
    take(fields.buttonText, own.buttonText);
    take(fields.callableResult, own.callableResult);
    take(fields.resultHoldSeconds, own.resultHoldSeconds);
    take(fields.procedureArguments, own.procedureArguments);
    // Callbacks are replaced as a whole set, not merged one by one; without a new set the current
    // one is copied. For viewOnly an explicit false also takes effect, since only an absent value
    // keeps the present setting.
    auto callbacks = changes.callbacks ? *changes.callbacks : m_callbacks;
    auto propertyCallbacks = own.propertyCallbacks ? *own.propertyCallbacks : m_propertyCallbacks;
    return std::make_shared<GeneralPropertyWidget>(std::move(fields), std::move(callbacks),
                                                   std::move(propertyCallbacks),
                                                   own.viewOnly.value_or(m_viewOnly));
}

} // namespace instruments
