/*
 * Pins down how a button record is read from JSON, written back and copied. The reading and
 * copying tests start from the same valid object from storedButton() and alter one thing at a
 * time, so a failure points at that change. Reading is strict: wrong texts and missing keys throw,
 * and the display window is the one key shown here to have a fallback. The last test skips JSON
 * and builds a record from the default fields.
 */
#include "quorvane/button/button_widget.h"
#include "quorvanem/common/json_access.h"

#include <gtest/gtest.h>

namespace {

using common::parseJson;
using namespace instruments;

// The signals member is a string that itself holds a JSON array, not an array. Colours are ARGB in
// decimal: 4283215696 is 0xFF4CAF50.
common::Json storedButton()
{
    return parseJson(R"({"version":1,"type":"ControlWidgetType.button","signals":"[\"a/b\"]",
        "state":"ControlWidgetState.editing","id":"button_1","name":"START/STOP",
        "showLegend":false,"showTitle":true,"dataType":"act","displayWindowInMicroseconds":-1,
        "buttonTitles":{"ButtonState.idle":"LOADING","ButtonState.on":"START","ButtonState.off":"STOP"},
        "buttonColors":{"ButtonState.idle":4288585374,"ButtonState.on":4283215696,"ButtonState.off":4294198070},
        "buttonType":"ButtonType.toggle","buttonAction":"ButtonAction.startStop"})");
}

TEST(ButtonRecord, RoundTripKeepsKeysAndOrder)
{
    const auto record = ButtonWidget::fromJson(storedButton(), {}, {}, false);
    EXPECT_EQ(record->toJson(), storedButton());
    EXPECT_EQ(record->titleOf(ButtonState::off), "STOP");
    EXPECT_EQ(record->colorOf(ButtonState::on), 4283215696u);
    EXPECT_EQ(record->signalIds(), std::vector<std::string>{"a/b"});
    // An absent window is not the same as a stored -1: the -1 survives the round trip above, while
    // a missing key reads as 500000, half a second.
    auto noWindow = storedButton();
    noWindow.erase("displayWindowInMicroseconds");
    EXPECT_EQ(ButtonWidget::fromJson(noWindow, {}, {}, false)->displayWindowInMicroseconds(),
              500000);
}

TEST(ButtonRecord, StrictTextsFailTheRecord)
{
    struct Case
    {
        const char* pointer;
        common::Json value;
    };
    // Each value replaces a whole top-level member. Enum texts need the exact prefix and case:
    // "toggle" lacks "ButtonType.", and "startstop" differs from the accepted "startStop" by one
    // capital.
    for (const auto& c : std::vector<Case>{
             {"/buttonTitles", parseJson(R"({"on":"START"})")},
             {"/buttonTitles", parseJson(R"({"ButtonState.On":"START"})")},
             {"/buttonTitles", parseJson(R"({"ButtonState.on":1})")},
             {"/buttonColors", parseJson(R"({"ButtonState.on":"green"})")},
             {"/buttonColors", parseJson(R"({"state.on":1})")},
             {"/buttonType", "ButtonType.hold"},
             {"/buttonType", "toggle"},
             {"/buttonAction", "ButtonAction.startstop"},
             {"/state", "ControlWidgetState.locked"},
             {"/version", 2},
         }) {
        auto object = storedButton();
        object[common::Json::json_pointer(c.pointer)] = c.value;
        EXPECT_THROW(ButtonWidget::fromJson(object, {}, {}, false), common::JsonError)
            << c.pointer << " " << c.value.dump();
    }
    for (const char* key :
         {"buttonTitles", "buttonColors", "buttonType", "buttonAction", "dataType", "showTitle"}) {
        auto object = storedButton();
        object.erase(key);
        EXPECT_THROW(ButtonWidget::fromJson(object, {}, {}, false), common::JsonError) << key;
    }
}

TEST(ButtonRecord, CopyTakesOnlyItsNamesAndKeepsSignals)
{
    int tapped = 0;
    ButtonCallbacks wiring;
    wiring.onTap = [&](ButtonState) {
        ++tapped;
    };
    const auto record = ButtonWidget::fromJson(storedButton(), {}, wiring, true);
    // Of these seven changes only name and state reach the copy; the other five are dropped
    // without an error, so the stored values remain.
    ControlWidgetCopy changes;
    changes.signalIds = std::vector<std::string>{"x/y"};
    changes.showLegend = true;
    changes.dataType = DataType::rms;
    changes.displayWindowInMicroseconds = 7;
    changes.name = "RUN";
    changes.state = ControlWidgetState::viewing;
    changes.needUpdate = true;
    ButtonCopy own;
    own.buttonType = ButtonType::press;
    const auto copy = record->copyWith(changes, own);
    EXPECT_EQ(copy->signalIds(), std::vector<std::string>{"a/b"});
    EXPECT_FALSE(copy->showLegend());
    EXPECT_EQ(copy->dataType(), DataType::act);
    EXPECT_EQ(copy->displayWindowInMicroseconds(), -1);
    EXPECT_EQ(copy->name(), "RUN");
    EXPECT_EQ(copy->state(), ControlWidgetState::viewing);
    EXPECT_FALSE(copy->needUpdate());
    EXPECT_EQ(copy->fields().buttonType, ButtonType::press);
    EXPECT_TRUE(copy->viewOnly());
    // The copy shares the wiring of its source. Calling onTap directly still counts although the
    // copy is view-only, so the record itself does not block taps.
    copy->buttonCallbacks().onTap(ButtonState::on);
    EXPECT_EQ(tapped, 1);
}

TEST(ButtonRecord, NewButtonDefaults)
{
    const auto fields = ButtonWidget::newButtonFields();
    EXPECT_TRUE(fields.id.starts_with("button_"));
    EXPECT_EQ(fields.name, "START/STOP");
    EXPECT_TRUE(fields.showTitle);
    EXPECT_EQ(fields.displayWindowInMicroseconds, -1);
    const ButtonWidget record(fields, {}, {}, false);
    EXPECT_EQ(record.titleOf(ButtonState::idle), "LOADING");
    EXPECT_EQ(record.titleOf(ButtonState::on), "START");
    EXPECT_EQ(record.titleOf(ButtonState::off), "STOP");
}

} // namespace
