#include "quorvane/vector_scope/vector_scope_phases.h"

namespace instruments {

namespace {

// A statistic that holds a number; anything else counts 0.
double numberOr0(const common::LiveValue& value)
{
    const auto* statistic = std::get_if<std::optional<double>>(&value);
    return statistic && *statistic ? **statistic : 0.0;
}

const common::LiveValue* valueAt(const std::vector<std::string>& ids, std::size_t slot,
                                 const common::LiveData& values)
{
    if (slot >= ids.size())
        return nullptr;
    const auto found = values.find(ids[slot]);
    return found == values.end() ? nullptr : &found->second;
}

} // namespace

std::optional<gauges::VectorScopeData>
phasesFromValues(const std::vector<std::string>& ids, const common::LiveData& values,
                 PhaseSlots layout, const std::function<void(const std::string&)>& missing)
{
    // Runs before the early returns, so ids are reported even when no phasor comes out of this
    // map.
    if (missing) {
        for (const auto& id : ids)
            if (!values.contains(id))
                missing(id);
    }
    // A count of zero or less becomes 0, which passes the length check and ends at the
    // empty-phases test below.
    const std::size_t phaseCount = layout.phaseCount > 0 ? std::size_t(layout.phaseCount) : 0;
    if (ids.size() < 3 * phaseCount)
        return std::nullopt;
    gauges::VectorScopeData data;
    for (std::size_t phase = 0; phase < phaseCount; ++phase) {
        const auto* u = valueAt(ids, 3 * phase, values);
        const auto* i = valueAt(ids, 3 * phase + 1, values);
        const auto* phi = valueAt(ids, 3 * phase + 2, values);
        if (!u || !i || !phi)
            return std::nullopt;
        data.phases.append({numberOr0(*u), numberOr0(*i), numberOr0(*phi), 0.0});
    }
    if (data.phases.isEmpty())
        return std::nullopt;
    if (phaseCount == 3 && ids.size() > 10) {
        for (std::size_t phase = 1; phase < 3; ++phase) {
            const auto* angle = valueAt(ids, 8 + phase, values);
            data.phases[qsizetype(phase)].voltageAngle = angle ? numberOr0(*angle) : 0.0;
        }
    }
    // The frequency is the last id, present only in full lists: 3 + 1 = 4 for one phase, 9 + 2 + 1
    // = 12 for three.
    if (layout.showFrequencyInfo && (ids.size() == 4 || ids.size() == 12)) {
        if (const auto* frequency = valueAt(ids, ids.size() - 1, values)) {
            const auto* statistic = std::get_if<std::optional<double>>(frequency);
            if (statistic && *statistic)
                data.frequency = **statistic;
        }
    }
    return data;
}

} // namespace instruments
