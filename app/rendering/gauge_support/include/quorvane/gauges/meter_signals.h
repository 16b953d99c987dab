#pragma once

#include <QList>
#include <QPair>
#include <QString>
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

} // namespace gauges
