#include "quorvane_m/config/config_style.h"

#include "config_texts.h"
#include "style_toggle.h"

namespace config {

QString toString(ConfigStyle style)
{
    return style == ConfigStyle::grid ? QStringLiteral("ConfigStyle.grid")
                                      : QStringLiteral("ConfigStyle.component");
}

QString toString(TopologySection section)
{
    return section == TopologySection::functionBlocks
               ? QStringLiteral("TopologySection.functionBlocks")
               : QStringLiteral("TopologySection.channels");
}

namespace detail {

ui_kit::PillToggle<ConfigStyle>* makeStyleToggle(std::vector<ConfigStyle> values,
                                                 std::shared_ptr<ConfigStyleNotifier> style,
                                                 QWidget* parent)
{
    const ConfigStyle shown = style->value();
    return new ui_kit::PillToggle<ConfigStyle>(
        {std::move(values),
         [](const ConfigStyle& value) {
             return value == ConfigStyle::grid ? Texts::overview : Texts::topology;
         },
         [](const ConfigStyle& value) -> std::optional<QString> {
             return value == ConfigStyle::grid ? Texts::overview : Texts::topology;
         },
         shown,
         [style = std::move(style)](const ConfigStyle& chosen) {
             style->setValue(chosen);
         }},
        parent);
}

} // namespace detail

} // namespace config
