/*
 * Checks the events a property object raises on writes, reads, clears, update brackets and
 * structural changes. Each test attaches a handler that records into local variables captured by
 * reference or alters the event, then changes the object and compares what was seen. Handlers run
 * as part of the operation, so they can replace the value being written or read, and an exception
 * thrown in one reaches the caller. The last test uses a single trigger on the object instead of
 * handlers per property.
 */
#include <coreobjects/property_object_ptr.h>
#include <gtest/gtest.h>

using namespace daq;

namespace {

// Copy of the fields of one write event, kept so that they can be checked after the handler has
// returned.
struct SeenWrite
{
    BaseObjectPtr value;
    BaseObjectPtr oldValue;
    PropertyEventType type;
    bool updating;
};

TEST(PropertyEvents, WriteEventsFireOncePerWriteWithOldAndNewValues)
{
    auto object = PropertyObject();
    object.addProperty(IntProperty("Rate", 100));
    std::vector<SeenWrite> seen;
    object.getOnPropertyValueWrite("Rate") +=
        EventHandler([&seen](const BaseObjectPtr&, const EventArgsPtr& args) {
            const auto event = args.asPtr<IPropertyValueEventArgs>();
            seen.push_back({event.getValue(), event.getOldValue(), event.getPropertyEventType(),
                            event.getIsUpdating()});
        });

    object.setPropertyValue("Rate", 200);
    object.setPropertyValue("Rate", 200); // unchanged: no event
    object.setPropertyValue("Rate", 300);
    object.clearPropertyValue("Rate");

    // Four calls give three events, because the repeated 200 changes nothing. The old value of
    // each event is the value stored just before: 100, then 200.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(static_cast<Int>(seen[0].value), 200);
    EXPECT_EQ(static_cast<Int>(seen[0].oldValue), 100);
    EXPECT_EQ(static_cast<Int>(seen[1].value), 300);
    EXPECT_EQ(static_cast<Int>(seen[1].oldValue), 200);
    // Clearing also arrives at the write handlers, told apart by its type, and carries the default
    // 100 as the new value.
    EXPECT_EQ(seen[2].type, PropertyEventType::Clear);
    EXPECT_EQ(static_cast<Int>(seen[2].value), 100);
    EXPECT_FALSE(seen[0].updating);
}

// What the write handler sets is what gets stored, so a becomes a!. The read handler is attached
// only after that check, since from then on it replaces the result of every read of Name.
TEST(PropertyEvents, WriteHandlersMayReplaceTheValueAndReadHandlersTheResult)
{
    auto object = PropertyObject();
    object.addProperty(StringProperty("Name", ""));
    object.getOnPropertyValueWrite("Name") +=
        EventHandler([](const BaseObjectPtr&, const EventArgsPtr& args) {
            const auto event = args.asPtr<IPropertyValueEventArgs>();
            event.setValue(event.getValue().toString() + "!");
        });
    object.setPropertyValue("Name", "a");
    EXPECT_EQ(object.getPropertyValue("Name").toString(), "a!");

    object.getOnPropertyValueRead("Name") +=
        EventHandler([](const BaseObjectPtr&, const EventArgsPtr& args) {
            args.asPtr<IPropertyValueEventArgs>().setValue("read");
        });
    EXPECT_EQ(object.getPropertyValue("Name").toString(), "read");
}

TEST(PropertyEvents, UpdateBracketsFireOneUpdateEnd)
{
    auto object = PropertyObject();
    object.addProperty(IntProperty("A", 0));
    object.addProperty(IntProperty("B", 0));
    int updateEnds = 0;
    std::vector<bool> updating;
    object.getOnEndUpdate() +=
        EventHandler([&updateEnds](const BaseObjectPtr&, const EventArgsPtr&) { ++updateEnds; });
    object.getOnPropertyValueWrite("A") +=
        EventHandler([&updating](const BaseObjectPtr&, const EventArgsPtr& args) {
            updating.push_back(args.asPtr<IPropertyValueEventArgs>().getIsUpdating());
        });

    // Brackets nest. The first endUpdate() only closes the inner one, so the count stays 0 until
    // the second call closes the outer one.
    object.beginUpdate();
    object.beginUpdate();
    object.setPropertyValue("A", 1);
    object.setPropertyValue("B", 2);
    object.endUpdate();
    EXPECT_EQ(updateEnds, 0);
    object.endUpdate();
    EXPECT_EQ(updateEnds, 1);
    // One entry proves that the write to A was announced once, and its value that the event was
    // marked as part of an update.
    EXPECT_EQ(updating, std::vector<bool>{true});
    // An endUpdate() without an open bracket is an error, not a silent no-op.
    EXPECT_THROW(object.endUpdate(), InvalidOperationException);
}

// The handler's exception comes out of setPropertyValue() with its type and message intact, and
// the write does not take effect: A still reads 0.
TEST(PropertyEvents, HandlerFailuresReachTheWriter)
{
    auto object = PropertyObject();
    object.addProperty(IntProperty("A", 0));
    object.getOnPropertyValueWrite("A") +=
        EventHandler([](const BaseObjectPtr&, const EventArgsPtr&) {
            throw InvalidStateException("Device busy");
        });
    try {
        object.setPropertyValue("A", 1);
        FAIL();
    } catch (const InvalidStateException& e) {
        EXPECT_STREQ(e.what(), "Device busy");
    }
    EXPECT_EQ(static_cast<Int>(object.getPropertyValue("A")), 0);
}

TEST(PropertyEvents, CoreEventHookSeesChangesAdditionsAndRemovals)
{
    auto object = PropertyObject();
    std::vector<std::string> events;
    // The trigger gets an event number, an event name and a dictionary of details. They are folded
    // into one line of text, such as PropertyValueChanged(0) A=5.
    object.asPtr<IPropertyObjectInternal>()->setCoreEventTrigger(Procedure(
        [&events](const BaseObjectPtr& id, const BaseObjectPtr& name, const BaseObjectPtr& params) {
            auto text = name.toString() + "(" + std::to_string(static_cast<Int>(id)) + ")";
            const auto dict = params.asPtr<IDict>();
            // The keys are tested first because the details differ by event: an addition shows a
            // name but no value here, and the end of an update shows neither.
            if (dict.hasKey("Name"))
                text += " " + dict.get("Name").toString();
            if (dict.hasKey("Value"))
                text += "=" + dict.get("Value").toString();
            events.push_back(text);
        }));
    object.addProperty(IntProperty("A", 0));
    object.setPropertyValue("A", 5);
    object.beginUpdate();
    object.endUpdate();
    object.removeProperty("A");
    // The trigger refers to events, which is declared after object and so destroyed before it.
    // Detaching it ensures that nothing is recorded into a vector that no longer exists.
    object.asPtr<IPropertyObjectInternal>()->setCoreEventTrigger(nullptr);
    EXPECT_EQ(events,
              (std::vector<std::string>{"PropertyAdded(20) A", "PropertyValueChanged(0) A=5",
                                        "PropertyObjectUpdateEnd(10)", "PropertyRemoved(30) A"}));
}

} // namespace
