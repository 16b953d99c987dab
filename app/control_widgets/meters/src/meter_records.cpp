#include "quorvane/meters/meter_records.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvanem/common/json_access.h"

namespace instruments {

namespace {

bool absentOrNull(const common::Json& object, std::string_view key)
{
    const auto* member = common::findMember(object, key);
    return !member || member->is_null();
}

// Limits read strictly as doubles; absent and null take the default.
double optionalDouble(const common::Json& object, std::string_view key, double fallback)
{
    return absentOrNull(object, key) ? fallback : common::requireDouble(object, key);
}

std::uint32_t optionalColor(const common::Json& object, std::string_view key,
                            std::uint32_t fallback)
{
    return absentOrNull(object, key) ? fallback : readColor(object, key);
}

// "dataType" only where present: a null fails.
DataType presentDataType(const common::Json& object, DataType fallback)
{
    if (!common::findMember(object, "dataType"))
        return fallback;
    return dataTypeFromName(common::requireString(object, "dataType"));
}

std::string dataTypeJson(DataType type)
{
    return std::string(dataTypeName(type));
}

void readLimitValues(const common::Json& object, MeterLimits& limits)
{
    limits.upperLimit = optionalDouble(object, "upperLimit", 100.0);
    limits.upperLimitColor = optionalColor(object, "upperLimitColor", kDefaultUpperLimitColor);
    limits.lowerLimit = optionalDouble(object, "lowerLimit", 0.0);
    limits.lowerLimitColor = optionalColor(object, "lowerLimitColor", kDefaultLowerLimitColor);
}

void readLimitSwitches(const common::Json& object, MeterLimits& limits)
{
    limits.enableLowerLimit = common::optionalBool(object, "enableLowerLimit").value_or(false);
    limits.enableUpperLimit = common::optionalBool(object, "enableUpperLimit").value_or(false);
}

// Writers append in the order the keys are stored.
void writeLimitSwitches(common::Json& object, const MeterLimits& limits)
{
    object["enableLowerLimit"] = limits.enableLowerLimit;
    object["enableUpperLimit"] = limits.enableUpperLimit;
}

void writeLimitValues(common::Json& object, const MeterLimits& limits)
{
    object["upperLimit"] = limits.upperLimit;
    object["upperLimitColor"] = limits.upperLimitColor;
    object["lowerLimit"] = limits.lowerLimit;
    object["lowerLimitColor"] = limits.lowerLimitColor;
}

// The analog meter's and the bar's run from "id" to "showTitle".
void writeNamedRun(common::Json& object, const MeterCommon& common, ControlWidgetType type)
{
    object["id"] = common.id;
    object["name"] = common.name;
    object["state"] = controlWidgetStateText(common.state);
    object["type"] = controlWidgetTypeText(type);
    object["signals"] = signalIdsText(common.signalIds);
    object["showLegend"] = common.showLegend;
    object["showTitle"] = common.showTitle;
}

// The digital meter's and the LED's first keys.
common::Json listHead(const MeterCommon& common, ControlWidgetType type)
{
    common::Json object = common::Json::object();
    object["version"] = kSupportedInstrumentVersion;
    object["id"] = common.id;
    object["signals"] = signalIdsText(common.signalIds);
    object["state"] = controlWidgetStateText(common.state);
    object["type"] = controlWidgetTypeText(type);
    return object;
}

// The digital meter's and the LED's keys from the limits to the window.
void writeListTail(common::Json& object, const MeterCommon& common, std::int64_t window)
{
    object["dataType"] = dataTypeJson(common.dataType);
    writeLimitValues(object, common.limits);
    object["showLegend"] = common.showLegend;
    object["name"] = common.name;
    object["showTitle"] = common.showTitle;
    writeLimitSwitches(object, common.limits);
    object["displayWindowInMicroseconds"] = window;
}

} // namespace

MeterCommon MeterRecord::copiedCommon(const ControlWidgetCopy& changes, const MeterCopy& own) const
{
    MeterCommon common = m_common;
    applyCommonCopy(common, changes);
    auto& limits = common.limits;
    if (own.upperLimit)
        limits.upperLimit = *own.upperLimit;
    if (own.upperLimitColor)
        limits.upperLimitColor = *own.upperLimitColor;
    if (own.lowerLimit)
        limits.lowerLimit = *own.lowerLimit;
    if (own.lowerLimitColor)
        limits.lowerLimitColor = *own.lowerLimitColor;
    if (own.enableLowerLimit)
        limits.enableLowerLimit = *own.enableLowerLimit;
    if (own.enableUpperLimit)
        limits.enableUpperLimit = *own.enableUpperLimit;
    return common;
}

// --- AnalogMeter

AnalogMeter::AnalogMeter(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks)
    : MeterRecord(std::move(common), std::move(callbacks)), m_fields(fields)
{}

std::shared_ptr<AnalogMeter> AnalogMeter::fromJson(const common::Json& object,
                                                   ControlWidgetCallbacks callbacks)
{
    MeterCommon common;
    Fields fields;
    if (common::findMember(object, "displayWindowInMicroseconds"))
        fields.displayWindowInMicroseconds =
            common::requireInt(object, "displayWindowInMicroseconds");
    common.dataType = presentDataType(object, DataType::act);
    common.signalIds = readSignalIds(object);
    parseVersion(object, kClassName);
    fields.minValue = common::requireDouble(object, "minValue");
    fields.maxValue = common::requireDouble(object, "maxValue");
    fields.resolution = common::requireInt(object, "resolution");
    common.id = common::requireString(object, "id");
    common.name = common::requireString(object, "name");
    readLimitValues(object, common.limits);
    common.state = readState(object);
    common.showLegend = common::requireBool(object, "showLegend");
    common.showTitle = common::requireBool(object, "showTitle");
    readLimitSwitches(object, common.limits);
    return std::make_shared<AnalogMeter>(std::move(common), fields, std::move(callbacks));
}

common::Json AnalogMeter::toJson() const
{
    common::Json object = common::Json::object();
    object["version"] = kSupportedInstrumentVersion;
    object["minValue"] = m_fields.minValue;
    object["maxValue"] = m_fields.maxValue;
    object["resolution"] = m_fields.resolution;
    writeNamedRun(object, m_common, ControlWidgetType::analogMeter);
    object["displayWindowInMicroseconds"] = m_fields.displayWindowInMicroseconds;
    object["dataType"] = dataTypeJson(m_common.dataType);
    writeLimitSwitches(object, m_common.limits);
    writeLimitValues(object, m_common.limits);
    return object;
}

std::shared_ptr<ControlWidget> AnalogMeter::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, MeterCopy{});
}

