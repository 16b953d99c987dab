#include "events/core_event_forwarder.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "stand_in_root.h"
#include "strings/f_string.h"

#include <coretypes/coretypes.h>
#include <gtest/gtest.h>
#include <mutex>
#include <opendaq/context.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using mossbrine::testing::StandInBench;

using mossbrine::testing::text;

int referencesOf(const daq::BaseObjectPtr& object)
{
    object->addRef();
    return object->releaseRef();
}

// A forwarded event: the references that the forwarder handed over.
using Forwarded = std::pair<void*, void*>;

std::mutex receivedMutex;
std::vector<Forwarded> received;

void record(void* sender, void* args)
{
    const std::lock_guard lock(receivedMutex);
    received.emplace_back(sender, args);
}

std::vector<Forwarded> takeReceived()
{
    const std::lock_guard lock(receivedMutex);
    return std::exchange(received, {});
}

daq::EnumerationTypePtr statusType(const char* name, std::initializer_list<const char*> values)
{
    auto list = daq::List<daq::IString>();
    for (const char* value : values)
        list.pushBack(daq::String(value));
    return daq::EnumerationType(name, list);
}

class Events : public ::testing::Test
{
protected:
    Events()
    {
        first = bench.root->addSubDevice("Dev1");
        second = bench.root->addSubDevice("Dev2");
    }
    ~Events() override
    {
        for (size_t i = 0; i < context.connected_devices.count; ++i)
            F_String_free(&context.connected_devices.items[i].id);
        delete[] context.connected_devices.items;
        free_context(&context);
    }

    void connectBoth()
    {
        context.connected_devices.items = new ConnectionInfo[2]{};
        context.connected_devices.count = 2;
        F_String_from_cstr(&context.connected_devices.items[0].id, "/quorvanem/Dev/Dev1");
        F_String_from_cstr(&context.connected_devices.items[1].id, "/quorvanem/Dev/Dev2");
        context.connected_devices.items[0].connected = true;
        context.connected_devices.items[1].connected = true;
    }

    // Hands an event to handle_core_event the way the forwarder does: one reference each.
    bool handleCore(const daq::ComponentPtr& sender, const daq::CoreEventArgsPtr& args,
                    CoreEventChangesList& list)
    {
        return handle_core_event(&context, sender.addRefAndReturn(), args.addRefAndReturn(), &list);
    }

    bool handleDevice(const daq::ComponentPtr& sender, const daq::BaseObjectPtr& args,
                      DeviceStatusEvent& status)
    {
        return handle_device_event(&context, sender.addRefAndReturn(), args.addRefAndReturn(),
                                   &status);
    }

    void addSyncAndConnectionStatuses(const daq::ComponentPtr& component, bool withSyncError = true)
    {
        const auto statuses = component.getStatusContainer();
        statuses.addStatus("ConnectionStatus",
                           daq::EnumerationWithType(connectionType, "Connected"));
        statuses.addStatus("SyncTracking", daq::EnumerationWithType(trackingType, "Tracking"));
        if (withSyncError)
            statuses.addStatus("SyncError", daq::EnumerationWithType(errorType, "None"));
    }

    StandInBench bench;
    AppContext context = bench.makeContext();
    daq::DevicePtr first;
    daq::DevicePtr second;
    daq::EnumerationTypePtr connectionType =
        statusType("ConnectionStatusType", {"Connected", "Reconnecting", "Unrecoverable"});
    daq::EnumerationTypePtr trackingType = statusType("SyncTrackingType", {"Tracking", "Free"});
    daq::EnumerationTypePtr errorType = statusType("SyncErrorType", {"None", "Error"});
};

TEST_F(Events, NoConnectedDeviceLeavesTheListUntouched)
{
    CoreEventChangesList list{7, nullptr};
    EXPECT_FALSE(handleCore(first, daq::CoreEventArgs(40, nullptr), list));
    EXPECT_EQ(list.count, 7u);
}

