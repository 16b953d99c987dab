#include "growable_array.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "tree/interface_tests.h"
#include "tree/node_property.h"
#include "tree/parents.h"
#include "tree_bench.h"

#include <coretypes/json_serializer.h>
#include <gtest/gtest.h>
#include <opendaq/device_info.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::TreeBench;

using mossbrine::testing::channelId;

using mossbrine::testing::text;

// A node the test owns, released like the app releases it.
struct Node
{
    TreeNode node{};
    ~Node() { free_tree_node(&node); }
};

const TreeNode* childNamed(const TreeNode* list, size_t count, const std::string& localId)
{
    for (size_t i = 0; i < count; ++i)
        if (text(list[i].attributes.local_id) == localId)
            return &list[i];
    return nullptr;
}

std::vector<std::string> localIdsOf(const TreeNode* list, size_t count)
{
    std::vector<std::string> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(text(list[i].attributes.local_id));
    return ids;
}

const NodeProperty* propertyNamed(const NodeProperty* list, size_t count, const std::string& name)
{
    for (size_t i = 0; i < count; ++i)
        if (text(list[i].name) == name)
            return &list[i];
    return nullptr;
}

class Tree : public ::testing::Test
{
protected:
    TreeBench bench;
};

struct PropertyCase
{
    const char* name;
    const char* type;
    std::string value;
    std::string possibleValues;
    double min;
    double max;
    int32_t itemType;
    int32_t keyType;
    bool readOnly;
};

TEST_F(Tree, EveryPropertyKindBecomesItsRecord)
{
    const auto json = [](const daq::BaseObjectPtr& object) {
        return daq::toJsonString(object);
    };
    const auto property = [&](const char* name) {
        return bench.channel.getProperty(name);
    };
    const std::vector<PropertyCase> cases = {
        {"Enabled", "bool", "true", "", 0, 0, 0xFFFF, 0xFFFF, false},
        {"Count", "int", "5", "", 0, 10, 0xFFFF, 0xFFFF, false},
        // All 64 bits of the integer, not its low 32.
        {"Big", "int", "1099511627776", "", 0, 0, 0xFFFF, 0xFFFF, false},
        {"Range", "int", "2", json(property("Range").getSelectionValues()), 0, 0, 0xFFFF, 0xFFFF,
         false},
        {"Sparse", "int", "5", json(property("Sparse").getSelectionValues()), 0, 0, 0xFFFF, 0xFFFF,
         false},
        {"Gain", "float", "1.5", "", 0.5, 4.0, 0xFFFF, 0xFFFF, false},
        {"Label", "string", "\"abc\"", "", 0, 0, 0xFFFF, 0xFFFF, false},
        {"Names", "list", json(bench.channel.getPropertyValue("Names")), "", 0, 0, 3, 0xFFFF,
         false},
        {"Map", "dict", json(bench.channel.getPropertyValue("Map")), "", 0, 0, 3, 1, false},
        {"Resolution", "ratio", json(daq::Ratio(1, 1000)), "", 0, 0, 0xFFFF, 0xFFFF, false},
        {"Settings", "object", json(bench.channel.getPropertyValue("Settings")), "", 0, 0, 0xFFFF,
         0xFFFF, false},
        {"Mode", "enum", json(bench.channel.getPropertyValue("Mode")),
         json(bench.channel.getPropertyValue("Mode")
                  .asPtr<daq::IEnumeration>()
                  .getEnumerationType()),
         0, 0, 0xFFFF, 0xFFFF, false},
        {"Scale", "func", json(property("Scale").getCallableInfo()), "", 0, 0, 0xFFFF, 0xFFFF,
         false},
        {"Zero", "proc", json(property("Zero").getCallableInfo()), "", 0, 0, 0xFFFF, 0xFFFF, false},
        {"Alias", "undefined", "", "", 0, 0, 0xFFFF, 0xFFFF, true},
        {"Serial", "string", "\"S1\"", "", 0, 0, 0xFFFF, 0xFFFF, true},
    };

    Node tree;
    ASSERT_TRUE(get_component(&bench.app, channelId, &tree.node));
    ASSERT_EQ(tree.node.node_properties_count, cases.size())
        << "hidden properties and one that cannot be shown stay out";
    for (size_t i = 0; i < cases.size(); ++i) {
        const PropertyCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const NodeProperty& record = tree.node.node_properties[i];
        EXPECT_EQ(text(record.name), c.name) << "the owner's order";
        EXPECT_EQ(text(record.type), c.type);
        EXPECT_EQ(text(record.value), c.value);
        EXPECT_EQ(text(record.possible_values), c.possibleValues);
        EXPECT_EQ(record.min_value, c.min);
        EXPECT_EQ(record.max_value, c.max);
        EXPECT_EQ(record.item_type, c.itemType);
        EXPECT_EQ(record.key_type, c.keyType);
        EXPECT_EQ(record.read_only, c.readOnly);
        EXPECT_EQ(text(record.property_json), json(property(c.name)));
    }

    const NodeProperty* count =
        propertyNamed(tree.node.node_properties, tree.node.node_properties_count, "Count");
    EXPECT_EQ(text(count->unit), json(property("Count").getUnit()));
    const NodeProperty* gain =
        propertyNamed(tree.node.node_properties, tree.node.node_properties_count, "Gain");
    EXPECT_EQ(text(gain->suggested_values), json(property("Gain").getSuggestedValues()));
    EXPECT_EQ(text(gain->unit), "");

    const NodeProperty* settings =
        propertyNamed(tree.node.node_properties, tree.node.node_properties_count, "Settings");
    ASSERT_EQ(settings->children_count, 2u) << "visible nested properties that can be shown";
    EXPECT_EQ(text(settings->children[0].name), "Inner");
    EXPECT_EQ(text(settings->children[0].value), "3");
    EXPECT_EQ(text(settings->children[1].value), "\"n\"");
}

