#include "quorvane/recorder/recorder.h"
#include "quorvanem/common/json_access.h"

#include <gtest/gtest.h>

namespace {

using namespace instruments;
using common::parseJson;

common::Json storedRecorder()
{
    return parseJson(R"({
        "version": 1, "lineThickness": 2.0, "displayWindow": 5000000,
        "autoResolution": false, "resolution": 3, "singleYAxis": true,
        "id": "recorder_1", "signals": "[\"dev/AI0\",\"dev/AI1\"]",
        "timeDisplayOption": "RecorderTimeDisplayOption.relative", "name": "Rec",
        "state": "ControlWidgetState.viewing", "type": "ControlWidgetType.recorder",
        "showLegend": true, "showTitle": false,
        "yAxisProperties": {
            "dev/AI0": {"name": "AI0", "showTitle": true, "title": "T", "showUnit": true,
                        "axisUnit": "V", "autoscale": false, "limitsMin": -1.5, "limitsMax": 2.0,
                        "color": 4294901760, "lineThickness": 2, "resolution": 2,
                        "yAxisTextDisplay": "baseline"}},
        "singleYAxisProperties": {"name": "YAxis", "showTitle": false, "title": "Y1",
                        "showUnit": false, "axisUnit": "Unit", "autoscale": true,
                        "limitsMin": 0.0, "limitsMax": 10.0, "color": 4294967295,
                        "lineThickness": 1, "resolution": 1}
    })");
}

int changed = 0;
ControlWidgetCallbacks counting()
{
    ControlWidgetCallbacks callbacks;
    callbacks.changeWidget = [](ControlWidgetRecord) {
        ++changed;
    };
    return callbacks;
}

TEST(RecorderRecord, ReadsWritesAndReadsBackTheSame)
{
    const auto recorder = Recorder::fromJson(storedRecorder(), counting(), {});
    EXPECT_EQ(recorder->id(), "recorder_1");
    EXPECT_EQ(recorder->signalIds(), (std::vector<std::string>{"dev/AI0", "dev/AI1"}));
    EXPECT_EQ(recorder->state(), ControlWidgetState::viewing);
    EXPECT_EQ(recorder->timeDisplayOption(), RecorderTimeDisplayOption::relative);
    EXPECT_EQ(recorder->displayWindowInMicroseconds(), 5000000);
    EXPECT_EQ(recorder->dataType(), DataType::recorder);
    EXPECT_TRUE(recorder->singleYAxis());
    EXPECT_TRUE(recorder->recorderRepository()->singleYAxis);
    const auto& axis = *recorder->recorderRepository()->yAxisProperties.at("dev/AI0");
    EXPECT_EQ(axis.limits, std::make_pair(-1.5, 2.0));
    EXPECT_EQ(axis.color, 0xFFFF0000u);
    EXPECT_EQ(axis.yAxisTextDisplay, YAxisTextDisplay::baseline);

    const auto written = recorder->toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "lineThickness", "displayWindow",
                                              "autoResolution", "resolution", "singleYAxis", "id",
                                              "signals", "timeDisplayOption", "name", "state",
                                              "type", "showLegend", "showTitle", "yAxisProperties",
                                              "singleYAxisProperties"}));
    EXPECT_EQ(written["signals"], R"(["dev/AI0","dev/AI1"])");
    EXPECT_EQ(common::writeJson(written["lineThickness"]), "2.0");
    const auto back = Recorder::fromJson(written, {}, {});
    EXPECT_EQ(back->toJson(), written);

    // The window written is the repository's, whatever the record held.
    recorder->recorderRepository()->displayWindow = 7000000;
    EXPECT_EQ(Recorder::fromJson(recorder->toJson(), {}, {})->displayWindowInMicroseconds(),
              7000000);
}

