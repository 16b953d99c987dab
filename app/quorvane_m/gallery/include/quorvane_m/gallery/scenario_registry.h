#pragma once

// The gallery's screens by name. Each screen component offers one function
// that adds its scenarios; the gallery calls them all, nothing registers
// itself.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace gallery {

// How long a screen gets to settle at most before it is grabbed (walkthrough
// steps animate over 500 ms); see settle.h.
inline constexpr int kSettleMs = 700;

// Builds the screen of a scenario in its named state; the widget is owned by
// the caller.
using ScenarioBuilder = std::function<std::unique_ptr<QWidget>()>;

class ScenarioRegistry
{
public:
    void add(const QString& name, ScenarioBuilder builder)
    {
        m_scenarios[name] = std::move(builder);
    }
    QStringList names() const
    {
        QStringList result;
        for (const auto& [name, builder] : m_scenarios)
            result << name;
        return result;
    }
    const ScenarioBuilder* find(const QString& name) const
    {
        const auto found = m_scenarios.find(name);
        return found == m_scenarios.end() ? nullptr : &found->second;
    }

private:
    std::map<QString, ScenarioBuilder> m_scenarios;
};

// The UI kit, the walkthrough kit and the shell's bubbles.
void registerKitScenarios(ScenarioRegistry& registry);
// The connection screens over the simulated bench.
void registerConnectionScenarios(ScenarioRegistry& registry);
// The configuration page over the simulated bench.
void registerConfigScenarios(ScenarioRegistry& registry);
// The device card's tile and transfer dialog and the function blocks card.
void registerConfigCardScenarios(ScenarioRegistry& registry);
// The component page, the attribute dialog and the component status.
void registerComponentScenarios(ScenarioRegistry& registry);
// The instruments' card, legends and error display.
void registerInstrumentScenarios(ScenarioRegistry& registry);
// The meter family: analog meters, bars, digital meters and LEDs.
void registerMeterScenarios(ScenarioRegistry& registry);
// The FFT view, the 2-D recorder and the vector scope.
void registerSpectrumInstrumentScenarios(ScenarioRegistry& registry);
// The signals page and the inactive-signals warning.
void registerSignalsScenarios(ScenarioRegistry& registry);
// The system-monitor row and its selection page.
void registerSystemMonitorScenarios(ScenarioRegistry& registry);
// The component grid and its choosers.
void registerComponentGridScenarios(ScenarioRegistry& registry);
// The common dialogs and the vector scope's signal assignment.
void registerDialogScenarios(ScenarioRegistry& registry);
// The button, general-property and image instruments.
void registerControlInstrumentScenarios(ScenarioRegistry& registry);
// The property list and the results of device functions.
void registerPropertyEditingScenarios(ScenarioRegistry& registry);
// The value and container editors in their dialogs, and the callable arguments.
void registerPropertyEditorScenarios(ScenarioRegistry& registry);
// The recorder's live display: scrolling, paused, shared axis, error rows.
void registerRecorderScenarios(ScenarioRegistry& registry);
// The map instrument, the offline stores page and the region download page.
void registerMapScenarios(ScenarioRegistry& registry);
// The property picker at its start, with hits and with none.
void registerPropertyPickerScenarios(ScenarioRegistry& registry);
// The device file browser, the SFTP login and the setup saving questions.
void registerSetupsScenarios(ScenarioRegistry& registry);
void registerFunctionBlockScenarios(ScenarioRegistry& registry);
// Every screen component's scenarios.
// The general-property instrument's edit and result dialogs.
void registerGeneralPropertyScenarios(ScenarioRegistry& registry);
// The component views: the generic view and the function block signal list.
void registerComponentViewScenarios(ScenarioRegistry& registry);
// The configuration section of a device's page and its name dialog.
void registerConfigurationSectionScenarios(ScenarioRegistry& registry);
// The math and storing views, the storing and XCP cards and the loading page.
void registerProcessingViewScenarios(ScenarioRegistry& registry);

// The SETUPS tab: the device setups page, its questions and the member strip.
void registerSetupsPageScenarios(ScenarioRegistry& registry);
// The instrument settings page: its kinds in both layouts, the delete
// question and the notice of a refused leave.
void registerWidgetSettingsScenarios(ScenarioRegistry& registry);
// The settings panels of the meters, the bar, the LED and the button, and their dialogs.
void registerSettingsPanelScenarios(ScenarioRegistry& registry);
// The FFT and recorder settings panels.
void registerSpectrumRecorderPanelScenarios(ScenarioRegistry& registry);

// The live tab: its pager, layouts, hint, sheet, menu, views page, dialogs and messages.
void registerLiveScenarios(ScenarioRegistry& registry);

// The local setups: the source and folder selectors, the folder banner, the
// local grid and menu, the name dialogs and the local questions.
void registerLocalSetupsScenarios(ScenarioRegistry& registry);
// The general property, 2-D recorder, vector scope, map and image panels and the image gallery.
void registerViewPanelScenarios(ScenarioRegistry& registry);

void registerAllScenarios(ScenarioRegistry& registry);

} // namespace gallery
