#pragma once

// The stored settings of the meter family: the analog meter, the bar, the
// digital meter and the LED. Records are values; a change makes a copy.

#include "quorvane/gauges/alert_reset.h"
#include "quorvane/instruments/control_widget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <qnamespace.h>
#include <string>
#include <vector>

namespace instruments {

inline constexpr std::uint32_t kDefaultUpperLimitColor = 0xFFF44336;
inline constexpr std::uint32_t kDefaultLowerLimitColor = 0xFF2196F3;
inline constexpr std::int64_t kDefaultMeterWindow = 500000;

// The limits every meter kind stores alike.
struct MeterLimits
{
    double upperLimit = 100.0;
    std::uint32_t upperLimitColor = kDefaultUpperLimitColor;
    double lowerLimit = 0.0;
    std::uint32_t lowerLimitColor = kDefaultLowerLimitColor;
    bool enableLowerLimit = false;
    bool enableUpperLimit = false;

    friend bool operator==(const MeterLimits&, const MeterLimits&) = default;
};

// The named values of a meter's copy beyond the common ones; each kind takes
// those it has.
struct MeterCopy
{
    std::optional<double> minValue;
    std::optional<double> maxValue;
    std::optional<std::int64_t> resolution;
    std::optional<double> upperLimit;
    std::optional<std::uint32_t> upperLimitColor;
    std::optional<double> lowerLimit;
    std::optional<std::uint32_t> lowerLimitColor;
    std::optional<bool> enableLowerLimit;
    std::optional<bool> enableUpperLimit;
    // The analog meter accepts and ignores it.
    std::optional<std::uint32_t> textColor;
    // Bar.
    std::optional<bool> showScale;
    std::optional<Qt::Orientation> axis;
    std::optional<std::uint32_t> barColor;
    // LED.
    std::optional<std::uint32_t> color;
    std::optional<bool> enableSoundAlert;
    std::optional<std::int64_t> timeoutInMs;
    std::optional<gauges::AlertReset> resetType;
};

// The fields the four kinds share.
struct MeterCommon
{
    std::string name;
    ControlWidgetState state = ControlWidgetState::editing;
    std::string id;
    std::vector<std::string> signalIds;
    bool showLegend = true;
    bool showTitle = true;
    DataType dataType = DataType::act;
    MeterLimits limits;
};

// What the four kinds share besides their own settings.
class MeterRecord : public ControlWidget
{
public:
    const std::vector<std::string>& signalIds() const override { return m_common.signalIds; }
    ControlWidgetState state() const override { return m_common.state; }
    const std::string& id() const override { return m_common.id; }
    const std::string& name() const override { return m_common.name; }
    bool showLegend() const override { return m_common.showLegend; }
    bool showTitle() const override { return m_common.showTitle; }
    DataType dataType() const override { return m_common.dataType; }
    bool needUpdate() const override { return false; }
    const ControlWidgetCallbacks& callbacks() const override { return m_callbacks; }
    const MeterLimits& limits() const { return m_common.limits; }
    const MeterCommon& common() const { return m_common; }

protected:
    MeterRecord(MeterCommon common, ControlWidgetCallbacks callbacks)
        : m_common(std::move(common)), m_callbacks(std::move(callbacks))
    {}
    // The common named values and the limits, as every meter kind takes them.
    MeterCommon copiedCommon(const ControlWidgetCopy& changes, const MeterCopy& own) const;
    // The same for the kinds that also keep a data type and a window: the window
    // goes into their `fields`.
    template <typename Fields>
    MeterCommon copiedTimedCommon(const ControlWidgetCopy& changes, const MeterCopy& own,
                                  Fields& fields) const
    {
        MeterCommon common = copiedCommon(changes, own);
        if (changes.dataType)
            common.dataType = *changes.dataType;
        if (changes.displayWindowInMicroseconds)
            fields.displayWindowInMicroseconds = *changes.displayWindowInMicroseconds;
        return common;
    }

    MeterCommon m_common;
    ControlWidgetCallbacks m_callbacks;
};

class AnalogMeter final : public MeterRecord
{
public:
    static constexpr const char* kClassName = "AnalogMeter";

    struct Fields
    {
        double minValue = 0.0;
        double maxValue = 100.0;
        std::int64_t resolution = 2;
        std::int64_t displayWindowInMicroseconds = kDefaultMeterWindow;
    };

