#pragma once

// COLORING: the two limits of a meter panel, each a check-box group that
// shows its LIMIT VALUE and LIMIT COLOR rows while the limit is enabled.
// Whether the section is open is the panel's alone (open at first when a
// limit is enabled) and reports nothing; a limit group follows the enable
// flag it is given, so it opens or closes when the page rebuilds the panel.
// The limits' text fields and colours are the panel's own from the first
// values on; later values change what the groups show and validate against.

#include "quorvane_m/widget_settings/grouping_widget.h"

#include <QColor>
#include <QString>
#include <functional>

namespace widget_settings::panels {

class ColorRow;
class NumberEntryRow;

struct ColoringValues
{
    double lowerLimit = 0.0;
    QColor lowerLimitColor;
    double upperLimit = 100.0;
    QColor upperLimitColor;
    bool enableLowerLimit = false;
    bool enableUpperLimit = false;
};

struct ColoringCallbacks
{
    std::function<void(bool)> enableLowerLimit;
    std::function<void(bool)> enableUpperLimit;
    std::function<void(double)> lowerLimit;
    std::function<void(double)> upperLimit;
    std::function<void(QColor)> lowerLimitColor;
    std::function<void(QColor)> upperLimitColor;
};

class ColoringSection : public GroupingWidget
{
    Q_OBJECT

public:
    // Keys: "<prefix>_coloring" for the section, "<prefix>_enable_lower_limit",
    // "<prefix>_lower_limit_value", "<prefix>_lower_limit_color" and the same
    // three for the upper limit.
    ColoringSection(const QString& prefix, const ColoringValues& initial,
                    QWidget* parent = nullptr);

    void setValues(const ColoringValues& values, ColoringCallbacks callbacks);
    const ColoringValues& values() const { return m_values; }

    bool isExpanded() const { return value(); }
    GroupingWidget* lowerGroup() const { return m_lowerGroup; }
    GroupingWidget* upperGroup() const { return m_upperGroup; }
    NumberEntryRow* lowerValueRow() const { return m_lowerValue; }
    NumberEntryRow* upperValueRow() const { return m_upperValue; }
    ColorRow* lowerColorRow() const { return m_lowerColor; }
    ColorRow* upperColorRow() const { return m_upperColor; }

private:
    ColoringValues m_values;
    ColoringCallbacks m_callbacks;
    GroupingWidget* m_lowerGroup;
    GroupingWidget* m_upperGroup;
    NumberEntryRow* m_lowerValue;
    NumberEntryRow* m_upperValue;
    ColorRow* m_lowerColor;
    ColorRow* m_upperColor;
};

} // namespace widget_settings::panels
