#pragma once

// What the meter panels share beyond the rows: the COLORING section's values
// and callbacks out of any bundle that carries the six limit fields, colours
// between the bundles' ARGB and the rows' QColor.

#include "quorvane_m/widget_settings/panel_values.h"
#include "quorvane_m/widget_settings/panels/coloring_section.h"
#include "quorvane_m/widget_settings/panels/panel_rows.h"

#include <QColor>
#include <algorithm>
#include <cstdint>

namespace widget_settings::panels {

inline QColor colorOf(Argb argb)
{
    return QColor::fromRgba(argb);
}

inline Argb argbOf(const QColor& color)
{
    return color.rgba();
}

// A stored resolution as the number of decimals a text can have.
inline int decimalsOf(std::int64_t resolution)
{
    return static_cast<int>(std::clamp<std::int64_t>(resolution, 0, 20));
}

template <typename Values>
ColoringValues coloringValuesOf(const Values& values)
{
    return {values.lowerLimit,       colorOf(values.lowerLimitColor),
            values.upperLimit,       colorOf(values.upperLimitColor),
            values.enableLowerLimit, values.enableUpperLimit};
}

template <typename Values>
ColoringCallbacks coloringCallbacksOf(const Values& values)
{
    auto colour = [](std::function<void(Argb)> report) -> std::function<void(QColor)> {
        if (!report)
            return {};
        return [report = std::move(report)](QColor color) {
            report(argbOf(color));
        };
    };
    return {values.onEnableLowerLimitChanged,
            values.onEnableUpperLimitChanged,
            values.onLowerLimitChanged,
            values.onUpperLimitChanged,
            colour(values.onLowerLimitColorChanged),
            colour(values.onUpperLimitColorChanged)};
}

} // namespace widget_settings::panels
