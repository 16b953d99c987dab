/*
 * Checks how the four kinds of meter record are read from stored JSON, written back and copied.
 * stored() supplies a complete object for a kind and read() sends it to that kind's fromJson, so
 * one loop can run the same steps over different classes through MeterRecord. The read test alters
 * a fresh object per case and expects either a default or an error naming the key, since the kinds
 * disagree on what a missing or null key means. The last test covers copyWith, where some
 * requested changes are ignored.
 */
#include "quorvane/meters/meter_records.h"
#include "quorvanem/common/json_access.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace instruments;
using common::Json;
using common::parseJson;

// Picks the record class in stored(), read() and kindName(). A new value needs a branch in each of
// them, an entry in kKinds and a key list at the same index in the order test.
enum class Kind
{
    analogMeter,
    bar,
    digitalMeter,
    led,
};

// A stored record of each kind, with every key.
Json stored(Kind kind)
{
    // The object is returned by value, so a test can change it without touching later cases.
    // Numbers such as -10.0 keep their decimal point because the reader rejects integers for
    // ranges and limits, and `signals` is a string that itself holds a JSON array.
    switch (kind) {
    case Kind::analogMeter:
        return parseJson(R"({"version": 1, "minValue": -10.0, "maxValue": 10.0, "resolution": 3,
            "id": "analog_meter_1", "name": "Meter", "state": "ControlWidgetState.viewing",
            "type": "ControlWidgetType.analogMeter", "signals": "[\"dev/AI3\"]",
            "showLegend": true, "showTitle": false, "displayWindowInMicroseconds": 250000,
            "dataType": "rms", "enableLowerLimit": true, "enableUpperLimit": true,
            "upperLimit": 8.0, "upperLimitColor": 4294901760, "lowerLimit": -8.0,
            "lowerLimitColor": 4278190335})");
    case Kind::bar:
        // There is no displayWindowInMicroseconds here, because the bar writes none and the round
        // trip compares whole objects. Adding the key would make the two differ.
        return parseJson(R"({"version": 1, "showScale": true, "axis": "horizontal",
            "minValue": 0.0, "maxValue": 50.0, "id": "bar_1", "name": "Bar",
            "state": "ControlWidgetState.editing", "type": "ControlWidgetType.bar",
            "signals": "[\"dev/AI0\"]", "showLegend": false, "showTitle": true,
            "dataType": "max", "enableLowerLimit": false, "enableUpperLimit": true,
            "upperLimit": 40.0, "upperLimitColor": 4294901760, "lowerLimit": 5.0,
            "lowerLimitColor": 4278190335, "barColor": 4283215696})");
    case Kind::digitalMeter:
        // The lower limit of 90.0 lies above the upper one of 80.0, and both must survive the
        // round trip, so reading neither swaps nor clamps crossed limits. Colours are unsigned:
        // 4294967295 is 0xFFFFFFFF and does not fit a signed 32-bit integer.
        return parseJson(R"({"version": 1, "id": "digital_meter_1",
            "signals": "[\"dev/AI0\",\"dev/AI1\"]", "state": "ControlWidgetState.viewing",
            "type": "ControlWidgetType.digitalMeter", "textColor": 4294967295, "resolution": 1,
            "dataType": "avg", "upperLimit": 80.0, "upperLimitColor": 4294901760,
            "lowerLimit": 90.0, "lowerLimitColor": 4278190335, "showLegend": true,
            "name": "Digits", "showTitle": true, "enableLowerLimit": true,
            "enableUpperLimit": true, "displayWindowInMicroseconds": 1000000})");
    case Kind::led:
        return parseJson(R"({"version": 1, "id": "led_1", "signals": "[\"dev/AI1\"]",
            "state": "ControlWidgetState.editing", "type": "ControlWidgetType.led",
            "color": 4283215696, "dataType": "act", "upperLimit": 0.5,
            "upperLimitColor": 4294901760, "lowerLimit": -0.5, "lowerLimitColor": 4278190335,
            "showLegend": true, "name": "Alarm", "showTitle": true, "enableLowerLimit": false,
            "enableUpperLimit": true, "displayWindowInMicroseconds": 500000,
            "enableSoundAlert": true, "timeoutInMs": 2000, "resetType": "AlertReset.time"})");
    }
    return {};
}

