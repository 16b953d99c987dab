#pragma once

// The general property instrument's settings panel: what the instrument is
// bound to (picked on the property picker page), how its value is shown or
// its callable operated, and preset argument texts for a callable. It reads
// the component tree (does the bound property offer selection values?) and a
// callable's argument list, and writes nothing: every change goes out through
// the bundle's callbacks.
//
// Reads that answer after the operator picked another binding are dropped,
// so the old binding's flag or arguments never show for the new one.

#include "quorvane_m/property_picker/property_picker_result.h"
#include "quorvane_m/widget_settings/panel_values.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvanem/bridge/component_search.h>
#include <quorvanem/bridge/tree_node.h>

namespace widget_settings {

namespace panels {
class ColorRow;
class OptionRow;
class SettingsRow;
} // namespace panels

// What the panel reads and opens. A missing member leaves its row or read out.
struct GeneralPropertyServices
{
    // The property picker page; nothing when left with back.
    std::function<QCoro::Task<std::optional<property_picker::PropertyPickerResult>>()>
        pickProperty;
    // The component's tree node by global id; raises on a failed read.
    std::function<QCoro::Task<bridge::TreeNode>(QString globalId)> getComponent;
    // A callable's arguments by the component's global id and the property path.
    std::function<QCoro::Task<bridge::CallableArgumentList>(QString globalId, QString path)>
        getCallableArguments;

    // Over the context's stack, device service and clock.
    static GeneralPropertyServices of(const PanelContext& context);
};

class GeneralPropertySettings final : public TypedSettingsPanel<GeneralPropertySettingsValues>
{
    Q_OBJECT

public:
    enum class ArgumentRequest
    {
        none,
        pending,
        failed,
        finished,
    };

    GeneralPropertySettings(const GeneralPropertySettingsValues& initial,
                            const PanelContext& context, QWidget* parent = nullptr);
    GeneralPropertySettings(const GeneralPropertySettingsValues& initial,
                            const PanelContext& context, GeneralPropertyServices services,
                            QWidget* parent = nullptr);
    ~GeneralPropertySettings() override;

    // The kinds of a value type as the picker names it.
    static bool isCallable(const std::string& valueType);
    static bool isFunction(const std::string& valueType);
    static bool isNumeric(const std::string& valueType);
    static bool isBoolean(const std::string& valueType);
    static bool isTable(const std::string& valueType);
    static bool isDecoratable(const std::string& valueType);
    static bool needsSelectionLookup(const std::string& valueType);

    // What the DISPLAY row shows, and what its dialog offers.
    static QString displayLabel(const GeneralPropertySettingsValues& values, bool hasSelection);
    static QStringList displayOptions(const std::string& valueType, bool hasSelection);
    // "2 S" … "30 S", "STAY".
    static QStringList resultHoldLabels();
    // "STAY" for 0, else the number and " S".
    static QString resultHoldLabel(std::int64_t seconds);
    // What RESULT DURATION's choice stands for: 0 for "STAY", else the
    // integer before the first blank.
    static std::optional<std::int64_t> resultHoldSecondsOf(const QString& label);
    // The last "/" segment of the component's id, " / ", the path.
    static QString bindingText(const instruments::PropertyBinding& binding);
    // "Invalid <type>" unless the text is empty or reads as the type.
    static std::optional<QString> argumentError(const QString& text, const QString& type);

    const instruments::PropertyBinding& binding() const { return m_binding; }
    bool hasSelectionValues() const { return m_hasSelection; }
    ArgumentRequest argumentRequest() const { return m_request; }
    const bridge::CallableArgumentList& argumentList() const { return m_argumentList; }
    const instruments::ProcedureArguments& arguments() const { return m_arguments; }

    // The binding row's tap: the picker, then the new binding's reads.
    QCoro::Task<> pickBinding();

protected:
    void setPanelValues(const GeneralPropertySettingsValues& values) override;

private:
    void startReads(const std::string& valueType);
    QCoro::Task<> loadHasSelectionValues();
    QCoro::Task<> loadArguments();
    void render();
    void renderArguments();
    void editArgument(const bridge::CallableArgument& argument);
    void storeArgument(const QString& name, const QString& text);
    QString argumentText(const QString& name) const;
    void chooseDisplay(const QString& label);

    GeneralPropertySettingsValues m_values;
    GeneralPropertyServices m_services;
    instruments::PropertyBinding m_binding;
    instruments::ProcedureArguments m_arguments;
    ArgumentRequest m_request = ArgumentRequest::none;
    bridge::CallableArgumentList m_argumentList;
    bool m_hasSelection = false;
    // Bumped by every pick; a read started under another number is stale.
    std::uint64_t m_bindingGeneration = 0;

    panels::SettingsRow* m_bindingRow;
    panels::OptionRow* m_display;
    panels::OptionRow* m_orientation;
    panels::OptionRow* m_decimalPlaces;
    panels::OptionRow* m_indicator;
    panels::OptionRow* m_decoration;
    panels::ColorRow* m_textColor;
    panels::ColorRow* m_decorationColor;
    panels::SettingsRow* m_buttonText;
    panels::ColorRow* m_buttonColor;
    panels::OptionRow* m_callableResult;
    panels::OptionRow* m_resultHold;
    // Holds the ARGUMENTS block, replaced whole when it changes.
    QWidget* m_argumentsHolder;
    QWidget* m_argumentsBlock = nullptr;
};

} // namespace widget_settings
