/*
 * Exercises connecting devices beneath the root, storing them as named groups of serial numbers,
 * and disconnecting them again. A test first prepares the bench root (attached devices, stored
 * groups, reachable serials, refusals), then calls the plugin with one shared context. It then
 * compares three places that must agree: the devices beneath the root, the configured member list,
 * and the connection and signal lists in the context. Those two lists are owned by the context and
 * are released when the fixture is torn down.
 */
#include "admin_bench.h"
#include "disconnect/signal_state.h"
#include "discovery/connection_info.h"
#include "growable_array.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "strings/f_string.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::AdminBench;
using mossbrine::testing::configuredMembers;
using Members = std::vector<std::string>;

using mossbrine::testing::text;

// Gives back the reference held on each argument; a handler that did nothing would leak both
// objects with every event.
void ignoreEvent(void* sender, void* args)
{
    static_cast<daq::IBaseObject*>(sender)->releaseRef();
    static_cast<daq::IBaseObject*>(args)->releaseRef();
}

class Groups : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so the bench is still alive while the lists
    // and then the context itself are released.
    ~Groups() override
    {
        mossbrine::releaseConnectionInfoList(context.connected_devices);
        free_signal_info_list(&context.signals);
        free_context(&context);
    }

    // Global ids in the order the instance returns its devices; the tests compare that order too.
    Members devicesBeneathRoot() const
    {
        Members ids;
        for (const daq::DevicePtr device : bench.instance.getDevices())
            ids.push_back(device.getGlobalId().toStdString());
        return ids;
    }

    // Copies the messages and leaves the stack as it is, so it can be called repeatedly.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> messages;
        for (size_t i = 0; i < context.error_stack.count; ++i)
            messages.push_back(text(context.error_stack.items[i]));
        return messages;
    }

    // A catalogue entry, as the data path leaves one for a connected device.
    void catalogueSomething()
    {
        // The count is kept apart from the array, so it has to be refreshed after the append or
        // the new entry would go unseen.
        SignalInfo& entry = mossbrine::arrayAppendZeroed(context.signals.items);
        context.signals.count = mossbrine::arrayLength(context.signals.items);
        mossbrine::setText(entry.id, "Dev/Dev1/Sig/ai0");
    }

    // Creates the group, or updates it when asked. The list borrows the pointers in serials, which
    // live until the call has returned, and the const_cast merely satisfies the struct's type. The
    // error text is copied before it is freed, so callers own nothing.
    int create(const char* name, std::vector<const char*> serials, std::string* error = nullptr,
               bool update = false)
    {
        F_String errorText{};
        ArrayOfStrings list{serials.size(), const_cast<char**>(serials.data())};
        const int result =
            update ? update_multidevice(&context, name, list, Client_Type::CONTROL, &errorText)
                   : create_multidevice(&context, name, list, Client_Type::CONTROL, &errorText);
        if (error)
            *error = text(errorText);
        F_String_free(&errorText);
        return result;
    }

    // The final true makes the name count as a group to load, not as the address of a single
    // device.
    bool connectGroup(const char* name, Connection_Exception* code)
    {
        return connect_to_device(&context, name, ignoreEvent, Client_Type::EXCLUSIVE_CONTROL, code,
                                 true);
    }

    // Must stay declared before context, whose initialiser calls into it; members are built in
    // declaration order and destroyed in reverse.
    AdminBench bench;
    AppContext context = bench.makeContext();
};

// ---- Group members ----------------------------------------------------------------------------

