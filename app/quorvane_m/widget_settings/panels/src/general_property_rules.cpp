/*
 * Turns a property's value type string, such as "int" or "func", into the choices the general
 * property panel offers, and builds the calls through which that panel reaches the device
 * repository. The type tests feed displayLabel() and displayOptions(), which must agree: for the
 * same type and selection flag, the label has to be one of the options. The hold label functions
 * form a similar pair, one writing what the other reads back. Apart from the service calls, the
 * functions work on their arguments alone, so the panel can call them at each render.
 */
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/property_editing/callable_arguments.h"
#include "quorvane_m/property_picker/property_picker_page.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/general_property_settings.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <array>

namespace widget_settings {

using shell::AppLocalizations;

namespace {

// Seconds offered for keeping a result on show. Zero is left out because resultHoldLabels() adds
// it last, as the "stay" label.
constexpr std::array kResultHoldSeconds = {2, 3, 5, 10, 30};

bool typeIsOneOf(const std::string& type, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (type == name)
            return true;
    return false;
}

// Parameters, not captures: the panel that asked may go while the page is open.
QCoro::Task<std::optional<property_picker::PropertyPickerResult>>
openPropertyPicker(QPointer<ui_kit::NavigationStack> stack,
                   connection::OpenDAQRepository* repository, common::Clock* clock)
{
    // The stack pointer clears itself if the stack is destroyed, so a late tap ends here as if
    // nothing had been picked.
    if (!stack || !repository)
        co_return std::nullopt;
    co_return co_await property_picker::PropertyPickerPage::open(
        *stack, *repository, clock ? *clock : common::SystemClock::instance());
}

} // namespace

GeneralPropertyServices GeneralPropertyServices::of(const PanelContext& context)
{
    GeneralPropertyServices services;
    // Without a repository all three functions stay empty. The panel tests each one before calling
    // it, so an empty function is a valid state.
    connection::OpenDAQRepository* repository = context.deviceService;
    // The page may join its stack after the panel was made: the stack is looked up at the tap.
    if (repository && (context.navigation || context.screen))
        services.pickProperty = [stack = context.navigation, screen = context.screen, repository,
                                 clock = context.clock] {
            QPointer<ui_kit::NavigationStack> target = stack;
            // The stack given by the context wins. The search from the screen is the fallback for
            // a stack that was missing or has since gone.
            if (!target && screen)
                target = ui_kit::NavigationStack::of(screen);
            return openPropertyPicker(target, repository, clock);
        };
    if (repository) {
        services.getComponent = [repository](QString globalId) {
            return repository->getComponent(std::move(globalId));
        };
        services.getCallableArguments = [repository](QString globalId, QString path) {
            return repository->getCallableArguments(std::move(globalId), std::move(path));
        };
    }
    return services;
}

bool GeneralPropertySettings::isCallable(const std::string& valueType)
{
    return typeIsOneOf(valueType, {"proc", "func"});
}

bool GeneralPropertySettings::isFunction(const std::string& valueType)
{
    return valueType == "func";
}

bool GeneralPropertySettings::isNumeric(const std::string& valueType)
{
    return typeIsOneOf(valueType, {"int", "float"});
}

bool GeneralPropertySettings::isBoolean(const std::string& valueType)
{
    return valueType == "bool";
}

bool GeneralPropertySettings::isTable(const std::string& valueType)
{
    return typeIsOneOf(valueType, {"list", "dict", "struct"});
}

bool GeneralPropertySettings::isDecoratable(const std::string& valueType)
{
    return typeIsOneOf(valueType, {"string", "int", "float", "enum"});
}

bool GeneralPropertySettings::needsSelectionLookup(const std::string& valueType)
{
    return typeIsOneOf(valueType, {"string", "int", "float"});
}

// A stored slider style gives way to the text field when the property has a selection, because
// displayOptions() then offers no slider.
QString GeneralPropertySettings::displayLabel(const GeneralPropertySettingsValues& values,
                                              bool hasSelection)
{
    const std::string& type = values.valueType;
    if (isCallable(type))
        return AppLocalizations::propertyPanelButton;
    if (isTable(type))
        return AppLocalizations::propertyPanelTable;
    if (isNumeric(type))
        return values.numericDisplay == instruments::NumericDisplayStyle::slider && !hasSelection
                   ? AppLocalizations::propertyPanelSlider
                   : AppLocalizations::propertyPanelTextField;
    if (isBoolean(type))
        return values.boolDisplay == instruments::BoolDisplayStyle::checkbox
                   ? AppLocalizations::propertyPanelCheckbox
                   : AppLocalizations::propertyPanelSwitch;
    return AppLocalizations::propertyPanelTextField;
}

// The order here is the order in the list of choices. A type matched by no test, such as "string"
// or "enum", gets the text field alone.
QStringList GeneralPropertySettings::displayOptions(const std::string& valueType,
                                                    bool hasSelection)
{
    if (isBoolean(valueType))
        return {AppLocalizations::propertyPanelSwitch, AppLocalizations::propertyPanelCheckbox};
    if (isCallable(valueType))
        return {AppLocalizations::propertyPanelButton};
    if (isTable(valueType))
        return {AppLocalizations::propertyPanelTable};
    if (isNumeric(valueType) && !hasSelection)
        return {AppLocalizations::propertyPanelTextField, AppLocalizations::propertyPanelSlider};
    return {AppLocalizations::propertyPanelTextField};
}

QStringList GeneralPropertySettings::resultHoldLabels()
{
    QStringList labels;
    for (const int seconds : kResultHoldSeconds)
        labels << resultHoldLabel(seconds);
    labels << AppLocalizations::propertyPanelStay;
    return labels;
}

// Zero seconds means that the result stays. Other values give the number followed by the unit
// text, which resultHoldSecondsOf() has to be able to split off again.
QString GeneralPropertySettings::resultHoldLabel(std::int64_t seconds)
{
    if (seconds == 0)
        return AppLocalizations::propertyPanelStay;
    return QString::number(seconds) + AppLocalizations::propertyPanelSeconds;
}

// Reverses resultHoldLabel(). An empty result means the label could not be read, while 0 is a real
// answer: stay.
std::optional<std::int64_t> GeneralPropertySettings::resultHoldSecondsOf(const QString& label)
{
    if (label == AppLocalizations::propertyPanelStay)
        return 0;
    bool ok = false;
    // Only the text before the first space is parsed, so a label "10 seconds" gives 10. The unit
    // text must therefore begin with a space.
    const qlonglong seconds = label.section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

// Shows the last part of the component id and the full path: "/dev/ch0" with "Gain" becomes "ch0 /
// Gain".
QString GeneralPropertySettings::bindingText(const instruments::PropertyBinding& binding)
{
    const QString id = QString::fromStdString(binding.componentGlobalId);
    return id.section(QLatin1Char('/'), -1) + " / " + QString::fromStdString(binding.bindingPath);
}

// Empty text passes for each type, since it stands for an argument that is not set. Other text has
// to parse as the given type, or the message naming that type is returned.
std::optional<QString> GeneralPropertySettings::argumentError(const QString& text,
                                                              const QString& type)
{
    if (text.isEmpty() || property_editing::parseCallableArgument(text, type))
        return std::nullopt;
    return AppLocalizations::propertyPanelInvalidArgument(type);
}

} // namespace widget_settings
