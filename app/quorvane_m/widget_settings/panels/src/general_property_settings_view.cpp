/*
 * Shows and edits the settings of one bound property. The rows are made once in the constructor;
 * render() then fills, shows or hides them from m_values, the panel's own binding and the results
 * of two background reads. A user's choice does not change m_values here: it goes out through
 * report(), and the new state comes back through setPanelValues(). Picking another property raises
 * m_bindingGeneration, so that a read begun for the earlier binding drops its answer. The argument
 * rows are the exception to the fixed layout, as renderArguments() builds them anew each time.
 */
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/general_property_settings.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "quorvanem/ui_kit/theme.h"
#include "view_panel_layout.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace widget_settings {

using instruments::CallableResultDisplay;
using instruments::ValueDecoration;
using instruments::ValueIndicator;
using shell::AppLocalizations;
using namespace panels;

namespace {

constexpr int kButtonTextMaxLength = 20;

// Makes the option labels from enum names, and lowered() takes them back: "border" is shown as
// "BORDER" and returns as "border". The first case is lost on the way, so a name with capitals in
// it would come back changed.
QString capitals(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUpper();
}

QStringList callableResultOptions()
{
    return {capitals(instruments::callableResultDisplayName(CallableResultDisplay::dialog)),
            capitals(instruments::callableResultDisplayName(CallableResultDisplay::inline_)),
            capitals(instruments::callableResultDisplayName(CallableResultDisplay::hidden))};
}

QStringList decorationOptions()
{
    return {capitals(instruments::valueDecorationName(ValueDecoration::none)),
            capitals(instruments::valueDecorationName(ValueDecoration::border)),
            capitals(instruments::valueDecorationName(ValueDecoration::underline))};
}

QStringList indicatorOptions()
{
    return {capitals(instruments::valueIndicatorName(ValueIndicator::none)),
            capitals(instruments::valueIndicatorName(ValueIndicator::chevron))};
}

QStringList decimalPlaceOptions()
{
    return {"0", "1", "2", "3", "4", "5", "6"};
}

std::string lowered(const QString& label)
{
    return label.toLower().toStdString();
}

// A dialog's own text holder goes once the dialog has closed.
QCoro::Task<> dropWhenClosed(QPointer<ui_kit::TextController> holder, QCoro::Task<> dialog)
{
    // The text holder must outlive the dialog that edits it, so the wait comes first.
    co_await std::move(dialog);
    // The holder is also a child of the panel. If the panel went first, the pointer is already
    // null and this delete does nothing.
    delete holder.data();
}

QString orientationLabel(instruments::SliderAxis axis)
{
    return axis == instruments::SliderAxis::vertical ? AppLocalizations::panelVertical
                                                     : AppLocalizations::panelHorizontal;
}

} // namespace

// Takes the services from the context; the other constructor does all the work and accepts
// services made elsewhere.
GeneralPropertySettings::GeneralPropertySettings(const GeneralPropertySettingsValues& initial,
                                                 const PanelContext& context, QWidget* parent)
    : GeneralPropertySettings(initial, context, GeneralPropertyServices::of(context), parent)
{}

