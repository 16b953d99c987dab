#pragma once

// The map instrument's settings panel: for each GPS signal group its track
// colour, whether the path is drawn, and the path's line thickness. The
// groups shown are the colour map's keys, in its order. Each change updates
// one entry of the panel's maps and hands that whole map on; the colour
// dialog writes the group's entry live and "Cancel" puts it back.
//
// The panel takes the page's maps at every rebuild, so a group the page's
// signal section adds or removes shows or goes at once, and a later change
// never hands back a map without it.

#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/panel_values.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace widget_settings {

namespace panels {
class ColorCircle;
class OptionRow;
class SettingsRow;
} // namespace panels

class MapSettings final : public TypedSettingsPanel<MapSettingsValues>
{
    Q_OBJECT

public:
    MapSettings(const MapSettingsValues& initial, const PanelContext& context,
                QWidget* parent = nullptr);

    const map::GroupColors& colors() const { return m_colors; }
    const map::GroupThickness& lineThickness() const { return m_thickness; }
    const map::GroupFlags& showPaths() const { return m_showPaths; }
    // The column of group blocks and their dividers.
    QWidget* groupsColumn() const { return m_groups; }

protected:
    void setPanelValues(const MapSettingsValues& values) override;

private:
    struct GroupRows
    {
        panels::SettingsRow* color = nullptr;
        panels::ColorCircle* circle = nullptr;
        GroupingWidget* showPath = nullptr;
        panels::OptionRow* thickness = nullptr;
    };

    void adopt(const MapSettingsValues& values);
    void rebuildGroups();
    QWidget* groupBlock(const std::string& group);
    void render();
    void pickColor(const std::string& group);

    MapSettingsValues m_values;
    map::GroupColors m_colors;
    map::GroupThickness m_thickness;
    map::GroupFlags m_showPaths;
    // The group whose colour dialog is open, with the colour it shows.
    std::optional<std::pair<std::string, std::uint32_t>> m_picking;
    QWidget* m_groups = nullptr;
    std::vector<std::string> m_shownGroups;
    std::map<std::string, GroupRows> m_rows;
};

} // namespace widget_settings
