#pragma once

// The vector scope's settings record: one or three phases fed by one
// statistic per signal, the ids in slot order (U, I, φ per phase, then the
// voltage angles of phases 2 and 3 and the frequency).

#include "quorvane/instruments/control_widget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace instruments {

// The vector scope's own named values of copyWith.
struct VectorScopeCopy
{
    std::optional<double> voltageScale;
    std::optional<double> currentScale;
    std::optional<int> gridDivisions;
    std::optional<bool> showResults;
    std::optional<bool> showFrequencyInfo;
    std::optional<int> phaseCount;
    // Accepted and ignored: a copy keeps the source's colours.
    std::optional<std::vector<std::uint32_t>> phaseColors;
};

class VectorScopeWidget final : public ControlWidgetOf<VectorScopeWidget>
{
public:
    static constexpr const char* kClassName = "VectorScopeWidget";
    static inline const std::vector<std::uint32_t> kDefaultPhaseColors{0xFFFF0000, 0xFF4488FF,
                                                                       0xFF00CC00};

    struct Fields
    {
        std::string id;
        std::string name;
        ControlWidgetState state = ControlWidgetState::editing;
        std::vector<std::string> signalIds;
        bool showLegend = true;
        bool showTitle = true;
        DataType dataType = DataType::act;
        std::int64_t displayWindowInMicroseconds = 500000;
        double voltageScale = 200;
        double currentScale = 8;
        // 32-bit ARGB, phase 1 first.
        std::vector<std::uint32_t> phaseColors = kDefaultPhaseColors;
        int gridDivisions = 4;
        bool showResults = false;
        bool showFrequencyInfo = false;
        int phaseCount = 1;
    };

    VectorScopeWidget(Fields fields, ControlWidgetCallbacks callbacks);

    // common::JsonTypeError for a missing or mistyped key, InstrumentReadError
    // for an unknown state or a newer version.
    static std::shared_ptr<VectorScopeWidget> fromJson(const common::Json& object,
                                                       ControlWidgetCallbacks callbacks);

    ControlWidgetType type() const override { return ControlWidgetType::vectorScope; }
    const Fields& fields() const { return m_fields; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<VectorScopeWidget> copyWith(const ControlWidgetCopy& changes,
                                                const VectorScopeCopy& own) const;

private:
    Fields m_fields;
};

} // namespace instruments
