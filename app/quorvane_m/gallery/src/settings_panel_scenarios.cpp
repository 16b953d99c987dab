/*
 * Registers gallery pages for the settings panels of the meters, the bar, the LED and the button,
 * each filled with fixed values. Small functions build the values, and their flags switch limits,
 * data type or reset so that one panel can be shown in several states. Two further groups show
 * input that is refused: they open an entry, put unfit text into it and trigger the signal a
 * user's typing or confirming would send. All pages are built inside their factories.
 */
#include "gallery_panel_page.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace widget_settings;

// The flag does two things: it enables both limits and changes the data type from act to rms.
// Limit values and colours are set either way.
AnalogMeterSettingsValues galleryAnalogMeter(bool limits)
{
    AnalogMeterSettingsValues values;
    values.resolution = 2;
    values.minValue = -10.0;
    values.maxValue = 10.0;
    values.dataType = limits ? common::DataType::rms : common::DataType::act;
    // Microseconds, so half a second.
    values.displayWindowInMicroseconds = 500000;
    values.lowerLimit = -8.0;
    values.lowerLimitColor = 0xFF2196F3;
    values.upperLimit = 8.0;
    values.upperLimitColor = 0xFFF44336;
    values.enableLowerLimit = limits;
    values.enableUpperLimit = limits;
    return values;
}

BarSettingsValues galleryBar(bool limits)
{
    BarSettingsValues values;
    values.minValue = 0.0;
    values.maxValue = 100.25;
    values.lowerLimit = 10.0;
    values.lowerLimitColor = 0xFF2196F3;
    values.upperLimit = 90.0;
    values.upperLimitColor = 0xFFF44336;
    // The lower limit stays off whatever the flag says, although it has a value, so the coloured
    // variant shows one limit on and one off.
    values.enableLowerLimit = false;
    values.enableUpperLimit = limits;
    values.barColor = 0xFF4CAF50;
    values.axis = Qt::Vertical;
    return values;
}

DigitalMeterSettingsValues galleryDigitalMeter(bool limits)
{
    DigitalMeterSettingsValues values;
    values.textColor = 0xFFFFEB3B;
    values.resolution = 3;
    values.dataType = common::DataType::avg;
    values.lowerLimit = 0.5;
    values.lowerLimitColor = 0xFF2196F3;
    values.upperLimit = 80.0;
    values.upperLimitColor = 0xFFF44336;
    values.enableLowerLimit = limits;
    // The reverse of the bar: here the upper limit stays off and the flag governs the lower one.
    values.enableUpperLimit = false;
    values.displayWindowInMicroseconds = 5000000;
    return values;
}

// Reset type, sound and limits vary independently, while both limits are switched together.
LedSettingsValues galleryLed(gauges::AlertReset reset, bool sound, bool limits)
{
    LedSettingsValues values;
    values.color = 0xFF4CAF50;
    values.lowerLimit = 0.0;
    values.lowerLimitColor = 0xFF2196F3;
    values.upperLimit = 7.5;
    values.upperLimitColor = 0xFFF44336;
    values.enableLowerLimit = limits;
    values.enableUpperLimit = limits;
    values.enableSoundAlert = sound;
    values.resetType = reset;
    // Set for every reset type, also when the reset is left to the user.
    values.timeoutInMs = 2000;
    return values;
}

ButtonSettingsValues galleryButton()
{
    ButtonSettingsValues values;
    values.startColor = 0xFF4CAF50;
    values.stopColor = 0xFFF44336;
    values.startTitle = "START";
    values.stopTitle = "STOP";
    return values;
}

// Opens the number entry of `key` and types `text` into it, so its message shows.
std::unique_ptr<QWidget> withEntryTyped(std::unique_ptr<QWidget> page, const QString& key,
                                        const QString& text)
{
    // Without a matching row the page comes back unchanged, with no entry opened.
    auto* row = page->findChild<panels::SettingsRow*>(key);
    if (!row)
        return page;
    // The field is searched for only after this call, since activating the row is what opens the
    // entry.
    row->activate();
    if (auto* field = page->findChild<QLineEdit*>(ui_kit::kTextInputFieldKey)) {
        field->setText(text);
        // QLineEdit emits textEdited for typing but not for setText, so it is emitted by hand for
        // whatever listens to user edits.
        emit field->textEdited(text);
    }
    return page;
}

// Returns the message to show, or nullopt when the text is accepted. toInt must read the whole
// text as an int: "512" passes, while "10x", an empty text or a number too large for int is
// refused.
std::optional<QString> galleryWholeNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    if (!ok)
        return QStringLiteral("Please enter a whole number");
    return std::nullopt;
}

} // namespace

void registerSettingsPanelScenarios(ScenarioRegistry& registry)
{
    registry.add("panel_analog_meter",
                 [] { return galleryPanelPage<AnalogMeterSettings>(galleryAnalogMeter(false)); });
    registry.add("panel_analog_meter_coloring", [] {
        return galleryPanelPage<AnalogMeterSettings>(galleryAnalogMeter(true), {640, 900});
    });
    registry.add("panel_bar", [] { return galleryPanelPage<BarSettings>(galleryBar(false)); });
    registry.add("panel_bar_coloring",
                 [] { return galleryPanelPage<BarSettings>(galleryBar(true)); });
    registry.add("panel_digital_meter",
                 [] { return galleryPanelPage<DigitalMeterSettings>(galleryDigitalMeter(false)); });
    registry.add("panel_digital_meter_coloring",
                 [] { return galleryPanelPage<DigitalMeterSettings>(galleryDigitalMeter(true)); });
    // Sound on and limits off; the time variant below turns both round.
    registry.add("panel_led_user", [] {
        return galleryPanelPage<LedSettings>(galleryLed(gauges::AlertReset::user, true, false));
    });
    registry.add("panel_led_time_coloring", [] {
        return galleryPanelPage<LedSettings>(galleryLed(gauges::AlertReset::time, false, true),
                                             {640, 900});
    });
    registry.add("panel_button", [] { return galleryPanelPage<ButtonSettings>(galleryButton()); });
    // The number entry and the number of lines at either side of the roomy window.
    for (const int width : {599, 600}) {
        // The typed text 12,5x holds a comma and a letter, so it is no plain number.
        registry.add(QStringLiteral("panel_min_value_entry_%1").arg(width), [width] {
            return withEntryTyped(
                galleryPanelPage<AnalogMeterSettings>(galleryAnalogMeter(false), {width, 900}),
                "analog_min_value", "12,5x");
        });
        registry.add(QStringLiteral("panel_number_of_lines_%1").arg(width), [width] {
            auto page = std::make_unique<QWidget>();
            page->setObjectName("GalleryPanelPage");
            page->setStyleSheet("#GalleryPanelPage { background: #121212; }");
            page->resize(width, 900);
            // Parented to the page, so the controller lives as long as the dialog over that page
            // can need it. Its text 10x fails galleryWholeNumber.
            auto* controller = new ui_kit::TextController("10x", page.get());
            auto dialog = ui_kit::showOptionsWithInputNotification(
                page.get(), {"256", "512", "1024", "2048", "4096", "8192"}, controller, {},
                galleryWholeNumber);
            (void)dialog;
            // The field is looked up only once the dialog has been opened above.
            if (auto* field = page->findChild<QLineEdit*>(ui_kit::kOptionsInputFieldKey)) {
                // CONFIRM shows the validator's message under the field.
                emit field->returnPressed();
            }
            return page;
        });
    }
}

} // namespace gallery
