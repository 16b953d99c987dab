#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/coloring_section.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/option_row.h"

#include <QLabel>
#include <QVBoxLayout>
#include <array>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace {

constexpr int kLedColorCircle = 25;
constexpr std::array kOfferedResets = {gauges::AlertReset::automatic, gauges::AlertReset::user,
                                       gauges::AlertReset::time};

QStringList resetTypeOptions()
{
    QStringList labels;
    for (const gauges::AlertReset reset : kOfferedResets)
        labels << LedSettings::resetTypeLabel(reset);
    return labels;
}

QStringList timeoutOptions()
{
    return {"500", "1000", "2000", "5000", "10000"};
}

// The two lines under SOUND ALARM while it is on: the preview never sounds.
QWidget* soundNote()
{
    auto* note = new QWidget;
    note->setObjectName("led_sound_note");
    auto* lines = new QVBoxLayout(note);
    lines->setContentsMargins(16, 0, 16, 8);
    lines->setSpacing(0);
    for (const QString& text :
         {AppLocalizations::panelSoundNoteFirst, AppLocalizations::panelSoundNoteSecond}) {
        QLabel* line = noteLabel(note);
        line->setText(text);
        line->show();
        lines->addWidget(line);
    }
    return note;
}

} // namespace

QString LedSettings::resetTypeLabel(gauges::AlertReset reset)
{
    return gauges::alertResetText(reset).section(QLatin1Char('.'), 1).toUpper();
}

LedSettings::LedSettings(const LedSettingsValues& initial, const PanelContext& context,
                         QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial)
{
    setObjectName("LedSettings");
    m_sound = new GroupingWidget(initial.enableSoundAlert, AppLocalizations::panelSoundAlarm, {},
                                 soundNote(), GroupingWidget::checkBoxIcons());
    m_sound->setObjectName("led_enable_sound");
    m_resetType = new OptionRow("led_reset_type", AppLocalizations::panelResetType,
                                AppLocalizations::panelResetType, resetTypeOptions());
    // No key of its own: it is there only for the time reset.
    m_timeout = new OptionRow(QString(), AppLocalizations::panelTimeoutInMs,
                              AppLocalizations::panelTimeoutInMs, timeoutOptions());
    m_color = new ColorRow("led_color", AppLocalizations::panelColor, ColorRowMode::remembering,
                           kLedColorCircle, colorOf(initial.color));
    m_coloring = new ColoringSection("led", coloringValuesOf(initial));
    addPanelRows(*this, {m_sound, m_resetType, m_timeout, m_color, m_coloring});

    m_sound->setOnToggle(
        [this](bool enabled) { report(m_values.onEnableSoundAlertChanged, enabled); });
    m_resetType->setOnChosen([this](const QString& label) {
        for (const gauges::AlertReset reset : kOfferedResets)
            if (resetTypeLabel(reset) == label) {
                report(m_values.onResetTypeChanged, reset);
                return;
            }
    });
    m_timeout->setOnChosen([this](const QString& label) {
        bool ok = false;
        const qlonglong milliseconds = label.toLongLong(&ok);
        if (ok)
            report(m_values.onTimeoutInMsChanged, static_cast<std::int64_t>(milliseconds));
    });
    m_color->setOnConfirm([this](QColor color) { report(m_values.onColorChanged, argbOf(color)); });
    render();
}

void LedSettings::setPanelValues(const LedSettingsValues& values)
{
    m_values = values;
    render();
}

void LedSettings::render()
{
    m_sound->setValue(m_values.enableSoundAlert);
    m_sound->setTitle(m_values.enableSoundAlert ? AppLocalizations::panelSoundAlarm + "*"
                                                : AppLocalizations::panelSoundAlarm);
    const QString reset = resetTypeLabel(m_values.resetType);
    m_resetType->setValueText(reset);
    m_resetType->setCurrentLabel(reset);
    m_resetType->setNote(m_values.resetType == gauges::AlertReset::user
                             ? AppLocalizations::panelUserResetNote
                             : QString());
    m_timeout->setVisible(m_values.resetType == gauges::AlertReset::time);
    m_timeout->setValueText(QString::number(m_values.timeoutInMs) +
                            AppLocalizations::panelMilliseconds);
    m_color->setInput(colorOf(m_values.color));
    m_coloring->setValues(coloringValuesOf(m_values), coloringCallbacksOf(m_values));
}

} // namespace widget_settings
