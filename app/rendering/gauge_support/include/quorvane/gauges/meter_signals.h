#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <algorithm>
#include <optional>

namespace gauges {

// One shown signal of a digital meter or LED gauge. A missing signal has no name.
struct MeterSignal
{
    std::optional<QString> name;
    QString unit;

    friend bool operator==(const MeterSignal&, const MeterSignal&) = default;
};

// Signal id to its entry, in the order the cells appear.
using MeterSignals = QList<QPair<QString, MeterSignal>>;

// The length of the longest name, or nothing when no entry has one.
inline std::optional<int> longestMeterName(const MeterSignals& entries)
{
    std::optional<int> longest;
    for (const auto& entry : entries) {
        if (entry.second.name)
            longest = std::max(longest.value_or(0), static_cast<int>(entry.second.name->size()));
    }
    return longest;
}

} // namespace gauges