    AnalogMeter(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks);

    // common::JsonTypeError for a missing or mistyped key (a null window or
    // data type included), InstrumentReadError for an unknown state or a newer version.
    static std::shared_ptr<AnalogMeter> fromJson(const common::Json& object,
                                                 ControlWidgetCallbacks callbacks);

    ControlWidgetType type() const override { return ControlWidgetType::analogMeter; }
    std::int64_t displayWindowInMicroseconds() const override
    {
        return m_fields.displayWindowInMicroseconds;
    }
    double minValue() const { return m_fields.minValue; }
    double maxValue() const { return m_fields.maxValue; }
    std::int64_t resolution() const { return m_fields.resolution; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<AnalogMeter> copyWith(const ControlWidgetCopy& changes,
                                          const MeterCopy& own) const;

private:
    Fields m_fields;
};

class Bar final : public MeterRecord
{
public:
    static constexpr const char* kClassName = "Bar";
    // 100 µs, neither stored nor copied.
    static constexpr std::int64_t kWindow = 100;

    struct Fields
    {
        bool showScale = true;
        Qt::Orientation axis = Qt::Vertical;
        std::uint32_t barColor = 0xFF4CAF50;
        double minValue = 0.0;
        double maxValue = 100.0;
    };

    Bar(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks);

    static std::shared_ptr<Bar> fromJson(const common::Json& object,
                                         ControlWidgetCallbacks callbacks);

    ControlWidgetType type() const override { return ControlWidgetType::bar; }
    std::int64_t displayWindowInMicroseconds() const override { return kWindow; }
    bool showScale() const { return m_fields.showScale; }
    Qt::Orientation axis() const { return m_fields.axis; }
    std::uint32_t barColor() const { return m_fields.barColor; }
    double minValue() const { return m_fields.minValue; }
    double maxValue() const { return m_fields.maxValue; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    // The data type stays the source's.
    std::shared_ptr<Bar> copyWith(const ControlWidgetCopy& changes, const MeterCopy& own) const;

private:
    Fields m_fields;
};

class DigitalMeter final : public MeterRecord
{
public:
    static constexpr const char* kClassName = "DigitalMeter";

    struct Fields
    {
        std::uint32_t textColor = 0xFFFFFFFF;
        std::int64_t resolution = 2;
        std::int64_t displayWindowInMicroseconds = kDefaultMeterWindow;
    };

    DigitalMeter(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks);

    // "dataType" is required.
    static std::shared_ptr<DigitalMeter> fromJson(const common::Json& object,
                                                  ControlWidgetCallbacks callbacks);

    ControlWidgetType type() const override { return ControlWidgetType::digitalMeter; }
    std::int64_t displayWindowInMicroseconds() const override
    {
        return m_fields.displayWindowInMicroseconds;
    }
    std::uint32_t textColor() const { return m_fields.textColor; }
    std::int64_t resolution() const { return m_fields.resolution; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<DigitalMeter> copyWith(const ControlWidgetCopy& changes,
                                           const MeterCopy& own) const;

private:
    Fields m_fields;
};

class Led final : public MeterRecord
{
public:
    static constexpr const char* kClassName = "Led";

    struct Fields
    {
        std::uint32_t color = 0xFF4CAF50;
        std::int64_t displayWindowInMicroseconds = kDefaultMeterWindow;
        bool enableSoundAlert = false;
        std::int64_t timeoutInMs = 500;
        gauges::AlertReset resetType = gauges::AlertReset::user;
    };

    Led(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks);

    // "dataType" is required; an unknown reset type reads as user.
    static std::shared_ptr<Led> fromJson(const common::Json& object,
                                         ControlWidgetCallbacks callbacks);

    ControlWidgetType type() const override { return ControlWidgetType::led; }
    std::int64_t displayWindowInMicroseconds() const override
    {
        return m_fields.displayWindowInMicroseconds;
    }
    std::uint32_t color() const { return m_fields.color; }
    bool enableSoundAlert() const { return m_fields.enableSoundAlert; }
    std::int64_t timeoutInMs() const { return m_fields.timeoutInMs; }
    gauges::AlertReset resetType() const { return m_fields.resetType; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    // The data type and the window stay the source's.
    std::shared_ptr<Led> copyWith(const ControlWidgetCopy& changes, const MeterCopy& own) const;

private:
    Fields m_fields;
};

} // namespace instruments