TEST_F(Tree, DeviceInfoPropertiesReadThroughTheInfo)
{
    const auto info = daq::DeviceInfo("bench://x", "Bench");
    info.setSerialNumber("SN-7");
    NodeProperty* records = nullptr;
    const size_t count = mossbrine::appendVisibleProperties(records, info);
    const NodeProperty* serial = propertyNamed(records, count, "serialNumber");
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(text(serial->value), "\"SN-7\"");
    for (size_t i = 0; i < count; ++i)
        free_node_property(&records[i]);
    mossbrine::arrayFree(records);
}

TEST_F(Tree, DeviceTreeDropsEmptyContainersAndNamesParentKinds)
{
    Node tree;
    ASSERT_TRUE(get_component(&bench.app, "/quorvanem/Dev/Dev1", &tree.node));
    EXPECT_EQ(text(tree.node.type), "IDevice");
    EXPECT_EQ(text(tree.node.parent_type), "IFolder");
    // "Dev" and "Srv" are empty; "Sig" holds nothing either.
    EXPECT_EQ(localIdsOf(tree.node.children, tree.node.children_count),
              (std::vector<std::string>{"IO", "FB", "Synchronization"}));
    for (size_t i = 0; i < tree.node.children_count; ++i)
        EXPECT_EQ(text(tree.node.children[i].parent_type), "IDevice");

    const TreeNode* io = childNamed(tree.node.children, tree.node.children_count, "IO");
    EXPECT_EQ(text(io->type), "IFolder");
    EXPECT_EQ(localIdsOf(io->children, io->children_count), std::vector<std::string>{"AI"});
    const TreeNode* ai = &io->children[0];
    EXPECT_EQ(text(ai->parent_type), "IFolder");
    const TreeNode* channel = &ai->children[0];
    EXPECT_EQ(text(channel->type), "IChannel");
    EXPECT_EQ(text(channel->attributes.tags), "[AI,Main]");
    EXPECT_EQ(text(channel->attributes.global_id), channelId);
    EXPECT_EQ(localIdsOf(channel->signals, channel->signals_count),
              (std::vector<std::string>{"AI", "Time"}));
    EXPECT_EQ(text(channel->signals[0].parent_type), "IChannel");
    EXPECT_EQ(localIdsOf(channel->input_ports, channel->input_ports_count),
              std::vector<std::string>{"in"});
    EXPECT_GT(channel->node_properties_count, 0u);
    EXPECT_FALSE(text(channel->attributes.status_messages).empty());

    const TreeNode* fb = childNamed(tree.node.children, tree.node.children_count, "FB");
    ASSERT_EQ(fb->children_count, 1u);
    const TreeNode& block = fb->children[0];
    EXPECT_EQ(text(block.type), "IFunctionBlock");
    EXPECT_EQ(block.input_ports_count, 2u);
    EXPECT_EQ(block.signals_count, 1u);
    EXPECT_EQ(block.node_properties_count, 1u);
    EXPECT_EQ(block.extra_nodes_count, 0u);
    EXPECT_EQ(block.extra_nodes, nullptr);

    const TreeNode* sync =
        childNamed(tree.node.children, tree.node.children_count, "Synchronization");
    EXPECT_EQ(text(sync->type), "ISyncComponent");
    EXPECT_EQ(text(sync->public_attribute), "true");
}

