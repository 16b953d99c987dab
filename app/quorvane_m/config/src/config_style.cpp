#include "quorvane_m/config/config_style.h"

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

} // namespace config