TEST_F(Groups, AMemberBeneathTheRootIsRecordedAndSaved)
{
    bench.root->current = "g1";
    // Three spellings of the root. Each is built into the serial number, so the list
    // "SN/quorvanem", "SN/", "SN" shows that every call recorded its own member.
    for (const char* parent : {"/quorvanem", "/", ""}) {
        Connection_Exception code = Connection_Exception::CONTROL_CLIENT_REJECTED;
        bench.root->nextSerial = std::string("SN") + parent;
        EXPECT_TRUE(connect_to_subdevice(&context, parent, "daq.nd://10.0.0.9",
                                         Client_Type::CONTROL, &code))
            << parent;
    }
    EXPECT_EQ(devicesBeneathRoot(), (Members{"/quorvanem/Dev/Added_1", "/quorvanem/Dev/Added_2",
                                             "/quorvanem/Dev/Added_3"}));
    EXPECT_EQ(configuredMembers(bench.instance), (Members{"SN/quorvanem", "SN/", "SN"}));
    // One save per added member, each under the name of the current group.
    EXPECT_EQ(bench.root->saved, (Members{"g1", "g1", "g1"}));
    EXPECT_EQ(bench.root->groups["g1"], (Members{"SN/quorvanem", "SN/", "SN"}));
}

TEST_F(Groups, MembersGetTheClientTypeAndTimeoutsOfTheContext)
{
    // Set before connecting, because the configuration handed to the add takes its timeout from
    // the context.
    context.inactivity_timeout_ms = 3000;
    Connection_Exception code{};
    ASSERT_TRUE(connect_to_subdevice(&context, "/quorvanem", "a", Client_Type::VIEW_ONLY, &code));
    const auto config = bench.root->lastAddConfig;
    ASSERT_TRUE(config.assigned());
    const char* layer = "Device.OpenDAQNativeConfiguration.TransportLayerConfig";
    EXPECT_EQ(config.getPropertyValue(std::string(layer) + ".ClientType")
                  .asPtr<daq::IInteger>()
                  .getValue(),
              2);
    EXPECT_EQ(config.getPropertyValue(std::string(layer) + ".InactivityTimeout")
                  .asPtr<daq::IInteger>()
                  .getValue(),
              3000);
}

TEST_F(Groups, ADefaultConfigurationWithoutItsSectionsStillConnects)
{
    // Without the nested sections there is nowhere to put the client type or timeouts, and that
    // must not stop the connection.
    bench.root->bareDefaultConfig = true;
    Connection_Exception code{};
    EXPECT_TRUE(connect_to_subdevice(&context, "/quorvanem", "a", Client_Type::CONTROL, &code));
    EXPECT_EQ(devicesBeneathRoot(), Members{"/quorvanem/Dev/Added_1"});
}

TEST_F(Groups, AKnownMemberIsNotListedTwiceButStillSaved)
{
    bench.root->current = "g1";
    // Both adds report this serial although their addresses differ, so the member is recognised by
    // serial number. The list keeps one entry, yet two saves are made.
    bench.root->nextSerial = "SN1";
    Connection_Exception code{};
    ASSERT_TRUE(connect_to_subdevice(&context, "/quorvanem", "a", Client_Type::CONTROL, &code));
    ASSERT_TRUE(connect_to_subdevice(&context, "/quorvanem", "b", Client_Type::CONTROL, &code));
    EXPECT_EQ(configuredMembers(bench.instance), Members{"SN1"});
    EXPECT_EQ(bench.root->saved.size(), 2u);
}

TEST_F(Groups, AModifiedGroupIsSavedUnderItsOwnName)
{
    bench.root->current = "g1";
    // The modified state must not leak into the name that the save uses.
    bench.root->modified = true;
    Connection_Exception code{};
    ASSERT_TRUE(connect_to_subdevice(&context, "/quorvanem", "a", Client_Type::CONTROL, &code));
    EXPECT_EQ(bench.root->saved, Members{"g1"});
}

TEST_F(Groups, AFailingSaveReportsUndefinedWithTheDeviceAdded)
{
    bench.root->current = "g1";
    // The refusal comes after the device was added and its serial recorded, and neither is rolled
    // back. A false result therefore does not mean that nothing changed.
    bench.root->saveRefusal = "Configuration name contains invalid characters.";
    // Starts at a value other than the expected one, so the check proves that the call wrote the
    // code.
    Connection_Exception code = Connection_Exception::CONTROL_CLIENT_REJECTED;
    EXPECT_FALSE(connect_to_subdevice(&context, "/quorvanem", "a", Client_Type::CONTROL, &code));
    EXPECT_EQ(code, Connection_Exception::UNDEFINED);
    EXPECT_EQ(devicesBeneathRoot(), Members{"/quorvanem/Dev/Added_1"});
    // SUB-1 is the serial an added device reports when the test has not chosen one.
    EXPECT_EQ(configuredMembers(bench.instance), Members{"SUB-1"});
}

