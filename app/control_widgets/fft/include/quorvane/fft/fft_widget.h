#pragma once

// The FFT instrument's settings record and its mutable companion. The
// spectrum comes from an FFT function block on the local instance; the
// repository names the block, its output signal and the ranges the live view
// changes in place.

#include "quorvane/fft/spectrum_axes.h"
#include "quorvane/fft/spectrum_settings.h"
#include "quorvane/instruments/control_widget.h"
#include "quorvane/instruments/y_axis_properties.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <vector>

namespace instruments {

enum class FftYAxisType
{
    lin,
    log,
    sound,
    ref,
    zero,
    undefined,
};

// The stored and shown text: "linear", "log", "sound dB", "Ref. dB", "0 dB", "undefined".
std::string_view fftYAxisTypeText(FftYAxisType type);
// "FftYAxisType." and the value name, for diagnostics.
std::string fftYAxisTypeDiagnostic(FftYAxisType type);
// The value whose text equals `text` exactly, else undefined.
FftYAxisType getYAxisTypeFromString(std::string_view text);

class FftWidgetRepository : public spectrum::SpectrumSettings
{
public:
    using AddSignal =
        std::function<QCoro::Task<bool>(common::SignalInfo, std::shared_ptr<FftWidgetRepository>)>;
    using RemoveFunctionBlock = std::function<void(const std::string& functionBlockId)>;
    // Writes the block's "BlockSize"; nobody waits for it.
    using SetProperty =
        std::function<void(const std::string& functionBlockId, std::int64_t numberOfLines)>;

    FftWidgetRepository(AddSignal addSignal, RemoveFunctionBlock removeFunctionBlock,
                        SetProperty setProperty);

    AddSignal addSignal;
    RemoveFunctionBlock removeFunctionBlock;
    SetProperty setProperty;
    // Never stored: whether the app added the block (and so may remove it),
    // rather than taking over one of the device's.
    bool functionBlockAddedByApp = false;
    bool isAddingSignal = false;

    std::int64_t numberOfLines() const { return m_numberOfLines; }
    // Only with a block and a changed value: stores n and pushes it to the block.
    void setNumberOfLines(std::int64_t n);

    static bool isPowerOfTwo(std::int64_t n);
    // A repository with the callbacks, ranges and line style of this one, no
    // selected signal, and the given block (none without an id).
    std::shared_ptr<FftWidgetRepository>
    copyWith(std::optional<std::string> functionBlockId = std::nullopt,
             std::optional<std::vector<common::SignalInfo>> functionBlockSignals = std::nullopt,
             bool functionBlockAddedByApp = false) const;

private:
    std::int64_t m_numberOfLines = 1024;
};

using FftRepositoryRef = std::shared_ptr<FftWidgetRepository>;
using SharedIds = std::shared_ptr<const std::vector<std::string>>;

// The FFT instrument's own named values of copyWith.
struct FftCopy
{
    std::optional<std::int64_t> numberOfLines;
    // A new list object, even with equal ids, makes the view resolve again.
    SharedIds inputSignals;
    std::optional<bool> histogram;
    std::optional<bool> showGlobalMaximum;
    std::optional<int> globalMaximumPosition;
    std::optional<bool> showFrequencySpan;
    std::optional<FftYAxisType> yAxisType;
    std::optional<double> dbRefPoint;
    std::optional<double> physicalRefPoint;
    std::optional<YAxisTextDisplay> yAxisTextDisplay;
    FftRepositoryRef fftWidgetRepository;
};

class FFTWidget final : public ControlWidgetOf<FFTWidget>
{
public:
    static constexpr const char* kClassName = "FFTWidget";
    static constexpr DataType kDataType = DataType::fft;
    static constexpr std::int64_t kDisplayWindowUs = 0;

    struct Fields
    {
        std::vector<std::string> signalIds;
        ControlWidgetState state = ControlWidgetState::editing;
        std::string id;
        std::string name;
        bool showLegend = true;
        bool showTitle = false;
        bool needUpdate = false;
        std::int64_t numberOfLines = 1024;
        FftYAxisType yAxisType = FftYAxisType::lin;
        bool logX = false;
        SharedIds inputSignals = std::make_shared<const std::vector<std::string>>();
        bool histogram = false;
        double maxValue = 10.0;
        bool showGlobalMaximum = false;
        // 0 top left, 1 top right, 2 bottom right, 3 bottom left.
        int globalMaximumPosition = 1;
        bool showFrequencySpan = true;
        double dbRefPoint = 0;
        double physicalRefPoint = 1;
        YAxisTextDisplay yAxisTextDisplay = YAxisTextDisplay::full;
    };

    FFTWidget(Fields fields, FftRepositoryRef repository, ControlWidgetCallbacks callbacks);

    // Fills `repository` (ranges, autoscale, line style, current signal) and
    // reads the record: common::JsonTypeError for a missing or mistyped key,
    // InstrumentReadError for an unknown state or a newer version.
    static std::shared_ptr<FFTWidget> fromJson(const common::Json& object,
                                               ControlWidgetCallbacks callbacks,
                                               FftRepositoryRef repository);

    ControlWidgetType type() const override { return ControlWidgetType::fft; }
    const Fields& fields() const { return m_fields; }
    const std::vector<std::string>& inputSignals() const { return *m_fields.inputSignals; }
    const FftRepositoryRef& fftWidgetRepository() const { return m_repository; }

    common::Json toJson() const override;
    // Never takes `signals`, `logX` or `maxValue`.
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<FFTWidget> copyWith(const ControlWidgetCopy& changes, const FftCopy& own) const;

private:
    Fields m_fields;
    FftRepositoryRef m_repository;
};

} // namespace instruments