// Returns the kind's record as a MeterRecord, so cases that need bar or LED members cast it down
// themselves. The empty second argument stands where the callbacks go. Errors thrown by fromJson
// pass straight through to the caller.
std::shared_ptr<MeterRecord> read(Kind kind, const Json& object)
{
    switch (kind) {
    case Kind::analogMeter:
        return AnalogMeter::fromJson(object, {});
    case Kind::bar:
        return Bar::fromJson(object, {});
    case Kind::digitalMeter:
        return DigitalMeter::fromJson(object, {});
    case Kind::led:
        return Led::fromJson(object, {});
    }
    return nullptr;
}

// Labels the traces and also supplies the expected start of the version error, so each text must
// match the name that record class puts in its message.
const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::analogMeter:
        return "AnalogMeter";
    case Kind::bar:
        return "Bar";
    case Kind::digitalMeter:
        return "DigitalMeter";
    case Kind::led:
        return "Led";
    }
    return "";
}

// The order matters: the order test pairs index i here with index i of its key lists, so the bar
// at 1 is checked against the second list.
constexpr Kind kKinds[] = {Kind::analogMeter, Kind::bar, Kind::digitalMeter, Kind::led};

TEST(MeterRecords, WriteTheirKeysInOrderAndReadBackTheSame)
{
    // Key order is part of what is checked, and it differs by kind: `id` comes second for the
    // digital meter and the LED, but fifth for the analog meter and sixth for the bar.
    const std::vector<std::vector<std::string>> orders{
        {"version", "minValue", "maxValue", "resolution", "id", "name", "state", "type", "signals",
         "showLegend", "showTitle", "displayWindowInMicroseconds", "dataType", "enableLowerLimit",
         "enableUpperLimit", "upperLimit", "upperLimitColor", "lowerLimit", "lowerLimitColor"},
        {"version",
         "showScale",
         "axis",
         "minValue",
         "maxValue",
         "id",
         "name",
         "state",
         "type",
         "signals",
         "showLegend",
         "showTitle",
         "dataType",
         "enableLowerLimit",
         "enableUpperLimit",
         "upperLimit",
         "upperLimitColor",
         "lowerLimit",
         "lowerLimitColor",
         "barColor"},
        {"version", "id", "signals", "state", "type", "textColor", "resolution", "dataType",
         "upperLimit", "upperLimitColor", "lowerLimit", "lowerLimitColor", "showLegend", "name",
         "showTitle", "enableLowerLimit", "enableUpperLimit", "displayWindowInMicroseconds"},
        {"version",
         "id",
         "signals",
         "state",
         "type",
         "color",
         "dataType",
         "upperLimit",
         "upperLimitColor",
         "lowerLimit",
         "lowerLimitColor",
         "showLegend",
         "name",
         "showTitle",
         "enableLowerLimit",
         "enableUpperLimit",
         "displayWindowInMicroseconds",
         "enableSoundAlert",
         "timeoutInMs",
         "resetType"},
    };
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        SCOPED_TRACE(kindName(kKinds[i]));
        const auto object = stored(kKinds[i]);
        const auto written = read(kKinds[i], object)->toJson();
        std::vector<std::string> keys;
        for (const auto& [key, value] : written.items())
            keys.push_back(key);
        EXPECT_EQ(keys, orders[i]);
        // The bar stores no window; everything else comes back as stored.
        EXPECT_EQ(written, object);
        // The second pass shows that fromJson() accepts what toJson() wrote and that nothing
        // drifts when a record is saved again.
        EXPECT_EQ(read(kKinds[i], written)->toJson(), written);
    }
}