TEST_F(Groups, RefusedMembersReportWhy)
{
    // Pairs the error raised by the add with the code the caller should receive.
    struct Case
    {
        daq::ErrCode error;
        Connection_Exception code;
    };
    for (const Case& c :
         {Case{OPENDAQ_ERR_CONTROL_CLIENT_REJECTED, Connection_Exception::CONTROL_CLIENT_REJECTED},
          Case{OPENDAQ_ERR_CONNECTION_LIMIT_REACHED,
               Connection_Exception::CONNECTION_LIMIT_REACHED},
          Case{OPENDAQ_ERR_NOTFOUND, Connection_Exception::UNDEFINED}}) {
        // The two connection refusals keep their own codes, while the not-found error falls back
        // to UNDEFINED.
        bench.root->addError = c.error;
        Connection_Exception code = Connection_Exception::UNDEFINED;
        // The starting value must differ from the expected one, or the UNDEFINED case would pass
        // even if the call never wrote to it.
        if (c.code == Connection_Exception::UNDEFINED)
            code = Connection_Exception::CONTROL_CLIENT_REJECTED;
        EXPECT_FALSE(
            connect_to_subdevice(&context, "/quorvanem", "a", Client_Type::CONTROL, &code));
        EXPECT_EQ(code, c.code);
    }
    EXPECT_TRUE(devicesBeneathRoot().empty());
    // These refusals are reported through the code alone; nothing is pushed on the error stack.
    EXPECT_TRUE(errors().empty());
}

TEST_F(Groups, AParentThatIsNotTheRootOnlyGainsTheDevice)
{
    Connection_Exception code = Connection_Exception::CONTROL_CLIENT_REJECTED;
    // Longer than "/quorvanem": looked up, and it names nothing.
    EXPECT_FALSE(
        connect_to_subdevice(&context, "/quorvanem/Dev/X", "a", Client_Type::CONTROL, &code));
    EXPECT_EQ(code, Connection_Exception::UNDEFINED);
    // A device that takes no sub-devices refuses.
    bench.root->attach("Dev1", "S1");
    EXPECT_FALSE(
        connect_to_subdevice(&context, "/quorvanem/Dev/Dev1", "a", Client_Type::CONTROL, &code));
    // Neither failed attempt may alter the group: no serial is recorded and no save is made.
    EXPECT_TRUE(configuredMembers(bench.instance).empty());
    EXPECT_TRUE(bench.root->saved.empty());
}

TEST_F(Groups, RemovingAMemberUpdatesTheListAndSaves)
{
    bench.root->current = "g1";
    bench.root->attach("Dev1", "S1");
    bench.root->attach("Dev2", "S2");
    // Attaching a device does not make it a member, so the list is written by hand. Removing Dev1
    // then has to find its serial S1 here and leave S2.
    bench.instance.setPropertyValue(
        "GroupDeviceSerialNumberList",
        daq::List<daq::IString>({daq::String("S1"), daq::String("S2")}));
    ASSERT_TRUE(disconnect_subdevice(&context, "/quorvanem", "/quorvanem/Dev/Dev1"));
    EXPECT_EQ(devicesBeneathRoot(), Members{"/quorvanem/Dev/Dev2"});
    EXPECT_EQ(configuredMembers(bench.instance), Members{"S2"});
    EXPECT_EQ(bench.root->saved, Members{"g1"});

    // An unknown device is refused and the remaining one stays in place.
    EXPECT_FALSE(disconnect_subdevice(&context, "/quorvanem", "/quorvanem/Dev/Nope"));
    EXPECT_EQ(devicesBeneathRoot(), Members{"/quorvanem/Dev/Dev2"});
}