TEST_F(Events, EveryDeviceBeneathTheRootYieldsTheSameEntry)
{
    connectBoth();
    struct Case
    {
        daq::Int id;
        const char* name;
    };
    const Case cases[] = {{0, "PropertyValueChanged"},
                          {10, "PropertyObjectUpdateEnd"},
                          {20, "PropertyAdded"},
                          {40, "ComponentAdded"},
                          {55, "Default"},
                          {90, "ComponentUpdateEnd"},
                          {120, "StatusChanged"},
                          {170, "ConnectionStatusChanged"},
                          {180, "DeviceOperationModeChanged"},
                          {190, "Default"}};
    for (const Case& c : cases) {
        CoreEventChangesList list{};
        ASSERT_TRUE(handleCore(first, daq::CoreEventArgs(c.id, nullptr), list)) << c.id;
        ASSERT_EQ(list.count, 2u) << c.id;
        for (size_t i = 0; i < list.count; ++i) {
            EXPECT_EQ(text(list.items[i].event_name), c.name) << c.id;
            EXPECT_EQ(text(list.items[i].global_id), "");
            EXPECT_EQ(text(list.items[i].attribute_name), "");
            EXPECT_EQ(list.items[i].device_structure.channels.count, 0u);
        }
        free_core_event_changes_list(list);
    }
}

TEST_F(Events, ARemovedComponentAsksForNewReaders)
{
    connectBoth();
    context.readers_reset_pending = false;
    CoreEventChangesList list{};
    auto parameters = daq::Dict<daq::IString, daq::IBaseObject>();
    parameters.set(daq::String("Id"), daq::String("Dev2"));
    ASSERT_TRUE(handleCore(bench.rootDevice, daq::CoreEventArgs(50, parameters), list));
    EXPECT_EQ(text(list.items[0].event_name), "ComponentRemoved");
    EXPECT_TRUE(context.readers_reset_pending);
    free_core_event_changes_list(list);
}

TEST_F(Events, AnAttributeChangeCarriesTheNameAndTheValueAsText)
{
    connectBoth();
    struct Case
    {
        const char* attribute;
        daq::BaseObjectPtr value;
        const char* expected;
    };
    const Case cases[] = {{"Active", daq::Boolean(true), "true"},
                          {"Visible", daq::Boolean(false), "false"},
                          {"Name", daq::String("Amplifier"), "Amplifier"},
                          {"Count", daq::Integer(12), "12"}};
    for (const Case& c : cases) {
        auto parameters = daq::Dict<daq::IString, daq::IBaseObject>();
        parameters.set(daq::String("AttributeName"), daq::String(c.attribute));
        parameters.set(daq::String(c.attribute), c.value);
        CoreEventChangesList list{};
        ASSERT_TRUE(handleCore(first, daq::CoreEventArgs(100, parameters), list)) << c.attribute;
        ASSERT_EQ(list.count, 2u);
        EXPECT_EQ(text(list.items[1].event_name), "AttributeChanged");
        EXPECT_EQ(text(list.items[1].attribute_name), c.attribute);
        EXPECT_EQ(text(list.items[1].attribute_value), c.expected) << c.attribute;
        free_core_event_changes_list(list);
    }
}

TEST_F(Events, AnAttributeWithoutAValueKeepsItsEntryWithAnEmptyValue)
{
    connectBoth();
    auto parameters = daq::Dict<daq::IString, daq::IBaseObject>();
    parameters.set(daq::String("AttributeName"), daq::String("Active"));
    CoreEventChangesList list{};
    ASSERT_TRUE(handleCore(first, daq::CoreEventArgs(100, parameters), list));
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(text(list.items[0].attribute_name), "Active");
    EXPECT_EQ(text(list.items[0].attribute_value), "");
    free_core_event_changes_list(list);
}

TEST_F(Events, ClientConnectionChangesOfTheDeviceInfoAreDropped)
{
    connectBoth();
    for (daq::Int id : {20, 30}) {
        auto parameters = daq::Dict<daq::IString, daq::IBaseObject>();
        parameters.set(daq::String("Path"), daq::String("DaqDeviceInfo.activeClientConnections"));
        CoreEventChangesList list{3, nullptr};
        EXPECT_FALSE(handleCore(first, daq::CoreEventArgs(id, parameters), list)) << id;
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.items, nullptr);
    }
}

TEST_F(Events, ArgumentsThatAreNoCoreEventFailWithAnEmptyList)
{
    connectBoth();
    CoreEventChangesList list{3, nullptr};
    EXPECT_FALSE(handle_core_event(&context, first.addRefAndReturn(),
                                   daq::String("not an event").addRefAndReturn(), &list));
    EXPECT_EQ(list.count, 0u);
}

