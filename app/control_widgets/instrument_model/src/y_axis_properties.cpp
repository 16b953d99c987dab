/*
 * Creates value axes, converts them to and from JSON, and makes renamed copies. Each factory
 * returns a newly allocated axis, so changing it leaves the source alone. toJson writes the keys
 * and number kinds that fromJson demands, which is what lets a stored axis be read again.
 */
#include "quorvane/instruments/y_axis_properties.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvanem/common/json_access.h"

#include <cmath>

namespace instruments {

std::string_view yAxisTextDisplayName(YAxisTextDisplay display)
{
    return display == YAxisTextDisplay::baseline ? "baseline" : "full";
}

YAxisTextDisplay getYAxisTextTypeFromString(std::string_view text)
{
    // Unknown text falls back to `full` instead of failing, and so does "BASELINE", as case
    // matters.
    return text == "baseline" ? YAxisTextDisplay::baseline : YAxisTextDisplay::full;
}

std::shared_ptr<YAxisProperties>
YAxisProperties::empty(std::uint32_t color, std::int64_t lineThickness, std::string name)
{
    // Members not set here keep their defaults from the struct, such as title "Y1" and autoscale
    // on.
    auto axis = std::make_shared<YAxisProperties>();
    axis->name = std::move(name);
    axis->color = color;
    axis->lineThickness = lineThickness;
    return axis;
}

std::shared_ptr<YAxisProperties> YAxisProperties::fromJson(const common::Json& object)
{
    auto axis = std::make_shared<YAxisProperties>();
    axis->name = common::requireString(object, "name");
    axis->showTitle = common::requireBool(object, "showTitle");
    axis->title = common::requireString(object, "title");
    axis->showUnit = common::requireBool(object, "showUnit");
    axis->axisUnit = common::requireString(object, "axisUnit");
    axis->autoscale = common::requireBool(object, "autoscale");
    // Whole numbers must be stored as 0.0 or 10.0, because an integer 0 is refused. The order of
    // the two limits isn't checked.
    const double low = common::requireDouble(object, "limitsMin");
    const double high = common::requireDouble(object, "limitsMax");
    axis->limits = {low, high};
    axis->color = readColor(object, "color");
    axis->lineThickness = common::requireInt(object, "lineThickness");
    axis->resolution = common::requireInt(object, "resolution");
    // Without the key the axis keeps the default, `full`; a key with an unknown text gives the
    // same.
    if (const auto display = common::optionalString(object, "yAxisTextDisplay"))
        axis->yAxisTextDisplay = getYAxisTextTypeFromString(*display);
    return axis;
}

common::Json YAxisProperties::toJson() const
{
    // An autoscale over no finite value must not make the views unstorable.
    const double low = std::isfinite(limits.first) ? limits.first : kDefaultLimits.first;
    const double high = std::isfinite(limits.second) ? limits.second : kDefaultLimits.second;
    return common::Json{
        {"name", name},
        {"showTitle", showTitle},
        {"title", title},
        {"showUnit", showUnit},
        {"axisUnit", axisUnit},
        {"autoscale", autoscale},
        {"limitsMin", low},
        {"limitsMax", high},
        {"color", color},
        {"lineThickness", lineThickness},
        {"resolution", resolution},
        {"yAxisTextDisplay", std::string(yAxisTextDisplayName(yAxisTextDisplay))},
    };
}

std::shared_ptr<YAxisProperties> YAxisProperties::copyWith(std::string newName,
                                                           YAxisTextDisplay display) const
{
    // Copies every member first, then replaces two, so a member added later is carried over
    // without a change here.
    auto copy = std::make_shared<YAxisProperties>(*this);
    copy->name = std::move(newName);
    copy->yAxisTextDisplay = display;
    return copy;
}

} // namespace instruments
