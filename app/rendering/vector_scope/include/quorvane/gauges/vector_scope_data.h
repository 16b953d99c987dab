#pragma once

#include <QList>
#include <QObject>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

namespace gauges {

// One phase: amplitudes and angles (degrees).
struct PhaseData
{
    double voltage = 0;
    double current = 0;
    double phi = 0;
    double voltageAngle = 0;

    double activePower() const
    {
        return voltage * current * std::cos(phi * std::numbers::pi / 180);
    }
    double reactivePower() const
    {
        return voltage * current * std::sin(phi * std::numbers::pi / 180);
    }
};

// One immutable snapshot of all phases and the line frequency (Hz) when known.
struct VectorScopeData
{
    QList<PhaseData> phases;
    std::optional<double> frequency;
};

using VectorScopeSnapshot = std::shared_ptr<const VectorScopeData>;

// The owner's broadcast channel of snapshots.
class VectorScopeStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void add(VectorScopeData data)
    {
        emit dataAdded(std::make_shared<const VectorScopeData>(std::move(data)));
    }

signals:
    void dataAdded(const gauges::VectorScopeSnapshot& data);
};

} // namespace gauges