TEST_F(Groups, RemovingADeviceThatIsNoMemberSucceedsWithoutTouchingTheGroup)
{
    // A group is current but its member list is never filled, so S1 is no member. The device still
    // goes, and no save follows.
    bench.root->current = "g1";
    bench.root->attach("Dev1", "S1");
    ASSERT_TRUE(disconnect_subdevice(&context, "", "/quorvanem/Dev/Dev1"));
    EXPECT_TRUE(devicesBeneathRoot().empty());
    EXPECT_TRUE(bench.root->saved.empty());
}

// ---- Multidevice groups -----------------------------------------------------------------------

TEST_F(Groups, CreatingAGroupStoresItsMembersAndReleasesWhatWasConnected)
{
    bench.root->attach("Dev1", "S1");
    ASSERT_TRUE(
        connect_to_device(&context, "x", ignoreEvent, Client_Type::CONTROL, nullptr, false));
    // Connecting one device lists two entries: the new one and Dev1, which was already beneath the
    // root.
    ASSERT_EQ(context.connected_devices.count, 2u);
    catalogueSomething();
    std::string error;
    // S2 is not attached anywhere; a group stores serial numbers and does not need the devices to
    // be present.
    EXPECT_EQ(create("g1", {"S1", "S2"}, &error), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(bench.root->groups["g1"], (Members{"S1", "S2"}));
    // Creating a group ends with everything disconnected, so the devices, the connection entries
    // and the signal catalogue must all be gone together.
    EXPECT_TRUE(devicesBeneathRoot().empty());
    EXPECT_EQ(context.connected_devices.count, 0u);
    EXPECT_EQ(context.signals.count, 0u);
    EXPECT_EQ(context.signals.items, nullptr);

    // A group without members is valid and is stored as an empty list.
    EXPECT_EQ(create("empty", {}), 0);
    EXPECT_EQ(bench.root->groups["empty"], Members{});
}

TEST_F(Groups, AFailingSaveLeavesNoDevicesAndReportsTheMessage)
{
    bench.root->attach("Dev1", "S1");
    bench.root->saveRefusal = "Configuration name contains invalid characters.";
    std::string error;
    EXPECT_EQ(create("bad name", {"S1"}, &error), -1);
    EXPECT_EQ(error, "Configuration name contains invalid characters.");
    // The devices are released even though the save was refused, so a caller cannot count on the
    // earlier connections after a -1.
    EXPECT_TRUE(devicesBeneathRoot().empty());
    EXPECT_EQ(create("bad name", {"S1"}, &error, true), -1);
    EXPECT_EQ(error, "Configuration name contains invalid characters.");
    // Passing null for the error text is allowed; the result still tells of the failure.
    EXPECT_EQ(create_multidevice(&context, "g", ArrayOfStrings{}, Client_Type::CONTROL, nullptr),
              -1);
}

TEST_F(Groups, UpdatingRewritesAndDeletingRemovesTheGroup)
{
    bench.root->groups["g1"] = {"OLD"};
    EXPECT_EQ(create("g1", {"NEW"}, nullptr, true), 0);
    EXPECT_EQ(bench.root->groups["g1"], Members{"NEW"});
    // Updating a name that does not exist yet creates the group.
    EXPECT_EQ(create("fresh", {"A"}, nullptr, true), 0);
    EXPECT_EQ(bench.root->groups.count("fresh"), 1u);

    F_String error{};
    EXPECT_TRUE(delete_multidevice(&context, "g1", &error));
    EXPECT_EQ(bench.root->groups.count("g1"), 0u);
    // A second delete finds nothing and returns false, and it too accepts a null error.
    EXPECT_FALSE(delete_multidevice(&context, "g1", nullptr));
    F_String_free(&error);
}

TEST_F(Groups, ConnectingAGroupLoadsItsMembersBeneathTheRoot)
{
    // S1 belongs to the group but is not reachable on the network, so loading brings in two
    // devices while three stay configured.
    bench.root->groups["g1"] = {"S1", "S2", "S3"};
    bench.root->network = {"S2", "S3"};
    Connection_Exception code = Connection_Exception::CONTROL_CLIENT_REJECTED;
    ASSERT_TRUE(connectGroup("g1", &code));
    EXPECT_EQ(bench.instance.getPropertyValue("ClientType").asPtr<daq::IInteger>().getValue(), 1);
    EXPECT_EQ(devicesBeneathRoot(),
              (Members{"/quorvanem/Dev/Member_S2", "/quorvanem/Dev/Member_S3"}));
    // The whole group takes a single entry that stands for the root, not one entry per member.
    ASSERT_EQ(context.connected_devices.count, 1u);
    const ConnectionInfo& entry = context.connected_devices.items[0];
    // There is no device behind a group entry, so code that walks the connected devices must
    // expect null here.
    EXPECT_EQ(entry.device, nullptr);
    EXPECT_EQ(text(entry.id), "/quorvanem");
    EXPECT_EQ(text(entry.device_address), "quorvanem://device");
    // The group name fills the name, connection string and serial number alike; the id is the
    // root's.
    EXPECT_EQ(text(entry.device_name), "g1");
    EXPECT_EQ(text(entry.device_connection_string), "g1");
    EXPECT_EQ(text(entry.device_serial_number), "g1");
    EXPECT_EQ(text(entry.device_model), "QuorvaneM");
    EXPECT_EQ(text(entry.device_location), "QuorvaneM");
    EXPECT_TRUE(entry.connected && entry.can_manipulate_subdevices && entry.is_grouped_device);

    Multi_Device_Info info{};
    ASSERT_TRUE(get_group_device_info(&context, &info));
    // Connected and configured serials are separate lists whose positions need not match: S3 is at
    // index 1 among the connected ones, where the configured list holds S2.
    ASSERT_EQ(info.connected_serial_numbers.count, 2u);
    EXPECT_EQ(text(info.connected_serial_numbers.items[1]), "S3");
    EXPECT_EQ(text(info.connected_global_ids.items[0]), "/quorvanem/Dev/Member_S2");
    ASSERT_EQ(info.configured_serial_numbers.count, 3u);
    EXPECT_EQ(info.configured_serial_numbers.capacity, 3u);
    EXPECT_EQ(text(info.configured_serial_numbers.items[0]), "S1");
    free_multi_device_info(&info);
    // Freeing also resets the pointers and counts, so the struct can be filled or freed again.
    EXPECT_EQ(info.configured_serial_numbers.items, nullptr);
    EXPECT_EQ(info.connected_global_ids.count, 0u);
}

TEST_F(Groups, AFailingLoadLeavesNothingConnected)
{
    // Connected beforehand to show that a failed load does not bring earlier devices back.
    bench.root->attach("Dev1", "S1");
    bench.root->loadRefusal = "No configuration found.";
    Connection_Exception code = Connection_Exception::CONTROL_CLIENT_REJECTED;
    EXPECT_FALSE(connectGroup("g1", &code));
    EXPECT_EQ(code, Connection_Exception::UNDEFINED);
    EXPECT_TRUE(devicesBeneathRoot().empty());
    EXPECT_EQ(context.connected_devices.count, 0u);
}

TEST_F(Groups, DisconnectingAGroupNeedsItToBeTheCurrentOne)
{
    bench.root->groups["g1"] = {"S1"};
    bench.root->network = {"S1"};
    Connection_Exception code{};
    ASSERT_TRUE(connectGroup("g1", &code));
    catalogueSomething();
    // Cleared first, so the check at the end shows that a refused disconnect does not request a
    // reader reset.
    context.readers_reset_pending = false;
    // The last argument says that the name is a group's. Since g1 is loaded, g2 is refused before
    // anything is released, and the mismatch is reported on the error stack.
    EXPECT_FALSE(disconnect_device(&context, "g2", true, false, true));
    EXPECT_EQ(errors(),
              std::vector<std::string>{
                  "Current configuration name not the same as desired configuration name!"});
    EXPECT_EQ(devicesBeneathRoot(), Members{"/quorvanem/Dev/Member_S1"});
    EXPECT_EQ(context.connected_devices.count, 1u);
    EXPECT_EQ(context.signals.count, 1u) << "the group stays connected, its live data too";
    EXPECT_FALSE(context.readers_reset_pending);
}

TEST_F(Groups, AModifiedGroupDisconnectsAndReleasesEverything)
{
    bench.root->groups["g1"] = {"S1", "S2"};
    bench.root->network = {"S1", "S2"};
    Connection_Exception code{};
    ASSERT_TRUE(connectGroup("g1", &code));
    // Set after loading, so the disconnect must still recognise the group as g1 despite its
    // unsaved changes.
    bench.root->modified = true;
    catalogueSomething();
    ASSERT_TRUE(disconnect_device(&context, "g1", true, false, true));
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(devicesBeneathRoot().empty());
    EXPECT_EQ(context.connected_devices.count, 0u);
    EXPECT_EQ(context.connected_devices.items, nullptr);
    EXPECT_EQ(context.signals.count, 0u);
    EXPECT_TRUE(configuredMembers(bench.instance).empty()) << "New resets the group";
}

TEST_F(Groups, DisconnectingASingleDeviceRemovesItsEntry)
{
    bench.root->attach("Dev1", "S1");
    bench.root->attach("Dev2", "S2");
    ASSERT_TRUE(
        connect_to_device(&context, "x", ignoreEvent, Client_Type::CONTROL, nullptr, false));
    // Two attached devices plus the newly added one.
    ASSERT_EQ(context.connected_devices.count, 3u);
    // With the last argument false the text is a device's global id. An unknown one fails and
    // leaves the entries untouched.
    EXPECT_FALSE(disconnect_device(&context, "/quorvanem/Dev/Nope", true, false, false));
    EXPECT_EQ(context.connected_devices.count, 3u);

    catalogueSomething();
    ASSERT_TRUE(disconnect_device(&context, "/quorvanem/Dev/Dev1", true, false, false));
    EXPECT_EQ(devicesBeneathRoot(), (Members{"/quorvanem/Dev/Dev2", "/quorvanem/Dev/Added_1"}));
    ASSERT_EQ(context.connected_devices.count, 2u);
    // The later entries move up and keep their order, so Dev2 is now at index 0.
    EXPECT_EQ(text(context.connected_devices.items[0].id), "/quorvanem/Dev/Dev2");
    // The catalogued signal has an id beneath Dev1, so it may not outlive that device.
    EXPECT_EQ(context.signals.count, 0u);

    // An entry whose device already left the root still goes.
    bench.instance.removeDevice(
        daq::ComponentPtr(bench.instance.findComponent("/quorvanem/Dev/Dev2"))
            .asPtr<daq::IDevice>());
    ASSERT_TRUE(disconnect_device(&context, "/quorvanem/Dev/Dev2", true, false, false));
    // Only the entry for Added_1 is left.
    EXPECT_EQ(context.connected_devices.count, 1u);
}

TEST_F(Groups, GroupInfoOfAnEmptyRoot)
{
    // Zeroed first, so the null and zero checks below describe a root with neither devices nor
    // configured members.
    Multi_Device_Info info{};
    ASSERT_TRUE(get_group_device_info(&context, &info));
    EXPECT_EQ(info.connected_serial_numbers.count, 0u);
    EXPECT_EQ(info.configured_serial_numbers.count, 0u);
    EXPECT_EQ(info.connected_global_ids.items, nullptr);
    free_multi_device_info(&info);
    // A null context is refused, and the struct can still be freed afterwards although it was
    // already freed once. Freeing null is harmless too.
    EXPECT_FALSE(get_group_device_info(nullptr, &info));
    free_multi_device_info(&info);
    free_multi_device_info(nullptr);
}

} // namespace
