#pragma once

// The vector scope's settings panel: the number of phases, which signal feeds
// each role slot (reassigned through the assignment dialog), the voltage and
// current scales, the grid divisions and two display switches. The position
// of an id in the scope's signal list is its slot. A panel writes nothing:
// every change goes out through the bundle's callback.

#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/panel_values.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ui_kit {
class TextController;
}

namespace widget_settings {

namespace panels {
class OptionRow;
class SettingsRow;
} // namespace panels

class VectorScopeSettings final : public TypedSettingsPanel<VectorScopeSettingsValues>
{
    Q_OBJECT

public:
    enum class Scale
    {
        voltage,
        current,
    };

    VectorScopeSettings(const VectorScopeSettingsValues& initial, const PanelContext& context,
                        QWidget* parent = nullptr);

    // One phase: U, I and φ. More: U, I and φ of each phase, then φU of
    // phases 2 and up. Then "f (Frequency)" with the frequency information.
    static QStringList roleLabels(int phaseCount, bool showFrequencyInfo);
    // What a scale entry says of `text`: nothing for a finite number above 0.
    static std::optional<QString> scaleError(Scale scale, const QString& text);
    // The scale as its row shows it: voltage without decimals, current with one.
    static QString scaleText(Scale scale, double value);

    bool showResults() const { return m_showResults; }
    bool showFrequencyInfo() const { return m_showFrequencyInfo; }
    ui_kit::TextController* scaleField(Scale scale) const;
    // The slots of the latest bundle.
    const VectorScopeSlots& roleSlots() const { return m_slots; }
    // The slot rows shown, in slot order.
    const std::vector<panels::SettingsRow*>& slotRows() const { return m_slotRows; }

protected:
    void setPanelValues(const VectorScopeSettingsValues& values) override;

private:
    void render();
    void renderSlots();
    void editScale(Scale scale);
    void confirmScale(Scale scale);
    VectorScopeSlots slotsOf(const VectorScopeSettingsValues& values);

    VectorScopeSettingsValues m_values;
    VectorScopeSlots m_slots;
    bool m_showResults;
    bool m_showFrequencyInfo;
    ui_kit::TextController* m_voltageField;
    ui_kit::TextController* m_currentField;
    panels::OptionRow* m_phaseCount;
    QWidget* m_slotsColumn;
    std::vector<panels::SettingsRow*> m_slotRows;
    QStringList m_slotLabels;
    panels::SettingsRow* m_voltage;
    panels::SettingsRow* m_current;
    panels::OptionRow* m_gridDivisions;
    GroupingWidget* m_showResultsRow;
    GroupingWidget* m_showFrequencyRow;
};

} // namespace widget_settings
