#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"

#include <QLabel>
#include <QPointer>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace {
constexpr int kButtonColorCircle = 30;
} // namespace

// A label row: shows the label it was built with and edits the panel's own
// text field of it in the text dialog, which takes any text.
class ButtonSettings::LabelRow : public SettingsRow
{
public:
    LabelRow(const QString& key, const QString& title, const std::string& initial)
        : SettingsRow(key, title),
          m_field(new ui_kit::TextController(QString::fromStdString(initial), this))
    {
        // The page's plain text style, as the titles.
        valueLabel()->setStyleSheet(
            QStringLiteral("color: white; font-size: %1px; background: transparent;")
                .arg(kRowTitleSize));
        setOnTap([this] { openDialog(); });
    }

    ui_kit::TextController* field() const { return m_field; }
    void setOnLabel(std::function<void(const std::string&)> onLabel)
    {
        m_onLabel = std::move(onLabel);
    }

private:
    void openDialog()
    {
        QPointer<LabelRow> self(this);
        shell::fireAndForget(ui_kit::showTextInputNotification(
            this, title(), m_field,
            [self] {
                if (self)
                    report(self->m_onLabel, self->m_field->text().toStdString());
            },
            {}, {ui_kit::KeyboardType::text(), std::nullopt}));
    }

    ui_kit::TextController* m_field;
    std::function<void(const std::string&)> m_onLabel;
};

ButtonSettings::ButtonSettings(const ButtonSettingsValues& initial, const PanelContext& context,
                               QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial)
{
    setObjectName("ButtonSettings");
    m_startLabel =
        new LabelRow("button_on_label", AppLocalizations::panelStartLabel, initial.startTitle);
    m_startColor =
        new ColorRow("button_on_color", AppLocalizations::panelStartColor, ColorRowMode::live,
                     kButtonColorCircle, colorOf(initial.startColor));
    m_stopLabel =
        new LabelRow("button_off_label", AppLocalizations::panelStopLabel, initial.stopTitle);
    m_stopColor = new ColorRow("button_off_color", AppLocalizations::panelStopColor,
                               ColorRowMode::live, kButtonColorCircle, colorOf(initial.stopColor));
    addPanelRows(*this, {m_startLabel, m_startColor, m_stopLabel, m_stopColor});

    m_startLabel->setOnLabel(
        [this](const std::string& label) { report(m_values.onStartTitleChanged, label); });
    m_stopLabel->setOnLabel(
        [this](const std::string& label) { report(m_values.onStopTitleChanged, label); });
    m_startColor->setOnConfirm(
        [this](QColor color) { report(m_values.onStartColorChanged, argbOf(color)); });
    m_stopColor->setOnConfirm(
        [this](QColor color) { report(m_values.onStopColorChanged, argbOf(color)); });
    render();
}

void ButtonSettings::setPanelValues(const ButtonSettingsValues& values)
{
    m_values = values;
    render();
}

void ButtonSettings::render()
{
    m_startLabel->setValueText(QString::fromStdString(m_values.startTitle));
    m_stopLabel->setValueText(QString::fromStdString(m_values.stopTitle));
    m_startColor->setInput(colorOf(m_values.startColor));
    m_stopColor->setInput(colorOf(m_values.stopColor));
}

void addMeterSettingsPanels(SettingsPanelMakers& makers)
{
    using instruments::ControlWidgetType;
    makers.set(ControlWidgetType::analogMeter, panelMakerOf<AnalogMeterSettings>());
    makers.set(ControlWidgetType::bar, panelMakerOf<BarSettings>());
    makers.set(ControlWidgetType::digitalMeter, panelMakerOf<DigitalMeterSettings>());
    makers.set(ControlWidgetType::led, panelMakerOf<LedSettings>());
    makers.set(ControlWidgetType::button, panelMakerOf<ButtonSettings>());
}

} // namespace widget_settings
