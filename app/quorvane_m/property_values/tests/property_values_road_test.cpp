// The property value repository end to end: the real bridge, plug-in and
// simulated bench, QV-1001 connected, the repository's revalidation on a
// manual clock. Each test runs in a process of its own.

#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/testing/connected_bench.h"
#include "quorvane_m/property_values/property_value_repository.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;
using namespace std::chrono_literals;
using property_values::PropertyValueRepository;

struct Road : connection::testing::ConnectedBench
{
    // The bench runs in real time, but the revalidation delay passes only when a test advances
    // this clock. It is declared before the repository that is given it.
    common::ManualClock repositoryClock;
    // The repository and devices passed here are members of the base class, which is fully built
    // before this member.
    PropertyValueRepository values{repository, devices, repositoryClock};
};

struct Received
{
    std::shared_ptr<GeneralPropertyEventChannel> channel =
        std::make_shared<GeneralPropertyEventChannel>();
    std::vector<std::string> texts;

    // The lambda refers to this object, so it must not be moved or copied while its channel can
    // still deliver.
    Received()
    {
        QObject::connect(channel.get(), &GeneralPropertyEventChannel::delivered, channel.get(),
                         [this](const GeneralPropertyEvent& event) {
                             if (const auto* value = std::get_if<GeneralPropertyValue>(&event))
                                 texts.push_back("value " + displayValueText(value->value));
                             else if (const auto* name =
                                          std::get_if<GeneralPropertyComponentName>(&event))
                                 texts.push_back("name " + name->name);
                             else
                                 texts.push_back("unavailable");
                         });
    }
    // Runs the event loop until the newest text matches. A text that was already followed by
    // another one does not count, and one that is already newest returns at once. The limit only
    // bounds a failing test.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = 20s)
    {
        return QTest::qWaitFor([&] { return !texts.empty() && texts.back() == text; },
                               int(limit.count()));
    }
};

PropertyBinding bound(const QString& id, std::string path)
{
    return {PropertyBindingKind::property, id.toStdString(), std::move(path)};
}

class PropertyValuesRoad : public ::testing::Test
{
protected:
    // The bench has connected, or failed to, while the road member was built. A failed assertion
    // here keeps the test body from running without a device.
    void SetUp() override
    {
        ASSERT_TRUE(road.started);
        ASSERT_TRUE(road.connected);
    }
    Road road;
};

TEST_F(PropertyValuesRoad, GainSendsItsNameThenItsValueAndAWriteAtOnce)
{
    Received gain;
    road.run(road.values.register_("gain", bound(road.deviceId, "Gain"), gain.channel));
    ASSERT_EQ(gain.texts.size(), 2u);
    // The binding is on the device itself, so its own name is what gets shown.
    EXPECT_EQ(gain.texts[0], "name Quenby Q8");
    EXPECT_EQ(gain.texts[1], "value 1.0");
    EXPECT_TRUE(road.values.isSubscribed("gain"));

    EXPECT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(
        road.run(road.repository.setProperty(road.pathOf(road.deviceId), "Gain", "3.5"))));
    // The accepted write and its event arrive separately, so the new text has to be waited for
    // even after PropertyWriteOk.
    ASSERT_TRUE(gain.waitFor("value 3.5")) << gain.texts.back();
    road.run(road.values.unregister("gain"));
    // Puts the starting value back, after the unregister so that no event for it reaches the
    // channel.
    road.run(road.repository.setProperty(road.pathOf(road.deviceId), "Gain", "1.0"));
}

TEST_F(PropertyValuesRoad, AListWriteBringsAFullRead)
{
    const QString ai3 = road.deviceId + "/IO/AI3";
    Received labels;
    road.run(road.values.register_("labels", bound(ai3, "Labels"), labels.channel));
    ASSERT_FALSE(labels.texts.empty());
    EXPECT_EQ(labels.texts.back(), "value [left, right]");
    EXPECT_TRUE(
        std::holds_alternative<connection::PropertyWriteOk>(road.run(road.repository.setProperty(
            road.pathOf(ai3), "Labels", R"({"__type":"List","values":["up","down","side"]})"))));
    // The new list has three entries instead of two, so a stale read of [left, right] cannot pass
    // for it.
    ASSERT_TRUE(labels.waitFor("value [up, down, side]")) << labels.texts.back();
    road.run(road.values.unregister("labels"));
}