std::shared_ptr<AnalogMeter> AnalogMeter::copyWith(const ControlWidgetCopy& changes,
                                                   const MeterCopy& own) const
{
    Fields fields = m_fields;
    MeterCommon common = copiedTimedCommon(changes, own, fields);
    if (own.minValue)
        fields.minValue = *own.minValue;
    if (own.maxValue)
        fields.maxValue = *own.maxValue;
    if (own.resolution)
        fields.resolution = *own.resolution;
    return std::make_shared<AnalogMeter>(std::move(common), fields, m_callbacks);
}

// --- Bar

Bar::Bar(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks)
    : MeterRecord(std::move(common), std::move(callbacks)), m_fields(fields)
{}

std::shared_ptr<Bar> Bar::fromJson(const common::Json& object, ControlWidgetCallbacks callbacks)
{
    MeterCommon common;
    Fields fields;
    common.dataType = presentDataType(object, DataType::act);
    common.signalIds = readSignalIds(object);
    parseVersion(object, kClassName);
    fields.barColor = readColor(object, "barColor");
    fields.showScale = common::requireBool(object, "showScale");
    // Never fails: only the bare "horizontal" is horizontal.
    const auto* axis = common::findMember(object, "axis");
    fields.axis = axis && axis->is_string() && axis->get_ref<const std::string&>() == "horizontal"
                      ? Qt::Horizontal
                      : Qt::Vertical;
    fields.minValue = common::requireDouble(object, "minValue");
    fields.maxValue = common::requireDouble(object, "maxValue");
    common.id = common::requireString(object, "id");
    common.name = common::requireString(object, "name");
    readLimitValues(object, common.limits);
    common.state = readState(object);
    common.showLegend = common::requireBool(object, "showLegend");
    common.showTitle = common::requireBool(object, "showTitle");
    readLimitSwitches(object, common.limits);
    return std::make_shared<Bar>(std::move(common), fields, std::move(callbacks));
}

common::Json Bar::toJson() const
{
    common::Json object = common::Json::object();
    object["version"] = kSupportedInstrumentVersion;
    object["showScale"] = m_fields.showScale;
    object["axis"] = m_fields.axis == Qt::Horizontal ? "horizontal" : "vertical";
    object["minValue"] = m_fields.minValue;
    object["maxValue"] = m_fields.maxValue;
    writeNamedRun(object, m_common, ControlWidgetType::bar);
    object["dataType"] = dataTypeJson(m_common.dataType);
    writeLimitSwitches(object, m_common.limits);
    writeLimitValues(object, m_common.limits);
    object["barColor"] = m_fields.barColor;
    return object;
}

std::shared_ptr<ControlWidget> Bar::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, MeterCopy{});
}

std::shared_ptr<Bar> Bar::copyWith(const ControlWidgetCopy& changes, const MeterCopy& own) const
{
    MeterCommon common = copiedCommon(changes, own);
    Fields fields = m_fields;
    if (own.showScale)
        fields.showScale = *own.showScale;
    if (own.axis)
        fields.axis = *own.axis;
    if (own.barColor)
        fields.barColor = *own.barColor;
    if (own.minValue)
        fields.minValue = *own.minValue;
    if (own.maxValue)
        fields.maxValue = *own.maxValue;
    return std::make_shared<Bar>(std::move(common), fields, m_callbacks);
}