// A change to a stored record and what reading it gives.
struct ReadCase
{
    const char* what;
    Kind kind;
    // Must be set, since calling an empty std::function throws. A case that changes nothing passes
    // an empty lambda.
    std::function<void(Json&)> change;
    // Empty: the read succeeds and `check` runs; else the error's text holds it.
    std::string failure;
    // Needed whenever `failure` is empty, because the loop then calls it without testing it.
    // Failing cases may leave it out.
    std::function<void(const MeterRecord&)> check = {};
};

// Makes keys absent, which is not the same as null: the analog meter defaults an absent window but
// rejects a null one, so a case has to choose between this and assigning nullptr.
void erase(Json& object, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        object.erase(key);
}

TEST(MeterRecords, ReadDefaultsAndFailuresPerKind)
{
    // An initializer_list only points at its array, which lives as long as this variable. Lambdas
    // in `cases` hold it by reference, so it has to stay in this scope, ahead of them.
    const auto limitKeys = {"upperLimit",      "upperLimitColor",  "lowerLimit",
                            "lowerLimitColor", "enableLowerLimit", "enableUpperLimit"};
    const auto defaultLimits = [](const MeterRecord& record) {
        // Compared both with a default MeterLimits and with literal numbers, so changing one of
        // these four defaults in the struct alone still fails here.
        EXPECT_EQ(record.limits(), MeterLimits{});
        EXPECT_EQ(record.limits().upperLimit, 100.0);
        EXPECT_EQ(record.limits().upperLimitColor, 0xFFF44336u);
        EXPECT_EQ(record.limits().lowerLimit, 0.0);
        EXPECT_EQ(record.limits().lowerLimitColor, 0xFF2196F3u);
    };
    const std::vector<ReadCase> cases{
        {"absent data type and window: act, 500000", Kind::analogMeter,
         [](Json& o) {
             erase(o, {"dataType", "displayWindowInMicroseconds"});
         },
         "",
         [](const MeterRecord& r) {
             EXPECT_EQ(r.dataType(), DataType::act);
             EXPECT_EQ(r.displayWindowInMicroseconds(), 500000);
         }},
        {"absent data type: act", Kind::bar, [](Json& o) { erase(o, {"dataType"}); }, "",
         [](const MeterRecord& r) {
             EXPECT_EQ(r.dataType(), DataType::act);
         }},
        {"absent data type fails", Kind::digitalMeter, [](Json& o) { erase(o, {"dataType"}); },
         "dataType"},
        {"absent data type fails", Kind::led, [](Json& o) { erase(o, {"dataType"}); }, "dataType"},
        {"prefixed data type: undefined", Kind::analogMeter,
         [](Json& o) { o["dataType"] = "DataType.max"; }, "",
         [](const MeterRecord& r) {
             // The stored form is the bare word, as in "max". With the prefix the text matches no
             // type, and the result is undefined, neither an error nor the act used for an absent
             // key.
             EXPECT_EQ(r.dataType(), DataType::undefined);
         }},
        {"prefixed data type: undefined", Kind::led,
         [](Json& o) { o["dataType"] = "DataType.max"; }, "",
         [](const MeterRecord& r) {
             EXPECT_EQ(r.dataType(), DataType::undefined);
         }},
        {"null data type fails", Kind::analogMeter, [](Json& o) { o["dataType"] = nullptr; },
         "dataType"},
        {"null data type fails", Kind::bar, [](Json& o) { o["dataType"] = nullptr; }, "dataType"},
        {"null window fails", Kind::analogMeter,
         [](Json& o) { o["displayWindowInMicroseconds"] = nullptr; },
         "displayWindowInMicroseconds"},
        {"null window: 500000", Kind::digitalMeter,
         [](Json& o) { o["displayWindowInMicroseconds"] = nullptr; }, "",
         [](const MeterRecord& r) {
             EXPECT_EQ(r.displayWindowInMicroseconds(), 500000);
         }},
        {"null window: 500000", Kind::led,
         [](Json& o) { o["displayWindowInMicroseconds"] = nullptr; }, "",
         [](const MeterRecord& r) {
             EXPECT_EQ(r.displayWindowInMicroseconds(), 500000);
         }},
        {"a stored window is ignored: 100", Kind::bar,
         [](Json& o) { o["displayWindowInMicroseconds"] = 9999; }, "",
         [](const MeterRecord& r) {
             EXPECT_EQ(r.displayWindowInMicroseconds(), 100);
         }},
        {"integer minValue fails", Kind::analogMeter, [](Json& o) { o["minValue"] = 0; },
         "minValue"},
        {"integer minValue fails", Kind::bar, [](Json& o) { o["minValue"] = 0; }, "minValue"},
        {"integer limit fails", Kind::led, [](Json& o) { o["upperLimit"] = 1; }, "upperLimit"},
        {"integer limit fails", Kind::digitalMeter, [](Json& o) { o["lowerLimit"] = 1; },
         "lowerLimit"},
        {"absent limits take the defaults", Kind::analogMeter,
         [&](Json& o) {
             for (const auto* key : limitKeys)
                 o.erase(key);
         },
         "", defaultLimits},
        {"null limits take the defaults", Kind::bar,
         [&](Json& o) {
             // Null is accepted for the bar's limits, though not for its data type, and gives the
             // same defaults as a missing key.
             for (const auto* key : limitKeys)
                 o[key] = nullptr;
         },
         "", defaultLimits},
        {"absent limits take the defaults", Kind::digitalMeter,
         [&](Json& o) {
             for (const auto* key : limitKeys)
                 o.erase(key);
         },
         "", defaultLimits},
        {"absent limits take the defaults", Kind::led,
         [&](Json& o) {
             for (const auto* key : limitKeys)
                 o.erase(key);
         },
         "", defaultLimits},
        {"prefixed axis: vertical", Kind::bar, [](Json& o) { o["axis"] = "Axis.horizontal"; }, "",
         [](const MeterRecord& r) {
             // The stored record says "horizontal" without a prefix; the prefixed spelling falls
             // back to vertical and does not fail. The cast is valid because read() makes a Bar
             // for Kind::bar.
             EXPECT_EQ(static_cast<const Bar&>(r).axis(), Qt::Vertical);
         }},
        {"absent axis: vertical", Kind::bar, [](Json& o) { erase(o, {"axis"}); }, "",
         [](const MeterRecord& r) {
             EXPECT_EQ(static_cast<const Bar&>(r).axis(), Qt::Vertical);
         }},
        {"no bar colour fails", Kind::bar, [](Json& o) { erase(o, {"barColor"}); }, "barColor"},
        {"no scale flag fails", Kind::bar, [](Json& o) { erase(o, {"showScale"}); }, "showScale"},
        {"no text colour fails", Kind::digitalMeter, [](Json& o) { erase(o, {"textColor"}); },
         "textColor"},
        {"no colour fails", Kind::led, [](Json& o) { erase(o, {"color"}); }, "color"},
        {"absent LED settings take the defaults", Kind::led,
         [](Json& o) {
             erase(o, {"timeoutInMs", "resetType", "enableSoundAlert"});
         },
         "",
         [](const MeterRecord& r) {
             const auto& led = static_cast<const Led&>(r);
             EXPECT_EQ(led.timeoutInMs(), 500);
             EXPECT_EQ(led.resetType(), gauges::AlertReset::user);
             EXPECT_FALSE(led.enableSoundAlert());
         }},
        {"unknown reset type: user", Kind::led,
         [](Json& o) { o["resetType"] = "AlertReset.sometimes"; }, "",
         [](const MeterRecord& r) {
             EXPECT_EQ(static_cast<const Led&>(r).resetType(), gauges::AlertReset::user);
         }},
        {"a kept timeout", Kind::led, [](Json&) {}, "",
         [](const MeterRecord& r) {
             // Counterpart of the defaults case: the untouched object keeps 2000 and time, so the
             // 500 and user above come from the missing keys and not from a reader that ignores
             // them.
             EXPECT_EQ(static_cast<const Led&>(r).timeoutInMs(), 2000);
             EXPECT_EQ(static_cast<const Led&>(r).resetType(), gauges::AlertReset::time);
         }},
        {"unknown state fails", Kind::digitalMeter, [](Json& o) { o["state"] = "viewing"; },
         "state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + ": " + c.what);
        Json object = stored(c.kind);
        c.change(object);
        if (c.failure.empty()) {
            const auto record = read(c.kind, object);
            // A null record stops the whole test, not just this case, since c.check would
            // dereference it.
            ASSERT_TRUE(record);
            c.check(*record);
        } else {
            // Only JsonError is caught, so another exception type still fails the test. The text
            // has to contain the expected key but need not equal it, which leaves the rest of the
            // wording free.
            try {
                read(c.kind, object);
                ADD_FAILURE() << "the read did not fail";
            } catch (const common::JsonError& error) {
                EXPECT_NE(std::string(error.what()).find(c.failure), std::string::npos)
                    << error.what();
            }
        }
    }
}

TEST(MeterRecords, NewerVersionsNameTheirKind)
{
    for (const auto kind : kKinds) {
        Json object = stored(kind);
        // One above the 1 in the stored records. The whole text is compared, for example "Led
        // config version 2 is newer than supported 1", so the class name in it is checked too.
        object["version"] = 2;
        try {
            read(kind, object);
            ADD_FAILURE() << kindName(kind);
        } catch (const InstrumentReadError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string(kindName(kind)) + " config version 2 is newer than supported 1");
        }
    }
}