TEST_F(Tree, StatusOnlyTreeCarriesKindsAttributesAndStatuses)
{
    Node tree;
    ASSERT_TRUE(get_status_subtree(&bench.app, channelId, &tree.node));
    EXPECT_EQ(text(tree.node.type), "IChannel");
    EXPECT_EQ(text(tree.node.attributes.name), "AI0");
    EXPECT_EQ(tree.node.node_properties_count, 0u);
    EXPECT_EQ(tree.node.signals_count, 0u);
    EXPECT_EQ(tree.node.input_ports_count, 0u);
    EXPECT_EQ(tree.node.node_properties, nullptr) << "an empty list is a null pointer";
    EXPECT_EQ(tree.node.signals, nullptr);
    EXPECT_EQ(tree.node.input_ports, nullptr);
    EXPECT_EQ(localIdsOf(tree.node.children, tree.node.children_count),
              (std::vector<std::string>{"Sig", "IP"}));
    EXPECT_EQ(text(tree.node.attributes.status_messages), "");
    EXPECT_EQ(text(tree.node.attributes.statuses),
              daq::toJsonString(bench.channel.getStatusContainer().getStatuses()));
}

TEST_F(Tree, SignalNodesCarryDomainDescriptorsAndFlags)
{
    bench.aiSignal.setRelatedSignals(
        daq::List<daq::IBaseObject>({daq::BaseObjectPtr(bench.timeSignal.getObject()),
                                     daq::BaseObjectPtr(bench.hiddenSignal.getObject())}));
    Node tree;
    ASSERT_TRUE(get_component(&bench.app, "/quorvanem/Dev/Dev1/IO/AI/AI0/Sig/AI", &tree.node));
    EXPECT_EQ(text(tree.node.type), "ISignal");
    EXPECT_EQ(text(tree.node.parent_type), "IFolder");
    EXPECT_EQ(text(tree.node.domain_signal_id), bench.timeSignal.getGlobalId().toStdString());
    EXPECT_EQ(text(tree.node.public_attribute), "true");
    EXPECT_EQ(text(tree.node.related_signal_ids),
              "[" + bench.timeSignal.getGlobalId().toStdString() + "," +
                  bench.hiddenSignal.getGlobalId().toStdString() + "]");
    EXPECT_EQ(text(tree.node.signal_descriptor), daq::toJsonString(bench.aiSignal.getDescriptor()));
    EXPECT_EQ(text(tree.node.domain_signal_descriptor),
              daq::toJsonString(bench.timeSignal.getDescriptor()));

    Node time;
    ASSERT_TRUE(get_component(&bench.app, "/quorvanem/Dev/Dev1/IO/AI/AI0/Sig/Time", &time.node));
    EXPECT_EQ(text(time.node.related_signal_ids), "[]");
    EXPECT_EQ(text(time.node.domain_signal_id), "");
    EXPECT_EQ(text(time.node.domain_signal_descriptor), "");
}