TEST_F(Events, BothReferencesAreGivenBackOnEveryPath)
{
    const auto args = daq::CoreEventArgs(120, nullptr);
    const int senderBefore = referencesOf(first);
    const int argsBefore = referencesOf(args);
    CoreEventChangesList list{};
    handleCore(first, args, list); // nothing connected
    handle_core_event(nullptr, first.addRefAndReturn(), args.addRefAndReturn(), &list);
    connectBoth();
    handleCore(first, args, list);
    free_core_event_changes_list(list);
    DeviceStatusEvent status{};
    handleDevice(first, args, status);                                        // no statuses
    handle_device_event(&context, first.addRefAndReturn(), nullptr, &status); // no arguments
    handle_device_event(&context, first.addRefAndReturn(), args.addRefAndReturn(), nullptr);
    EXPECT_EQ(referencesOf(first), senderBefore);
    EXPECT_EQ(referencesOf(args), argsBefore);
}

TEST_F(Events, AStatusChangeMapsTheThreeStatusesAndTheConnectedFlag)
{
    connectBoth();
    addSyncAndConnectionStatuses(second);
    const auto statuses = second.getStatusContainer();
    statuses.setStatus("ConnectionStatus",
                       daq::EnumerationWithType(connectionType, "Reconnecting"));
    statuses.setStatus("SyncError", daq::EnumerationWithType(errorType, "Error"));

    DeviceStatusEvent status{};
    ASSERT_TRUE(handleDevice(second, daq::CoreEventArgs(120, nullptr), status));
    EXPECT_TRUE(status.valid);
    EXPECT_EQ(text(status.device_id), "/quorvanem/Dev/Dev2");
    EXPECT_EQ(status.connection_status, ConnectionStatus::RECONNECTING);
    EXPECT_EQ(status.sync_error, SyncError::ERROR);
    EXPECT_EQ(status.sync_tracking, SyncTracking::TRACKING);
    EXPECT_TRUE(context.connected_devices.items[0].connected);
    EXPECT_FALSE(context.connected_devices.items[1].connected);
    free_device_status_event(&status);

    struct Case
    {
        const char* connection;
        ConnectionStatus expected;
        bool connected;
    };
    for (const Case& c : {Case{"Connected", ConnectionStatus::CONNECTED, true},
                          Case{"Unrecoverable", ConnectionStatus::UNRECOVERABLE, false}}) {
        statuses.setStatus("ConnectionStatus",
                           daq::EnumerationWithType(connectionType, c.connection));
        DeviceStatusEvent next{};
        ASSERT_TRUE(handleDevice(second, daq::CoreEventArgs(120, nullptr), next));
        EXPECT_EQ(next.connection_status, c.expected);
        EXPECT_EQ(context.connected_devices.items[1].connected, c.connected);
        free_device_status_event(&next);
    }
}

TEST_F(Events, AStatusChangeWithoutTheThreeStatusesIsNotReported)
{
    addSyncAndConnectionStatuses(first, false);
    DeviceStatusEvent status{};
    EXPECT_FALSE(handleDevice(first, daq::CoreEventArgs(120, nullptr), status));
    EXPECT_FALSE(status.valid);
    EXPECT_FALSE(handleDevice(second, daq::CoreEventArgs(120, nullptr), status));
    EXPECT_FALSE(status.valid);
}

TEST_F(Events, OnlyStatusChangesAreDeviceEvents)
{
    addSyncAndConnectionStatuses(first);
    DeviceStatusEvent status{};
    EXPECT_FALSE(handleDevice(first, daq::CoreEventArgs(170, nullptr), status));
    EXPECT_FALSE(status.valid);
    free_device_status_event(&status); // nothing to free
}

TEST_F(Events, TheForwarderHandsOverOneReferenceEachAndSkipsIncompleteEvents)
{
    const auto event = daq::Event();
    mossbrine::forwardCoreEvents(event, &record);
    mossbrine::forwardCoreEvents(event, nullptr); // nothing subscribed
    EXPECT_EQ(event.getSubscriberCount(), 1u);

    const auto args = daq::CoreEventArgs(40, nullptr);
    event.trigger(nullptr, args);
    event.trigger(first, nullptr);
    EXPECT_TRUE(takeReceived().empty());

    const int before = referencesOf(first);
    event.trigger(first, args);
    const auto forwarded = takeReceived();
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(referencesOf(first), before + 1);
    DeviceStatusEvent status{};
    EXPECT_FALSE(handle_device_event(&context, forwarded[0].first, forwarded[0].second, &status));
    EXPECT_EQ(referencesOf(first), before);
    event->clear();
}

} // namespace