TEST(MeterRecords, CopiesKeepWhatTheirKindIgnores)
{
    // Counts calls of the source's changeWidget. The replacement in `changes` does nothing, so
    // after one call a count of 1 shows that the copy kept the source's callbacks, and 0 would
    // show that it took the new ones.
    int sourceChanges = 0;
    ControlWidgetCallbacks source;
    source.changeWidget = [&](ControlWidgetRecord) {
        ++sourceChanges;
    };
    ControlWidgetCopy changes;
    changes.dataType = DataType::min;
    changes.displayWindowInMicroseconds = 42;
    changes.name = "Renamed";
    ControlWidgetCallbacks other;
    other.changeWidget = [](ControlWidgetRecord) {
    };
    changes.callbacks = other;

    const auto analog = AnalogMeter::fromJson(stored(Kind::analogMeter), source)->copyWith(changes);
    EXPECT_EQ(analog->dataType(), DataType::min);
    EXPECT_EQ(analog->displayWindowInMicroseconds(), 42);
    EXPECT_EQ(analog->name(), "Renamed");
    analog->callbacks().changeWidget(nullptr);
    EXPECT_EQ(sourceChanges, 1);

    const auto bar = Bar::fromJson(stored(Kind::bar), source)->copyWith(changes);
    // The stored max stays although min was asked for, while the name from the same changes is
    // taken.
    EXPECT_EQ(bar->dataType(), DataType::max);
    EXPECT_EQ(bar->name(), "Renamed");

    const auto digital = DigitalMeter::fromJson(stored(Kind::digitalMeter), {})->copyWith(changes);
    EXPECT_EQ(digital->dataType(), DataType::min);
    EXPECT_EQ(digital->displayWindowInMicroseconds(), 42);

    MeterCopy own;
    own.upperLimit = 0.75;
    own.resetType = gauges::AlertReset::automatic;
    const auto led = Led::fromJson(stored(Kind::led), {})->copyWith(changes, own);
    // min and 42 were asked for, but the stored act and 500000 remain. The limit and reset type
    // passed in `own` do replace the stored 0.5 and time.
    EXPECT_EQ(led->dataType(), DataType::act);
    EXPECT_EQ(led->displayWindowInMicroseconds(), 500000);
    EXPECT_EQ(led->limits().upperLimit, 0.75);
    EXPECT_EQ(led->resetType(), gauges::AlertReset::automatic);
    EXPECT_FALSE(led->needUpdate());
}

} // namespace