TEST_F(Tree, InputPortShowsItsConnectedSignal)
{
    const auto port = bench.channel.getInputPorts().getItemAt(0);
    Node free;
    ASSERT_TRUE(get_component(&bench.app, port.getGlobalId().toStdString().c_str(), &free.node));
    EXPECT_EQ(text(free.node.type), "IInputPort");
    EXPECT_EQ(free.node.children_count, 0u);

    port.connect(bench.aiSignal);
    Node wired;
    ASSERT_TRUE(get_component(&bench.app, port.getGlobalId().toStdString().c_str(), &wired.node));
    ASSERT_EQ(wired.node.children_count, 1u);
    EXPECT_EQ(text(wired.node.children[0].type), "ISignal");
    EXPECT_EQ(text(wired.node.children[0].parent_type), "IInputPort");
    port.disconnect();
}

TEST_F(Tree, ComponentNamedSyncIsASyncNode)
{
    Node tree;
    ASSERT_TRUE(get_component(&bench.app, "/quorvanem/Sync", &tree.node));
    EXPECT_EQ(text(tree.node.type), "ISyncSync");
    EXPECT_EQ(text(tree.node.streamed_attribute), "true");
}

TEST_F(Tree, RootIdsSearchTheRootAndStartAtTheConnectedDevice)
{
    for (const char* id : {"/quorvanem", "/", "", "/quor"}) {
        SCOPED_TRACE(id);
        Node tree;
        ASSERT_TRUE(get_status_subtree(&bench.app, id, &tree.node));
        EXPECT_EQ(text(tree.node.attributes.global_id), "/quorvanem/Dev/Dev1");
    }
    Node other;
    ASSERT_TRUE(get_status_subtree(&bench.app, "/quorvanem/Dev/Dev2", &other.node));
    EXPECT_EQ(text(other.node.attributes.global_id), "/quorvanem/Dev/Dev2");
}

TEST_F(Tree, EmptyContainerAndMissingConnectionGiveNoTree)
{
    Node empty;
    EXPECT_FALSE(get_component(&bench.app, "/quorvanem/Dev/Dev1/IO/Empty", &empty.node));
    EXPECT_EQ(empty.node.attributes.global_id.length, 0u) << "released";
    // An id that names nothing gives no tree, rather than the connected device's.
    EXPECT_FALSE(get_status_subtree(&bench.app, "/quorvanem/Nothing", &empty.node));
    EXPECT_FALSE(get_component(&bench.app, "Dev/Nothing", &empty.node));

    bench.disconnect();
    Node none;
    EXPECT_FALSE(get_component(&bench.app, channelId, &none.node));
    EXPECT_FALSE(get_status_subtree(&bench.app, channelId, &none.node));
    EXPECT_FALSE(get_status_subtree(nullptr, channelId, &none.node));
}

TEST_F(Tree, ReleasingTheTagChannelArrayReleasesItsNodes)
{
    TreeNode* nodes = nullptr;
    mossbrine::arrayReserve(nodes, 2);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(get_component(&bench.app, channelId, &mossbrine::arrayAppendZeroed(nodes)));
    free_instance_tag_channels(nodes, 2);
    free_instance_tag_channels(nullptr, 0);
}

std::vector<std::string> idsOf(const DeviceStructureItemList& list)
{
    std::vector<std::string> ids;
    for (size_t i = 0; i < list.count; ++i)
        ids.push_back(text(list.items[i].id));
    return ids;
}

