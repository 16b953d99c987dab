#pragma once

#include "quorvane/chart/chart_config.h"

#include <initializer_list>
#include <utility>

namespace chart::testing {

inline SeriesData series(std::initializer_list<double> values)
{
    return makeSeriesData(values);
}

inline ChartData dataMap(std::initializer_list<std::pair<QString, SeriesData>> entries)
{
    auto map = std::make_shared<ChartDataMap>();
    for (const auto& [id, values] : entries)
        map->insert({id, values});
    return map;
}

inline SeriesProperties axis(const QString& name, std::optional<double> min = std::nullopt,
                             std::optional<double> max = std::nullopt)
{
    SeriesProperties props;
    props.name = name;
    props.showTitle = true;
    props.min = min;
    props.max = max;
    props.labelFormatter = [](double value, double) {
        return QString::number(value);
    };
    return props;
}

} // namespace chart::testing