// --- DigitalMeter

DigitalMeter::DigitalMeter(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks)
    : MeterRecord(std::move(common), std::move(callbacks)), m_fields(fields)
{}

std::shared_ptr<DigitalMeter> DigitalMeter::fromJson(const common::Json& object,
                                                     ControlWidgetCallbacks callbacks)
{
    MeterCommon common;
    Fields fields;
    common.signalIds = readSignalIds(object);
    parseVersion(object, kClassName);
    common.id = common::requireString(object, "id");
    common.state = readState(object);
    fields.textColor = readColor(object, "textColor");
    fields.resolution = common::requireInt(object, "resolution");
    common.dataType = dataTypeFromName(common::requireString(object, "dataType"));
    readLimitValues(object, common.limits);
    common.showLegend = common::requireBool(object, "showLegend");
    common.showTitle = common::requireBool(object, "showTitle");
    common.name = common::requireString(object, "name");
    readLimitSwitches(object, common.limits);
    fields.displayWindowInMicroseconds =
        common::optionalInt(object, "displayWindowInMicroseconds").value_or(kDefaultMeterWindow);
    return std::make_shared<DigitalMeter>(std::move(common), fields, std::move(callbacks));
}

common::Json DigitalMeter::toJson() const
{
    common::Json object = listHead(m_common, ControlWidgetType::digitalMeter);
    object["textColor"] = m_fields.textColor;
    object["resolution"] = m_fields.resolution;
    writeListTail(object, m_common, m_fields.displayWindowInMicroseconds);
    return object;
}

std::shared_ptr<ControlWidget> DigitalMeter::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, MeterCopy{});
}

std::shared_ptr<DigitalMeter> DigitalMeter::copyWith(const ControlWidgetCopy& changes,
                                                     const MeterCopy& own) const
{
    Fields fields = m_fields;
    MeterCommon common = copiedTimedCommon(changes, own, fields);
    if (own.textColor)
        fields.textColor = *own.textColor;
    if (own.resolution)
        fields.resolution = *own.resolution;
    return std::make_shared<DigitalMeter>(std::move(common), fields, m_callbacks);
}

// --- Led

Led::Led(MeterCommon common, Fields fields, ControlWidgetCallbacks callbacks)
    : MeterRecord(std::move(common), std::move(callbacks)), m_fields(fields)
{}

std::shared_ptr<Led> Led::fromJson(const common::Json& object, ControlWidgetCallbacks callbacks)
{
    MeterCommon common;
    Fields fields;
    parseVersion(object, kClassName);
    common.id = common::requireString(object, "id");
    common.signalIds = readSignalIds(object);
    common.state = readState(object);
    fields.color = readColor(object, "color");
    common.dataType = dataTypeFromName(common::requireString(object, "dataType"));
    readLimitValues(object, common.limits);
    common.showLegend = common::requireBool(object, "showLegend");
    common.name = common::requireString(object, "name");
    common.showTitle = common::requireBool(object, "showTitle");
    readLimitSwitches(object, common.limits);
    fields.displayWindowInMicroseconds =
        common::optionalInt(object, "displayWindowInMicroseconds").value_or(kDefaultMeterWindow);
    fields.enableSoundAlert = common::optionalBool(object, "enableSoundAlert").value_or(false);
    fields.timeoutInMs = common::optionalInt(object, "timeoutInMs").value_or(500);
    const auto reset = common::optionalString(object, "resetType");
    fields.resetType = reset ? gauges::getAlertResetFromString(QString::fromStdString(*reset))
                                   .value_or(gauges::AlertReset::user)
                             : gauges::AlertReset::user;
    return std::make_shared<Led>(std::move(common), fields, std::move(callbacks));
}

common::Json Led::toJson() const
{
    common::Json object = listHead(m_common, ControlWidgetType::led);
    object["color"] = m_fields.color;
    writeListTail(object, m_common, m_fields.displayWindowInMicroseconds);
    object["enableSoundAlert"] = m_fields.enableSoundAlert;
    object["timeoutInMs"] = m_fields.timeoutInMs;
    object["resetType"] = gauges::alertResetText(m_fields.resetType).toStdString();
    return object;
}

std::shared_ptr<ControlWidget> Led::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, MeterCopy{});
}

std::shared_ptr<Led> Led::copyWith(const ControlWidgetCopy& changes, const MeterCopy& own) const
{
    MeterCommon common = copiedCommon(changes, own);
    Fields fields = m_fields;
    if (own.color)
        fields.color = *own.color;
    if (own.enableSoundAlert)
        fields.enableSoundAlert = *own.enableSoundAlert;
    if (own.timeoutInMs)
        fields.timeoutInMs = *own.timeoutInMs;
    if (own.resetType)
        fields.resetType = *own.resetType;
    return std::make_shared<Led>(std::move(common), fields, m_callbacks);
}

} // namespace instruments