TEST_F(PropertyValuesRoad, VisibleFalseMakesTheChannelsBindingsUnavailableAndTrueRevalidates)
{
    const QString ai3 = road.deviceId + "/IO/AI3";
    Received labels;
    road.run(road.values.register_("labels", bound(ai3, "Labels"), labels.channel));
    ASSERT_EQ(labels.texts.back(), "value [left, right]");

    ASSERT_TRUE(road.run(road.repository.setAttribute(road.pathOf(ai3), "visible", "False")));
    ASSERT_TRUE(labels.waitFor("unavailable"));
    ASSERT_TRUE(road.run(road.repository.setAttribute(road.pathOf(ai3), "visible", "True")));
    // The change travels through the real bridge. Advancing the clock before the delay is armed
    // would count for nothing, and the revalidation would then come too late for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.values.isRevalidationPending(); }, 20000));
    // Stops one millisecond short to show that nothing happens early; the final millisecond is
    // added after the check.
    road.repositoryClock.advance(PropertyValueRepository::kRevalidateDelay -
                                 std::chrono::milliseconds(1));
    EXPECT_EQ(labels.texts.back(), "unavailable");
    road.repositoryClock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(labels.waitFor("value [left, right]"));
    road.run(road.values.unregister("labels"));
}

TEST_F(PropertyValuesRoad, RemovingABlockMakesItsPropertyUnavailable)
{
    const QString block = road.run(road.repository.addFunctionBlock(road.deviceId, "QNIirFilter"));
    ASSERT_FALSE(block.isEmpty());
    const bridge::TreeNode node = road.run(road.repository.getComponent(block));
    // Points into node.properties, so node has to stay alive for as long as this is used.
    const bridge::NodeProperty* first = nullptr;
    // Takes the first property with a plain value. Callables get no write subscription, and an
    // object only holds further properties, so neither would suit the checks below.
    for (const auto& property : node.properties)
        if (property.valueType != "proc" && property.valueType != "func" &&
            property.valueType != "object") {
            first = &property;
            break;
        }
    ASSERT_NE(first, nullptr);
    Received filter;
    road.run(
        road.values.register_("filter", bound(block, first->name.toStdString()), filter.channel));
    ASSERT_TRUE(filter.texts.back().starts_with("value ")) << filter.texts.back();
    ASSERT_TRUE(road.run(road.repository.removeFunctionBlock(road.deviceId, block)));
    ASSERT_TRUE(filter.waitFor("unavailable"));
    // The removal has to end the subscription as well, not just report the property as gone.
    EXPECT_FALSE(road.values.isSubscribed("filter"));
    road.run(road.values.unregister("filter"));
}

TEST_F(PropertyValuesRoad, AnUnregisterDuringTheInitialFetchLeavesNoWorkerListener)
{
    // Listens on the connection's repository beneath the value repository, so it also records
    // writes that no registration is waiting for. It is set up before anything is subscribed.
    QSignalSpy writes(&road.repository, &connection::OpenDAQRepository::propertyWrites);
    Received gain;
    auto registration = road.values.register_("gain", bound(road.deviceId, "Gain"), gain.channel);
    // If the fetch had already finished, the unregister would not fall into it and the test would
    // prove nothing.
    ASSERT_FALSE(registration.isReady()) << "the fetch is out";
    road.run(road.values.unregister("gain"));
    road.run(std::move(registration));
    EXPECT_FALSE(road.values.isSubscribed("gain"));

    // A second key as a marker: its write comes after Gain's on the worker.
    Received label;
    road.run(road.values.register_("label", bound(road.deviceId, "Label"), label.channel));
    ASSERT_TRUE(road.values.isSubscribed("label"));
    road.run(road.repository.setProperty(road.pathOf(road.deviceId), "Gain", "2.0"));
    // Written after Gain on purpose: once Marker has arrived, an event for Gain would have been
    // recorded by the spy already, so its absence means something.
    road.run(road.repository.setProperty(road.pathOf(road.deviceId), "Label", "\"Marker\""));
    ASSERT_TRUE(label.waitFor("value Marker"));
    for (const auto& arguments : writes)
        EXPECT_NE(arguments.at(0).value<bridge::PropertyWriteEvent>().propertyPath, "Gain")
            << "a worker listener for Gain is left";
    EXPECT_TRUE(gain.texts.empty());
    road.run(road.values.unregister("label"));
    road.run(road.repository.setProperty(road.pathOf(road.deviceId), "Gain", "1.0"));
}

} // namespace