// Makes the rows, connects their handlers, renders the stored values and only then starts the
// reads, so the panel has content while it waits. The binding and the arguments are copied into
// members of their own because the panel changes them itself.
GeneralPropertySettings::GeneralPropertySettings(const GeneralPropertySettingsValues& initial,
                                                 const PanelContext& context,
                                                 GeneralPropertyServices services, QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial), m_services(std::move(services)),
      m_binding(initial.binding), m_arguments(initial.procedureArguments)
{
    setObjectName("GeneralPropertySettings");
    // The title is left empty because render() chooses it by binding kind, attribute or property.
    m_bindingRow = new SettingsRow("general_property_binding", {});
    view_panels::limitValueWidth(m_bindingRow, view_panels::kPathValueWidth);
    // The options start empty: they depend on the value type and the selection flag, and render()
    // supplies them.
    m_display = new OptionRow("general_property_display", AppLocalizations::propertyPanelDisplay,
                              AppLocalizations::propertyPanelDisplay, {});
    m_orientation = new OptionRow(
        "general_property_slider_axis", AppLocalizations::propertyPanelOrientation,
        AppLocalizations::propertyPanelOrientation,
        {AppLocalizations::panelHorizontal, AppLocalizations::panelVertical});
    m_decimalPlaces = new OptionRow(
        "general_property_decimal_places", AppLocalizations::propertyPanelDecimalPlaces,
        AppLocalizations::propertyPanelDecimalPlaces, decimalPlaceOptions());
    m_indicator = new OptionRow("general_property_indicator",
                                AppLocalizations::propertyPanelIndicator,
                                AppLocalizations::propertyPanelIndicator, indicatorOptions());
    m_decoration = new OptionRow("general_property_decoration",
                                 AppLocalizations::propertyPanelDecoration,
                                 AppLocalizations::propertyPanelDecoration, decorationOptions());
    m_textColor = new ColorRow("general_property_text_color", AppLocalizations::panelTextColor,
                               ColorRowMode::live, view_panels::kColorCircle,
                               colorOf(initial.textColor));
    m_decorationColor = new ColorRow(
        "general_property_decoration_color", AppLocalizations::propertyPanelDecorationColor,
        ColorRowMode::live, view_panels::kColorCircle, colorOf(initial.decorationColor));
    m_buttonText =
        new SettingsRow("general_property_button_text", AppLocalizations::propertyPanelButtonText);
    m_buttonColor = new ColorRow("general_property_button_color",
                                 AppLocalizations::propertyPanelButtonColor, ColorRowMode::live,
                                 view_panels::kColorCircle, colorOf(initial.buttonColor));
    m_callableResult = new OptionRow(
        "general_property_callable_result", AppLocalizations::propertyPanelResult,
        AppLocalizations::propertyPanelResult, callableResultOptions());
    m_resultHold = new OptionRow(
        "general_property_result_hold", AppLocalizations::propertyPanelResultDuration,
        AppLocalizations::propertyPanelResultDuration, resultHoldLabels());
    // The holder keeps a fixed place among the rows, while the block inside it is replaced by
    // renderArguments().
    m_argumentsHolder = new QWidget;
    m_argumentsHolder->setObjectName("general_property_arguments");
    auto* holderColumn = new QVBoxLayout(m_argumentsHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    addRowsUnderDividers(*this,
                         {m_bindingRow, m_display, m_orientation, m_decimalPlaces, m_indicator,
                          m_decoration, m_textColor, m_decorationColor, m_buttonText, m_buttonColor,
                          m_callableResult, m_resultHold, m_argumentsHolder});

    m_bindingRow->setOnTap([this] { shell::fireAndForget(pickBinding()); });
    m_display->setOnChosen([this](const QString& label) { chooseDisplay(label); });
    // The label is the only thing handed back, so it is compared with the same localized text that
    // filled the options. A label other than the vertical one counts as horizontal.
    m_orientation->setOnChosen([this](const QString& label) {
        report(m_values.onSliderAxisChanged, label == AppLocalizations::panelVertical
                                                 ? instruments::SliderAxis::vertical
                                                 : instruments::SliderAxis::horizontal);
    });
    m_decimalPlaces->setOnChosen([this](const QString& label) {
        bool ok = false;
        const int places = label.toInt(&ok);
        // A label that is not a number is ignored rather than reported as 0.
        if (ok)
            report(m_values.onDecimalPlacesChanged, std::int64_t{places});
    });
    m_indicator->setOnChosen([this](const QString& label) {
        report(m_values.onValueIndicatorChanged,
               instruments::getValueIndicatorFromString(lowered(label)));
    });
    m_decoration->setOnChosen([this](const QString& label) {
        report(m_values.onValueDecorationChanged,
               instruments::getValueDecorationFromString(lowered(label)));
    });
    m_textColor->setOnConfirm(
        [this](QColor color) { report(m_values.onTextColorChanged, argbOf(color)); });
    m_decorationColor->setOnConfirm(
        [this](QColor color) { report(m_values.onDecorationColorChanged, argbOf(color)); });
    m_buttonColor->setOnConfirm(
        [this](QColor color) { report(m_values.onButtonColorChanged, argbOf(color)); });
    m_buttonText->setOnTap([this] {
        // The field starts with the stored text, so it is empty when the row shows the fallback
        // name taken from the binding path.
        auto* field = new ui_kit::TextController(QString::fromStdString(m_values.buttonText), this);
        QPointer<GeneralPropertySettings> self(this);
        QPointer<ui_kit::TextController> holder(field);
        shell::fireAndForget(dropWhenClosed(
            holder, ui_kit::showTextInputNotification(
                        this, AppLocalizations::propertyPanelButtonText, field,
                        [self, holder] {
                            // The dialog can outlast the panel, so both pointers are tested when
                            // the text is confirmed.
                            if (self && holder)
                                report(self->m_values.onButtonTextChanged,
                                       holder->text().toStdString());
                        },
                        {}, {ui_kit::KeyboardType::text(), kButtonTextMaxLength})));
    });
    m_callableResult->setOnChosen([this](const QString& label) {
        report(m_values.onCallableResultChanged,
               instruments::getCallableResultDisplayFromString(lowered(label)));
    });
    m_resultHold->setOnChosen([this](const QString& label) {
        // The test is for a readable label, not for a nonzero value: "stay" gives 0 and is
        // reported like the others.
        if (const std::optional<std::int64_t> seconds = resultHoldSecondsOf(label))
            report(m_values.onResultHoldSecondsChanged, *seconds);
    });

    render();
    // The two reads exclude each other, since no type is both callable and open to a selection
    // lookup.
    if (isCallable(initial.valueType))
        shell::fireAndForget(loadArguments());
    if (needsSelectionLookup(initial.valueType))
        shell::fireAndForget(loadHasSelectionValues());
}

GeneralPropertySettings::~GeneralPropertySettings() = default;

// Takes the new state from the owner and draws it. The panel's own binding and arguments are not
// replaced by those in values, and no read starts here; a new binding comes in through
// pickBinding().
void GeneralPropertySettings::setPanelValues(const GeneralPropertySettingsValues& values)
{
    m_values = values;
    render();
}

// Opens the picker and, if something was picked, moves the panel to the new binding before telling
// the owner. An owner that answers a report at once with setPanelValues() thus gets a render of
// the new binding, not the old one.
QCoro::Task<> GeneralPropertySettings::pickBinding()
{
    if (!m_services.pickProperty)
        co_return;
    QPointer<GeneralPropertySettings> self(this);
    // The copy lives in the coroutine's frame, so the function stays valid if the panel and
    // m_services go away during the wait.
    const auto pick = m_services.pickProperty;
    const std::optional<property_picker::PropertyPickerResult> picked = co_await pick();
    // Tested before any member is touched: the panel may be gone, or the user may have left the
    // picker without a choice.
    if (!self || !picked)
        co_return;
    self->m_binding = picked->binding;
    // The flag and the arguments belong to the old property. Keeping them could hide the slider or
    // show texts for arguments the new one does not have.
    self->m_hasSelection = false;
    self->m_arguments.clear();
    // Raised before startReads(), because each read notes the generation when it begins.
    ++self->m_bindingGeneration;
    // The type comes from the pick, since m_values still describes the previous property until the
    // owner sends new values.
    self->startReads(picked->valueType.toStdString());
    // A new binding always starts without preset arguments.
    report(self->m_values.onProcedureArgumentsChanged, instruments::ProcedureArguments{});
    // The callback run by the first report may have destroyed the panel, so the pointer is tested
    // again.
    if (self)
        report(self->m_values.onPropertyPicked, *picked);
}

// Starts the panel afresh for a newly picked property. The list is emptied even when the new type
// is not callable, so that render() takes the old argument rows away.
void GeneralPropertySettings::startReads(const std::string& valueType)
{
    m_request = ArgumentRequest::none;
    m_argumentList.clear();
    if (isCallable(valueType))
        shell::fireAndForget(loadArguments());
    render();
    if (needsSelectionLookup(valueType))
        shell::fireAndForget(loadHasSelectionValues());
}

// Finds out whether the bound property offers a list of values to select from. That flag decides
// between slider and text field, and also goes into the test for the indicator row.
QCoro::Task<> GeneralPropertySettings::loadHasSelectionValues()
{
    if (!m_services.getComponent)
        co_return;
    QPointer<GeneralPropertySettings> self(this);
    // Generation, binding and function are copied before the wait, because the members may change
    // or vanish while it lasts.
    const std::uint64_t generation = m_bindingGeneration;
    const instruments::PropertyBinding binding = m_binding;
    const auto getComponent = m_services.getComponent;
    bool offersSelection = false;
    try {
        const bridge::TreeNode node =
            co_await getComponent(QString::fromStdString(binding.componentGlobalId));
        // The property is looked up in node's own list, so it is used here, before node goes out
        // of scope.
        const bridge::NodeProperty* property = property_editing::findNodePropertyByPath(
            node.properties, QString::fromStdString(binding.bindingPath));
        // A path that is not found and a property without selection values both leave the flag
        // clear.
        offersSelection =
            property && property_editing::decodeSelectionValues(property->selectionValues);
    } catch (...) {
        // Any failed read leaves the flag clear; nothing is reported.
        offersSelection = false;
    }
    // Drops a late answer. If this read began at generation 3 and the user has since picked
    // another property, the member holds 4 and the result belongs to the old binding.
    if (!self || self->m_bindingGeneration != generation)
        co_return;
    // A render is needed only when the flag changes, as nothing else in the panel depends on this
    // read.
    if (offersSelection != self->m_hasSelection) {
        self->m_hasSelection = offersSelection;
        self->render();
    }
}

// Reads the list of arguments for the bound callable. m_request records how far the read has come,
// and renderArguments() shows rows only in the finished state.
QCoro::Task<> GeneralPropertySettings::loadArguments()
{
    m_request = ArgumentRequest::pending;
    m_argumentList.clear();
    if (!m_services.getCallableArguments) {
        // No render is needed on this path: the list has just been emptied and the request has not
        // finished, so there are no rows to show.
        m_request = ArgumentRequest::failed;
        co_return;
    }
    QPointer<GeneralPropertySettings> self(this);
    const std::uint64_t generation = m_bindingGeneration;
    const instruments::PropertyBinding binding = m_binding;
    const auto getArguments = m_services.getCallableArguments;
    std::optional<bridge::CallableArgumentList> list;
    try {
        list = co_await getArguments(QString::fromStdString(binding.componentGlobalId),
                                     QString::fromStdString(binding.bindingPath));
    } catch (...) {
        // A failed or timed-out request shows no ARGUMENTS block; nothing is reported.
        list.reset();
    }
    // The same test as in loadHasSelectionValues(): the panel must still exist and still have the
    // binding that was asked about.
    if (!self || self->m_bindingGeneration != generation)
        co_return;
    // A finished read with an empty list differs in state from a failed one, but both leave the
    // arguments block hidden.
    self->m_request = list ? ArgumentRequest::finished : ArgumentRequest::failed;
    self->m_argumentList = list.value_or(bridge::CallableArgumentList{});
    self->renderArguments();
}

// Only booleans and numbers have more than one display to choose from. For other types the single
// option carries no news, so nothing is reported.
void GeneralPropertySettings::chooseDisplay(const QString& label)
{
    const std::string& type = m_values.valueType;
    if (isBoolean(type))
        report(m_values.onBoolDisplayChanged, label == AppLocalizations::propertyPanelCheckbox
                                                  ? instruments::BoolDisplayStyle::checkbox
                                                  : instruments::BoolDisplayStyle::switchControl);
    else if (isNumeric(type))
        report(m_values.onNumericDisplayChanged, label == AppLocalizations::propertyPanelSlider
                                                     ? instruments::NumericDisplayStyle::slider
                                                     : instruments::NumericDisplayStyle::textField);
}

// Brings every row into line with the current state. It can run at any time and as often as
// needed; hidden rows are filled too, so they are right when they next appear.
void GeneralPropertySettings::render()
{
    const std::string& type = m_values.valueType;
    const bool callable = isCallable(type);
    const bool numeric = isNumeric(type);
    const bool picker = instruments::GeneralPropertyWidget::isPickerBinding(m_hasSelection, type);
    const bool decoratable = isDecoratable(type);

    m_bindingRow->setTitle(m_binding.bindingKind == instruments::PropertyBindingKind::attribute
                               ? AppLocalizations::propertyPanelAttribute
                               : AppLocalizations::propertyPanelProperty);
    m_bindingRow->setValueText(bindingText(m_binding));

    // The label shows the display in effect, which can differ from the stored one: a stored slider
    // reads as a text field while m_hasSelection is set.
    const QString display = displayLabel(m_values, m_hasSelection);
    m_display->setValueText(display);
    m_display->setOptions(displayOptions(type, m_hasSelection));
    m_display->setCurrentLabel(display);

    // Follows the same conditions under which displayLabel() names the slider, so the two must be
    // changed together.
    m_orientation->setVisible(numeric &&
                              m_values.numericDisplay == instruments::NumericDisplayStyle::slider &&
                              !m_hasSelection);
    m_orientation->setValueText(orientationLabel(m_values.sliderAxis));
    m_orientation->setCurrentLabel(orientationLabel(m_values.sliderAxis));

    // An "int" has no decimal places to set, so isNumeric() would be too wide a test here.
    m_decimalPlaces->setVisible(type == "float");
    m_decimalPlaces->setValueText(QString::number(m_values.decimalPlaces));
    m_decimalPlaces->setCurrentLabel(QString::number(m_values.decimalPlaces));

    m_indicator->setVisible(picker);
    const QString indicator = capitals(instruments::valueIndicatorName(m_values.valueIndicator));
    m_indicator->setValueText(indicator);
    m_indicator->setCurrentLabel(indicator);

    m_decoration->setVisible(decoratable);
    const QString decoration = capitals(instruments::valueDecorationName(m_values.valueDecoration));
    m_decoration->setValueText(decoration);
    m_decoration->setCurrentLabel(decoration);

    m_textColor->setVisible(!isBoolean(type));
    m_textColor->setInput(colorOf(m_values.textColor));
    // The colour has a use only when there is a border or an underline to paint.
    m_decorationColor->setVisible(decoratable && m_values.valueDecoration != ValueDecoration::none);
    m_decorationColor->setInput(colorOf(m_values.decorationColor));

    m_buttonText->setVisible(callable);
    // An empty text falls back to the last part of the path: "Motor.Start" shows "Start", and a
    // path without a dot shows whole.
    m_buttonText->setValueText(
        m_values.buttonText.empty()
            ? QString::fromStdString(m_binding.bindingPath).section(QLatin1Char('.'), -1)
            : QString::fromStdString(m_values.buttonText));
    m_buttonColor->setVisible(callable);
    m_buttonColor->setInput(colorOf(m_values.buttonColor));

    m_callableResult->setVisible(isFunction(type));
    const QString result = capitals(instruments::callableResultDisplayName(m_values.callableResult));
    m_callableResult->setValueText(result);
    m_callableResult->setCurrentLabel(result);

    // A duration matters only for a function whose result is shown inline. A "proc" never gets
    // this row.
    m_resultHold->setVisible(isFunction(type) &&
                             m_values.callableResult == CallableResultDisplay::inline_);
    // The stored number is shown as it is. With 7 stored, the row reads 7 plus the unit, though 7
    // is not among the durations offered.
    const QString hold = resultHoldLabel(m_values.resultHoldSeconds);
    m_resultHold->setValueText(hold);
    // A stored duration that is not offered marks nothing.
    const QStringList holds = resultHoldLabels();
    m_resultHold->setCurrentLabel(holds.contains(hold) ? std::optional(hold) : std::nullopt);

    renderArguments();
}

// Returns the stored text, or an empty string for a name that is not stored. Callers can't tell
// the latter from a stored empty text, and both count as unset.
QString GeneralPropertySettings::argumentText(const QString& name) const
{
    const std::string key = name.toStdString();
    for (const auto& [argument, text] : m_arguments)
        if (argument == key)
            return QString::fromStdString(text);
    return {};
}

// Replaces the text in place, so the stored order stays and a name is not added twice. Clearing
// one argument stores an empty text and keeps its entry.
void GeneralPropertySettings::storeArgument(const QString& name, const QString& text)
{
    const std::string key = name.toStdString();
    for (auto& [argument, stored] : m_arguments)
        if (argument == key) {
            stored = text.toStdString();
            return;
        }
    m_arguments.emplace_back(key, text.toStdString());
}

// Throws away the old rows and builds new ones from m_argumentList and m_arguments. It runs after
// each render, after the list has arrived and after an edit.
void GeneralPropertySettings::renderArguments()
{
    // The type comes from m_values, so after a pick the rows may have to wait for setPanelValues()
    // as well as for the read.
    const bool shown = isCallable(m_values.valueType) &&
                       m_request == ArgumentRequest::finished && !m_argumentList.isEmpty();
    if (m_argumentsBlock) {
        // The old rows go whole, names and all, so no search finds them.
        for (QWidget* child : m_argumentsBlock->findChildren<QWidget*>())
            child->setObjectName({});
        m_argumentsBlock->hide();
        // Deletion is put off because this can run from the tap handler of a row inside the block;
        // deleting at once would destroy the handler while it runs. Until then the block is
        // hidden.
        m_argumentsBlock->deleteLater();
        m_argumentsBlock = nullptr;
    }
    m_argumentsHolder->setVisible(shown);
    if (!shown)
        return;

    auto* block = new PanelColumn(m_argumentsHolder);
    auto* header = new SettingsRow("general_property_arguments_header",
                                   AppLocalizations::propertyPanelArguments);
    header->setNote(AppLocalizations::propertyPanelArgumentsNote);
    block->addRow(header);
    bool anySet = false;
    for (const bridge::CallableArgument& argument : m_argumentList) {
        auto* row = new SettingsRow("general_property_argument_" + argument.name,
                                    argument.name + " (" + argument.type + ")");
        view_panels::indentRow(row);
        const QString text = argumentText(argument.name);
        anySet = anySet || !text.isEmpty();
        row->setValueText(text.isEmpty() ? AppLocalizations::propertyPanelUnsetArgument : text);
        // The argument is captured by value, since m_argumentList may be replaced while the row
        // still exists.
        row->setOnTap([this, argument] { editArgument(argument); });
        block->addRow(row);
    }
    // The clear row appears only if some listed argument has text. An entry with empty text does
    // not count.
    if (anySet) {
        auto* clear = new SettingsRow("general_property_arguments_clear",
                                      AppLocalizations::propertyPanelClearArguments);
        clear->titleLabel()->setStyleSheet(
            QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                .arg(ui_kit::colors::error.name(QColor::HexArgb))
                .arg(kRowTitleSize));
        clear->setOnTap([this] {
            // The texts go before the rows are rebuilt, so the new rows show as unset and the
            // clear row itself is not made again.
            m_arguments.clear();
            renderArguments();
            report(m_values.onProcedureArgumentsChanged, instruments::ProcedureArguments{});
        });
        block->addRow(clear);
    }
    m_argumentsHolder->layout()->addWidget(block);
    block->show();
    m_argumentsBlock = block;
}

// Edits the text of one argument in a dialog, with argumentError() as the check on what is typed.
void GeneralPropertySettings::editArgument(const bridge::CallableArgument& argument)
{
    auto* field = new ui_kit::TextController(argumentText(argument.name), this);
    QPointer<GeneralPropertySettings> self(this);
    QPointer<ui_kit::TextController> holder(field);
    const QString title = (argument.name + " (" + argument.type + ")").toUpper();
    // Type and name are copied for the callbacks, because argument is a reference into the tapped
    // row, which may be gone by the time they run.
    const QString type = argument.type;
    const QString name = argument.name;
    shell::fireAndForget(dropWhenClosed(
        holder, ui_kit::showTextInputNotification(
                      this, title, field,
                      [self, holder, name] {
                          if (!self || !holder)
                              return;
                          // Stored first, since renderArguments() reads the texts back from
                          // m_arguments. The report then carries the whole list, not just the
                          // changed entry.
                          self->storeArgument(name, holder->text());
                          self->renderArguments();
                          report(self->m_values.onProcedureArgumentsChanged, self->m_arguments);
                      },
                      [type](const QString& text) { return argumentError(text, type); })));
}

} // namespace widget_settings
