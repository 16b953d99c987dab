#pragma once

// The settings of one value axis of the recorder, the FFT and the 2-D
// recorder. An axis is shared by reference between a record's copies and
// changed in place by the live display and the settings page; its limits are
// only ever replaced whole.

#include "quorvanem/common/json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace instruments {

// `baseline`: numbers relative to the lower limit; `full`: numbers as they are.
enum class YAxisTextDisplay
{
    baseline,
    full,
};

// "baseline" or "full", the bare value name.
std::string_view yAxisTextDisplayName(YAxisTextDisplay display);
// baseline for "baseline", full for anything else.
YAxisTextDisplay getYAxisTextTypeFromString(std::string_view text);

struct YAxisProperties
{
    using Limits = std::pair<double, double>;
    static constexpr Limits kDefaultLimits{0.0, 10.0};

    std::string name;
    bool showTitle = false;
    std::string title = "Y1";
    bool showUnit = false;
    std::string axisUnit = "Unit";
    bool autoscale = true;
    Limits limits = kDefaultLimits;
    // 32-bit ARGB.
    std::uint32_t color = 0;
    std::int64_t lineThickness = 1;
    std::int64_t resolution = 1;
    YAxisTextDisplay yAxisTextDisplay = YAxisTextDisplay::full;

    static std::shared_ptr<YAxisProperties> empty(std::uint32_t color, std::int64_t lineThickness,
                                                  std::string name);
    // Every key but "yAxisTextDisplay" is required with its exact JSON kind
    // (limits as doubles, the integers as integers): common::JsonTypeError.
    static std::shared_ptr<YAxisProperties> fromJson(const common::Json& object);
    // A limit that is no finite number is written as its default.
    common::Json toJson() const;
    std::shared_ptr<YAxisProperties> copyWith(std::string newName, YAxisTextDisplay display) const;
};

using YAxisRef = std::shared_ptr<YAxisProperties>;

} // namespace instruments