TEST(RecorderRecord, DefaultsOfAnOlderRecord)
{
    auto object = storedRecorder();
    for (const char* key : {"version", "autoResolution", "resolution", "singleYAxis",
                            "singleYAxisProperties", "yAxisProperties"})
        object.erase(key);
    object["lineThickness"] = 1.9;
    const auto recorder = Recorder::fromJson(object, {}, {});
    EXPECT_TRUE(recorder->autoResolution());
    EXPECT_EQ(recorder->resolution(), 0);
    EXPECT_FALSE(recorder->singleYAxis());
    const auto& repository = *recorder->recorderRepository();
    EXPECT_EQ(repository.singleYAxisProperties->name, "YAxis");
    EXPECT_EQ(repository.singleYAxisProperties->color, 0xFFFFFFFFu);
    ASSERT_EQ(repository.yAxisProperties.size(), 2u);
    for (const auto& [id, axis] : repository.yAxisProperties) {
        EXPECT_EQ(axis->name, "name");
        EXPECT_EQ(axis->color, 0u);
        EXPECT_TRUE(axis->autoscale);
        EXPECT_EQ(axis->limits, std::make_pair(0.0, 10.0));
        EXPECT_EQ(axis->lineThickness, 1);
    }
}

TEST(RecorderRecord, RefusedRecords)
{
    struct Case
    {
        const char* key;
        common::Json value;
        bool typeError;
    };
    const std::vector<Case> cases{
        {"lineThickness", 1, true},
        {"displayWindow", 1.5, true},
        {"timeDisplayOption", "RecorderTimeDisplayOption.Absolute", false},
        {"timeDisplayOption", "absolute", false},
        {"state", "ControlWidgetState.Viewing", false},
        {"version", 2, false},
        {"signals", "[1]", true},
    };
    for (const auto& c : cases) {
        auto object = storedRecorder();
        object[c.key] = c.value;
        if (c.typeError)
            EXPECT_THROW(Recorder::fromJson(object, {}, {}), common::JsonTypeError) << c.key;
        else
            EXPECT_THROW(Recorder::fromJson(object, {}, {}), InstrumentReadError) << c.key;
    }
    auto axisInteger = storedRecorder();
    axisInteger["yAxisProperties"]["dev/AI0"]["limitsMin"] = 0;
    EXPECT_THROW(Recorder::fromJson(axisInteger, {}, {}), common::JsonTypeError);
    auto newer = storedRecorder();
    newer["version"] = "2";
    try {
        Recorder::fromJson(newer, {}, {});
        ADD_FAILURE();
    } catch (const InstrumentReadError& error) {
        EXPECT_STREQ(error.what(), "Recorder config version 2 is newer than supported 1");
    }
    for (const char* key : {"id", "name", "showLegend", "showTitle", "timeDisplayOption"}) {
        auto object = storedRecorder();
        object.erase(key);
        EXPECT_THROW(Recorder::fromJson(object, {}, {}), common::JsonTypeError) << key;
    }
}

TEST(RecorderRecord, CopiesKeepCallbacksAndShareAxes)
{
    changed = 0;
    const auto recorder = Recorder::fromJson(storedRecorder(), counting(), {});
    ControlWidgetCallbacks others;
    others.changeWidget = [](ControlWidgetRecord) {
    };
    ControlWidgetCopy changes;
    changes.state = ControlWidgetState::editing;
    changes.callbacks = others;
    changes.dataType = DataType::act;
    const auto copy = recorder->copyWith(changes, RecorderCopy{});
    EXPECT_EQ(copy->state(), ControlWidgetState::editing);
    EXPECT_EQ(copy->dataType(), DataType::recorder);
    EXPECT_EQ(copy->name(), recorder->name());
    EXPECT_EQ(copy->timeDisplayOption(), recorder->timeDisplayOption());
    copy->callbacks().changeWidget(copy);
    EXPECT_EQ(changed, 1);
    // A new repository sharing the axis objects and the point lists, not the map.
    EXPECT_NE(copy->recorderRepository(), recorder->recorderRepository());
    EXPECT_NE(copy->recorderRepository()->chartData, recorder->recorderRepository()->chartData);
    EXPECT_EQ(copy->recorderRepository()->yAxisProperties.at("dev/AI0"),
              recorder->recorderRepository()->yAxisProperties.at("dev/AI0"));
    EXPECT_EQ(copy->recorderRepository()->singleYAxisProperties,
              recorder->recorderRepository()->singleYAxisProperties);

    RecorderCopy own;
    own.recorderRepository = recorder->recorderRepository();
    own.lineThickness = 3.0;
    own.timeDisplayOption = RecorderTimeDisplayOption::absolute;
    const auto same = recorder->copyWith({}, own);
    EXPECT_EQ(same->recorderRepository(), recorder->recorderRepository());
    EXPECT_EQ(same->lineThickness(), 3.0);
    EXPECT_EQ(same->timeDisplayOption(), RecorderTimeDisplayOption::relative);
}

} // namespace
