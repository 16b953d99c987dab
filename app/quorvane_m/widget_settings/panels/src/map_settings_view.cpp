#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/map_settings.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "view_panel_layout.h"

#include <QPointer>
#include <QVBoxLayout>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace {

template <typename Map, typename Value>
Value entryOr(const Map& map, const std::string& key, Value fallback)
{
    const auto found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

std::vector<std::string> groupsOf(const map::GroupColors& colors)
{
    std::vector<std::string> groups;
    for (const auto& [group, colour] : colors)
        groups.push_back(group);
    return groups;
}

} // namespace

MapSettings::MapSettings(const MapSettingsValues& initial, const PanelContext& context,
                         QWidget* parent)
    : TypedSettingsPanel(context, parent)
{
    setObjectName("MapSettings");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    adopt(initial);
    rebuildGroups();
    render();
}

void MapSettings::setPanelValues(const MapSettingsValues& values)
{
    adopt(values);
    if (groupsOf(m_colors) != m_shownGroups)
        rebuildGroups();
    render();
}

void MapSettings::adopt(const MapSettingsValues& values)
{
    m_values = values;
    m_colors = values.colors;
    m_thickness = values.lineThickness;
    m_showPaths = values.showPaths;
    // An open colour dialog keeps showing what it picked.
    if (m_picking && m_colors.find(m_picking->first) != m_colors.end())
        m_colors[m_picking->first] = m_picking->second;
}

void MapSettings::rebuildGroups()
{
    if (m_groups) {
        // The old rows go whole, names and all, so no search finds them.
        for (QWidget* child : m_groups->findChildren<QWidget*>())
            child->setObjectName({});
        m_groups->hide();
        m_groups->deleteLater();
    }
    m_rows.clear();
    m_shownGroups = groupsOf(m_colors);
    m_groups = new QWidget(this);
    m_groups->setObjectName("map_groups");
    auto* column = new QVBoxLayout(m_groups);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_shownGroups.empty())
        column->addWidget(dividerLine(m_groups));
    for (const std::string& group : m_shownGroups) {
        column->addWidget(groupBlock(group));
        if (m_shownGroups.size() >= 2)
            column->addWidget(dividerLine(m_groups));
    }
    layout()->addWidget(m_groups);
    m_groups->show();
}

QWidget* MapSettings::groupBlock(const std::string& group)
{
    const QString key = QString::fromStdString(group);
    auto* block = new QWidget(m_groups);
    block->setObjectName("map_" + key);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* name = new SettingsRow("map_" + key + "_name", key, block);
    column->addWidget(name);

    GroupRows rows;
    rows.color = new SettingsRow("map_" + key + "_color", AppLocalizations::panelColor, block);
    rows.circle = new ColorCircle(view_panels::kColorCircle, colorOf(m_colors.at(group)));
    rows.color->setTrailing(rows.circle);
    view_panels::indentRow(rows.color);
    rows.color->setOnTap([this, group] { pickColor(group); });
    column->addWidget(rows.color);

    rows.thickness =
        new OptionRow("map_" + key + "_line_thickness", AppLocalizations::mapPanelLineThickness,
                      AppLocalizations::mapPanelLineThickness, lineThicknessOptions());
    view_panels::indentRow(rows.thickness);
    rows.thickness->setOnChosen([this, group](const QString& label) {
        bool ok = false;
        const int thickness = label.toInt(&ok);
        if (!ok)
            return;
        m_thickness[group] = thickness;
        render();
        report(m_values.onLineThicknessChanged, m_thickness);
    });
    rows.showPath = new GroupingWidget(entryOr(m_showPaths, group, true),
                                       AppLocalizations::mapPanelShowPath, {}, rows.thickness,
                                       GroupingWidget::checkBoxIcons(), block);
    rows.showPath->setObjectName("map_" + key + "_show_path");
    view_panels::indentRow(rows.showPath->header());
    rows.showPath->setOnToggle([this, group](bool) {
        m_showPaths[group] = !entryOr(m_showPaths, group, true);
        render();
        report(m_values.onShowPathsChanged, m_showPaths);
    });
    column->addWidget(rows.showPath);
    m_rows[group] = rows;
    return block;
}

void MapSettings::render()
{
    for (auto& [group, rows] : m_rows) {
        rows.circle->setColor(colorOf(entryOr(m_colors, group, std::uint32_t{0})));
        rows.showPath->setValue(entryOr(m_showPaths, group, true));
        const QString thickness =
            QString::number(entryOr(m_thickness, group, std::int64_t{1}));
        rows.thickness->setValueText(thickness);
        // A thickness that is not offered marks nothing.
        rows.thickness->setCurrentLabel(
            lineThicknessOptions().contains(thickness) ? std::optional(thickness) : std::nullopt);
    }
}

void MapSettings::pickColor(const std::string& group)
{
    if (m_colors.find(group) == m_colors.end())
        return;
    const std::uint32_t start = m_colors.at(group);
    m_picking = {group, start};
    QPointer<MapSettings> self(this);
    shell::fireAndForget(
        [](QPointer<MapSettings> self, QCoro::Task<std::optional<bool>> dialog) -> QCoro::Task<> {
            co_await std::move(dialog);
            if (self)
                self->m_picking.reset();
        }(self, ui_kit::showColorPickerNotification(
                    this, colorOf(start),
                    [self, group](QColor color) {
                        // "Cancel" comes here too, with the starting colour.
                        if (!self || self->m_colors.find(group) == self->m_colors.end())
                            return;
                        self->m_colors[group] = argbOf(color);
                        if (self->m_picking && self->m_picking->first == group)
                            self->m_picking->second = argbOf(color);
                        self->render();
                    },
                    [self] {
                        if (!self)
                            return;
                        self->m_picking.reset();
                        report(self->m_values.onColorsChanged, self->m_colors);
                    })));
}

} // namespace widget_settings
