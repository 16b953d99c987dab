#pragma once

// The recorder's settings record: its stored form, its copy and the
// repository it owns while it runs. The window and every axis are written
// from the repository; reading builds a new one.

#include "quorvane/instruments/control_widget.h"
#include "quorvane/recorder/recorder_repository.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instruments {

enum class RecorderTimeDisplayOption
{
    absolute,
    relative,
};

// "RecorderTimeDisplayOption." and the value name.
std::string recorderTimeDisplayOptionText(RecorderTimeDisplayOption option);
// The option whose text equals `text` exactly, or nothing.
std::optional<RecorderTimeDisplayOption>
getRecorderTimeDisplayOptionFromString(std::string_view text);

// What the recorder is given besides the common values: the live data hub's
// pause and history calls.
struct RecorderCallbacks
{
    // (instrument id, signal ids, (from, to) in µs, visible span in µs, plot
    // width in px, request kind)
    std::function<void(const std::string&, const std::vector<std::string>&,
                       std::pair<double, double>, std::int64_t, double, common::PausedDataType)>
        getPausedData;
    // (instrument id, signal ids, paused)
    std::function<void(const std::string&, const std::vector<std::string>&, bool)> pauseRecorder;
};

// The recorder's own named values of copyWith.
struct RecorderCopy
{
    std::optional<double> lineThickness;
    std::optional<bool> autoResolution;
    std::optional<std::int64_t> resolution;
    std::optional<bool> singleYAxis;
    // Given: the copy holds that very object; else a copy of the source's.
    std::shared_ptr<RecorderRepository> recorderRepository;
    // Accepted and ignored: the copy keeps the source's option.
    std::optional<RecorderTimeDisplayOption> timeDisplayOption;
};

class Recorder final : public ControlWidgetOf<Recorder>
{
public:
    static constexpr const char* kClassName = "Recorder";
    static constexpr DataType kDataType = DataType::recorder;

    struct Fields
    {
        double lineThickness = 1.0;
        bool autoResolution = true;
        std::int64_t resolution = 0;
        bool singleYAxis = false;
        RecorderTimeDisplayOption timeDisplayOption = RecorderTimeDisplayOption::absolute;
        std::string name;
        std::vector<std::string> signalIds;
        ControlWidgetState state = ControlWidgetState::editing;
        std::string id;
        bool showLegend = true;
        bool showTitle = false;
        std::int64_t displayWindowInMicroseconds = 10000000;
    };

    Recorder(Fields fields, std::shared_ptr<RecorderRepository> repository,
             ControlWidgetCallbacks callbacks, RecorderCallbacks recorderCallbacks);

    // Fails with common::JsonTypeError for a missing or mistyped key,
    // InstrumentReadError for an unknown state or time option or a newer version.
    static std::shared_ptr<Recorder> fromJson(const common::Json& object,
                                              ControlWidgetCallbacks callbacks,
                                              RecorderCallbacks recorderCallbacks);

    ControlWidgetType type() const override { return ControlWidgetType::recorder; }
    const RecorderCallbacks& recorderCallbacks() const { return m_recorderCallbacks; }
    const Fields& fields() const { return m_fields; }

    double lineThickness() const { return m_fields.lineThickness; }
    bool autoResolution() const { return m_fields.autoResolution; }
    std::int64_t resolution() const { return m_fields.resolution; }
    bool singleYAxis() const { return m_fields.singleYAxis; }
    RecorderTimeDisplayOption timeDisplayOption() const { return m_fields.timeDisplayOption; }
    const std::shared_ptr<RecorderRepository>& recorderRepository() const { return m_repository; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<Recorder> copyWith(const ControlWidgetCopy& changes,
                                       const RecorderCopy& own) const;

private:
    Fields m_fields;
    std::shared_ptr<RecorderRepository> m_repository;
    RecorderCallbacks m_recorderCallbacks;
};

} // namespace instruments
