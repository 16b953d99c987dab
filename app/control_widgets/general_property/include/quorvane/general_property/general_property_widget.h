#pragma once

// The general-property instrument's settings record: the bound item, how its
// value is shown, and the wiring its creator gives it. Unlike the other kinds
// its copy takes every field, the injected ones too.

#include "quorvane/general_property/general_property_event.h"
#include "quorvane/general_property/property_binding.h"
#include "quorvane/instruments/control_widget.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace instruments {

enum class CallableResultDisplay
{
    dialog,
    inline_,
    hidden,
};
enum class ValueIndicator
{
    none,
    chevron,
};
enum class ValueDecoration
{
    none,
    border,
    underline,
};
enum class NumericDisplayStyle
{
    textField,
    slider,
};
enum class BoolDisplayStyle
{
    switchControl,
    checkbox,
};
enum class SliderAxis
{
    horizontal,
    vertical,
};

// Bare value names ("inline" for CallableResultDisplay::inline_).
std::string_view callableResultDisplayName(CallableResultDisplay value);
std::string_view valueIndicatorName(ValueIndicator value);
std::string_view valueDecorationName(ValueDecoration value);
std::string_view numericDisplayStyleName(NumericDisplayStyle value);
std::string_view boolDisplayStyleName(BoolDisplayStyle value);
std::string_view sliderAxisName(SliderAxis value);
// Exact names, case included; anything else, empty included, gives the default.
CallableResultDisplay getCallableResultDisplayFromString(std::string_view text);
ValueIndicator getValueIndicatorFromString(std::string_view text);
ValueDecoration getValueDecorationFromString(std::string_view text);
NumericDisplayStyle getNumericDisplayStyleFromString(std::string_view text);
BoolDisplayStyle getBoolDisplayStyleFromString(std::string_view text);
// Only "vertical" is vertical.
SliderAxis getSliderAxisFromString(std::string_view text);

// A slider write: an integer for "int" items, a real for "float" ones.
using GeneralPropertyNumber = std::variant<std::int64_t, double>;

class GeneralPropertyWidget;

// Argument name to argument text.
using ProcedureArguments = std::vector<std::pair<std::string, std::string>>;

// What the creator wires in besides the common values; never stored.
struct GeneralPropertyCallbacks
{
    // Registers the instrument's event channel with the property value
    // service; called when first shown and after each settings change.
    std::function<void(std::shared_ptr<GeneralPropertyEventChannel>, const GeneralPropertyWidget&)>
        initializeWidgetFunction;
    // (UI context, displayed value text): opens the editor, toggles, or runs.
    std::function<QCoro::Task<>(QWidget*, std::string)> onEditValue;
    // (UI context, value) at the end of a slider drag.
    std::function<QCoro::Task<>(QWidget*, GeneralPropertyNumber)> onWriteValue;
    // (UI context, showResultDialog): the short result text, or nothing.
    std::function<QCoro::Task<std::optional<std::string>>(QWidget*, bool)> onRunCallable;
};

// The general-property instrument's own named values of copyWith.
struct GeneralPropertyCopy
{
    std::optional<PropertyBinding> binding;
    std::optional<std::string> lastValue;
    std::optional<std::string> componentName;
    std::optional<std::string> valueType;
    std::optional<std::uint32_t> textColor;
    std::optional<BoolDisplayStyle> boolDisplay;
    std::optional<NumericDisplayStyle> numericDisplay;
    std::optional<SliderAxis> sliderAxis;
    std::optional<ValueDecoration> valueDecoration;
    std::optional<std::uint32_t> decorationColor;
    std::optional<ValueIndicator> valueIndicator;
    std::optional<std::int64_t> decimalPlaces;
    std::optional<std::uint32_t> buttonColor;
    std::optional<std::string> buttonText;
    std::optional<CallableResultDisplay> callableResult;
    std::optional<std::int64_t> resultHoldSeconds;
    std::optional<ProcedureArguments> procedureArguments;
    std::optional<GeneralPropertyCallbacks> propertyCallbacks;
    std::optional<bool> viewOnly;
};

class GeneralPropertyWidget final : public ControlWidgetOf<GeneralPropertyWidget>
{
public:
    static constexpr const char* kClassName = "GeneralPropertyWidget";
    static constexpr std::uint32_t kDefaultTextColor = 0xFFFFFFFF;
    static constexpr std::uint32_t kDefaultAccent = 0xFFF96731;

    struct Fields
    {
        std::vector<std::string> signalIds;
        ControlWidgetState state = ControlWidgetState::editing;
        std::string id;
        std::string name;
        bool showLegend = false;
        bool showTitle = true;
        DataType dataType = DataType::act;
        std::int64_t displayWindowInMicroseconds = 500000;
        bool needUpdate = false;
        PropertyBinding binding;
        std::string lastValue;
        std::string componentName;
        std::string valueType = "string";
        std::uint32_t textColor = kDefaultTextColor;
        BoolDisplayStyle boolDisplay = BoolDisplayStyle::switchControl;
        NumericDisplayStyle numericDisplay = NumericDisplayStyle::textField;
        SliderAxis sliderAxis = SliderAxis::horizontal;
        ValueDecoration valueDecoration = ValueDecoration::underline;
        std::uint32_t decorationColor = kDefaultAccent;
        ValueIndicator valueIndicator = ValueIndicator::chevron;
        std::int64_t decimalPlaces = 2;
        std::uint32_t buttonColor = kDefaultAccent;
        std::string buttonText;
        CallableResultDisplay callableResult = CallableResultDisplay::dialog;
        std::int64_t resultHoldSeconds = 5;
        ProcedureArguments procedureArguments;
    };

    GeneralPropertyWidget(Fields fields, ControlWidgetCallbacks callbacks,
                          GeneralPropertyCallbacks propertyCallbacks, bool viewOnly);

    // Fails with common::JsonTypeError for a missing or mistyped key,
    // InstrumentReadError for an unknown state or a newer version.
    static std::shared_ptr<GeneralPropertyWidget>
    fromJson(const common::Json& object, ControlWidgetCallbacks callbacks,
             GeneralPropertyCallbacks propertyCallbacks, bool viewOnly);
    // Empty without "procedureArguments"; JsonTypeError unless its text is the
    // JSON of an object of texts.
    static ProcedureArguments procedureArgumentsFromJson(const common::Json& object);
    // The item is picked from a list.
    static bool isPickerBinding(bool hasSelection, std::string_view valueType);
    // The gap between a decorated value and the edge: 6 % of the shorter side, 8..24 px.
    static double decorationInset(double maxWidth, double maxHeight);
    // The twelve types the instrument can edit.
    static bool isKnownValueType(std::string_view valueType);

    ControlWidgetType type() const override { return ControlWidgetType::generalProperty; }
    const GeneralPropertyCallbacks& propertyCallbacks() const { return m_propertyCallbacks; }
    bool viewOnly() const { return m_viewOnly; }
    const Fields& fields() const { return m_fields; }
    const PropertyBinding& binding() const { return m_fields.binding; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<GeneralPropertyWidget> copyWith(const ControlWidgetCopy& changes,
                                                    const GeneralPropertyCopy& own) const;

private:
    Fields m_fields;
    GeneralPropertyCallbacks m_propertyCallbacks;
    bool m_viewOnly;
};

} // namespace instruments
