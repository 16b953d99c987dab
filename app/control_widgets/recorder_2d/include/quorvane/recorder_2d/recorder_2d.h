#pragma once

// The 2-D recorder's settings record and its mutable companion: the latest
// block of one signal drawn against its domain values.

#include "quorvane/fft/spectrum_axes.h"
#include "quorvane/fft/spectrum_settings.h"
#include "quorvane/instruments/control_widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace instruments {

class Recorder2DRepository : public spectrum::SpectrumSettings
{
public:
    using AddSignal =
        std::function<QCoro::Task<bool>(common::SignalInfo, std::shared_ptr<Recorder2DRepository>)>;
    // Carried for the owner; the 2-D recorder owns no block.
    using RemoveFunctionBlock = std::function<void(const std::string& functionBlockId)>;

    Recorder2DRepository(AddSignal addSignal, RemoveFunctionBlock removeFunctionBlock);

    AddSignal addSignal;
    RemoveFunctionBlock removeFunctionBlock;

    // The same callbacks, ranges, flags and line style; no selected signal, no block id.
    std::shared_ptr<Recorder2DRepository> copyWith(
        std::optional<std::vector<common::SignalInfo>> functionBlockSignals = std::nullopt) const;
    void clearSignals();
};

using Recorder2DRepositoryRef = std::shared_ptr<Recorder2DRepository>;

// The 2-D recorder's own named values of copyWith.
struct Recorder2DCopy
{
    // A new list object makes the view resolve again.
    std::shared_ptr<const std::vector<std::string>> inputSignals;
    std::optional<std::string> xAxisTitle;
    std::optional<std::string> yAxisTitle;
    Recorder2DRepositoryRef recorder2DRepository;
};

class Recorder2DWidget final : public ControlWidgetOf<Recorder2DWidget>
{
public:
    static constexpr const char* kClassName = "Recorder2DWidget";
    static constexpr DataType kDataType = DataType::fft;
    static constexpr std::int64_t kDisplayWindowUs = 0;

    struct Fields
    {
        std::string id;
        std::string name;
        ControlWidgetState state = ControlWidgetState::editing;
        bool showTitle = false;
        bool showLegend = true;
        std::vector<std::string> signalIds;
        std::shared_ptr<const std::vector<std::string>> inputSignals =
            std::make_shared<const std::vector<std::string>>();
        std::string xAxisTitle;
        std::string yAxisTitle;
    };

    Recorder2DWidget(Fields fields, Recorder2DRepositoryRef repository,
                     ControlWidgetCallbacks callbacks);

    // Fills `repository` in place and reads the record: common::JsonTypeError
    // for a missing or mistyped key (or neither "currentSignal" nor an input
    // signal), InstrumentReadError for an unknown state or a newer version.
    static std::shared_ptr<Recorder2DWidget> fromJson(const common::Json& object,
                                                      ControlWidgetCallbacks callbacks,
                                                      Recorder2DRepositoryRef repository);

    ControlWidgetType type() const override { return ControlWidgetType::recorder2D; }
    const Fields& fields() const { return m_fields; }
    const std::vector<std::string>& inputSignals() const { return *m_fields.inputSignals; }
    const Recorder2DRepositoryRef& recorder2DRepository() const { return m_repository; }

    common::Json toJson() const override;
    // Never takes `signals`.
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<Recorder2DWidget> copyWith(const ControlWidgetCopy& changes,
                                               const Recorder2DCopy& own) const;

private:
    Fields m_fields;
    Recorder2DRepositoryRef m_repository;
};

} // namespace instruments