TEST_F(Tree, DeviceStructureOfTheConnectedDevice)
{
    DeviceStructure structure{};
    ASSERT_TRUE(get_device_channels_and_function_blocks(&bench.app, "", &structure));
    EXPECT_EQ(idsOf(structure.function_blocks),
              std::vector<std::string>{"/quorvanem/Dev/Dev1/FB/Scaler_1"});
    EXPECT_EQ(idsOf(structure.channels), std::vector<std::string>{channelId});
    EXPECT_TRUE(idsOf(structure.devices).empty());
    EXPECT_EQ(structure.devices.items, nullptr);
    EXPECT_EQ(idsOf(structure.device), std::vector<std::string>{"/quorvanem/Dev/Dev1"});
    EXPECT_EQ(idsOf(structure.sync_components),
              std::vector<std::string>{"/quorvanem/Dev/Dev1/Synchronization"});
    EXPECT_TRUE(structure.can_add_function_blocks);
    EXPECT_FALSE(structure.can_add_devices);
    free_device_structure(structure);
}

TEST_F(Tree, DeviceStructureOfTheRootListsItsSyncComponentsAndNoBlocks)
{
    bench.root.addFunctionBlock("Scaler");
    DeviceStructure structure{};
    ASSERT_TRUE(get_device_channels_and_function_blocks(&bench.app, "/quorvanem", &structure));
    EXPECT_TRUE(idsOf(structure.function_blocks).empty());
    EXPECT_EQ(idsOf(structure.devices),
              (std::vector<std::string>{"/quorvanem/Dev/Dev1", "/quorvanem/Dev/Dev2"}));
    EXPECT_EQ(idsOf(structure.sync_components), std::vector<std::string>{"/quorvanem/Sync"});
    free_device_structure(structure);

    bench.disconnect();
    EXPECT_FALSE(get_device_channels_and_function_blocks(&bench.app, "", &structure));
    ASSERT_TRUE(get_device_channels_and_function_blocks(&bench.app, "/quorvanem", &structure));
    free_device_structure(structure);
    EXPECT_FALSE(
        get_device_channels_and_function_blocks(&bench.app, "/quorvanem/Nothing", &structure));
}

TEST_F(Tree, ParentDeviceAndChannelLookup)
{
    daq::DevicePtr device;
    daq::ChannelPtr channel;
    ASSERT_TRUE(mossbrine::getParentDevice(bench.aiSignal, device));
    EXPECT_EQ(device.getGlobalId(), "/quorvanem/Dev/Dev1");
    ASSERT_TRUE(mossbrine::getParentChannel(bench.aiSignal, channel));
    EXPECT_EQ(channel.getGlobalId(), channelId);
    ASSERT_TRUE(mossbrine::getParentDevice(bench.root, device));
    EXPECT_EQ(device.getGlobalId(), "/quorvanem");

    daq::ChannelPtr untouched;
    EXPECT_FALSE(mossbrine::getParentChannel(bench.block, untouched));
    EXPECT_FALSE(untouched.assigned());
    EXPECT_THROW(mossbrine::getParentDevice(daq::ComponentPtr(), device),
                 daq::InvalidParameterException);
}

TEST_F(Tree, InterfaceTests)
{
    using namespace mossbrine;
    const daq::ComponentPtr none;
    EXPECT_FALSE(can_cast_to_IDevice(none) || can_cast_to_IFolder(none) ||
                 can_cast_to_IChannel(none) || can_cast_to_ISignal(none) ||
                 can_cast_to_IComponent(daq::BaseObjectPtr()));
    EXPECT_TRUE(can_cast_to_IDevice(bench.device) && can_cast_to_IFolder(bench.device));
    EXPECT_TRUE(can_cast_to_IChannel(bench.channel) && can_cast_to_IFunctionBlock(bench.channel));
    EXPECT_FALSE(can_cast_to_IChannel(bench.block));
    EXPECT_TRUE(can_cast_to_ISignal(bench.aiSignal));
    EXPECT_FALSE(can_cast_to_IInputPort(bench.aiSignal));
    EXPECT_TRUE(can_cast_to_IInputPort(bench.channel.getInputPorts().getItemAt(0)));
    EXPECT_TRUE(can_cast_to_IBoolean(daq::Boolean(true)));
    EXPECT_FALSE(can_cast_to_IBoolean(daq::Integer(1)));
    EXPECT_TRUE(can_cast_to_ISyncComponent(
        daq::BaseObjectPtr(bench.device.getItem("Synchronization").getObject())));
}

} // namespace
