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

// How long a screen gets to settle before it is grabbed (walkthrough steps
// animate over 500 ms).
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
// The instruments' card, legends and error display.
void registerInstrumentScenarios(ScenarioRegistry& registry);
// The signals page and the inactive-signals warning.
void registerSignalsScenarios(ScenarioRegistry& registry);
// The system-monitor row and its selection page.
void registerSystemMonitorScenarios(ScenarioRegistry& registry);
// The component grid and its choosers.
void registerComponentGridScenarios(ScenarioRegistry& registry);
// The map instrument, the offline stores page and the region download page.
void registerMapScenarios(ScenarioRegistry& registry);
// Every screen component's scenarios.
void registerAllScenarios(ScenarioRegistry& registry);

} // namespace gallery
