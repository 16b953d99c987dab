#include "quorvane_m/live_views/walkthrough_control_layout.h"

#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"

namespace live_views {

namespace {

common::Json area(common::Json data)
{
    common::Json entry = common::Json::object();
    entry["data"] = std::move(data);
    entry["flex"] = 1.0;
    return entry;
}

instruments::MeterCommon meterCommon(std::string id, std::string name)
{
    instruments::MeterCommon common;
    common.id = std::move(id);
    common.name = std::move(name);
    common.signalIds = {kWalkthroughSignal0};
    common.limits.upperLimit = 5.0;
    common.limits.lowerLimit = -5.0;
    return common;
}

common::Json build()
{
    instruments::DigitalMeter::Fields digitalFields;
    const instruments::DigitalMeter digital(
        meterCommon("digital_meter_6b0e1c10-0000-11f0-8000-a1b2c3d4e5f6", "AI0"), digitalFields,
        {});
    instruments::AnalogMeter::Fields analogFields;
    analogFields.minValue = -5.0;
    analogFields.maxValue = 5.0;
    const instruments::AnalogMeter analog(
        meterCommon("analog_meter_6b0e1c11-0000-11f0-8000-a1b2c3d4e5f6", "AI0"), analogFields, {});
    instruments::Recorder::Fields recorderFields;
    recorderFields.id = "recorder_6b0e1c12-0000-11f0-8000-a1b2c3d4e5f6";
    recorderFields.name = "Recorder";
    recorderFields.signalIds = {kWalkthroughSignal0, kWalkthroughSignal1};
    recorderFields.displayWindowInMicroseconds = 2000000;
    const instruments::Recorder recorder(
        recorderFields,
        std::make_shared<instruments::RecorderRepository>(
            recorderFields.displayWindowInMicroseconds, std::vector<common::SignalInfo>{}),
        {}, {});

    common::Json nested = common::Json::object();
    nested["type"] = "serializableMultiSplitView";
    nested["id"] = "3f6c2a9e-8d41-4b7a-9c55-2e1f0a7b6d34";
    nested["axis"] = "Axis.horizontal";
    nested["areas"] = common::Json::array({area(analog.toJson()), area(recorder.toJson())});

    common::Json view = common::Json::object();
    view["name"] = "Walkthrough";
    view["index"] = 0;
    view["areas"] = common::Json::array({area(digital.toJson()), area(std::move(nested))});
    view["tree"] =
        common::parseJson(R"({"axis":"vertical","children":["digitalMeter",)"
                          R"({"axis":"horizontal","children":["analogMeter","recorder"]}]})");
    return view;
}

} // namespace

const common::Json& walkthroughControlLayout()
{
    static const common::Json view = build();
    return view;
}

} // namespace live_views
