/*
 * Builds the channel trees and fetch results that grid tests use as input. Two small helpers make
 * a property and a node, and the channel builders nest them, deriving each global id from its
 * parent's, as in "/quorvanem/Dev/IO/AI0/Frontend/Amplifier". Nodes are held by value, so a node
 * put into a parent is a copy and later changes to the local one do not reach the tree. Fetch
 * results are packed in wire form first and then materialized.
 */
#pragma once

// Small channel trees as the bench's plug-in reports them.

#include <quorvanem/bridge/fetch_data.h>
#include <quorvanem/bridge/tree_node.h>
#include <utility>
#include <vector>

namespace component_grid::testing {

inline bridge::NodeProperty property(QString name, QString value, QString type,
                                     bool readOnly = false, QString selection = {})
{
    return bridge::NodeProperty(std::move(name), std::move(value), std::move(type), readOnly,
                                std::move(selection), std::nullopt);
}

inline bridge::TreeNode node(QString globalId, QString name, QString interfaceType)
{
    bridge::TreeNode tree(std::move(globalId));
    tree.name = std::move(name);
    tree.interfaceType = std::move(interfaceType);
    return tree;
}

// Range keeps an int beside this list of texts, so its value is a number and not one of the
// entries.
inline const char* kRanges = R"({"__type":"List","values":["10 V","1 V","100 mV"]})";

// An analog channel with a folder holding the "Amplifier" component.
inline bridge::TreeNode aiChannel(const QString& device, const QString& id)
{
    auto channel = node(device + "/IO/" + id, id, "IChannel");
    channel.description = "Input " + id;
    channel.tags = "[AI,Input]";
    // The order is part of the contract: the bulk edit tests reach Color and Invert by index 1 and
    // 2.
    channel.properties = {property("ModuleName", "QV-" + id, "string"),
                          property("Color", "#3366CC", "string"),
                          property("Invert", "false", "bool")};
    auto folder = node(channel.globalId + "/Frontend", "Frontend", "IFolder");
    folder.properties = {property("Hidden", "1", "int")};
    auto amplifier = node(folder.globalId + "/Amplifier", "Amplifier", "IComponent");
    amplifier.properties = {property("Range", "1", "int", false, kRanges),
                            property("Measurement", "Voltage", "string")};
    // The amplifier must be complete before this copy, and the folder before the next one.
    folder.children = {amplifier};
    channel.children = {folder};
    auto signal = node(channel.globalId + "/Sig/" + id, id, "ISignal");
    channel.outputSignals = {signal};
    return channel;
}

inline bridge::TreeNode cntChannel(const QString& device)
{
    auto channel = node(device + "/IO/CNT0", "CNT0", "IChannel");
    channel.properties = {property("SampleRate", "100", "int")};
    channel.outputSignals = {node(channel.globalId + "/Sig/CNT0", "CNT0", "ISignal"),
                             node(channel.globalId + "/Sig/CNT0Time", "CNT0Time", "ISignal")};
    // This component sits directly under the channel, with no folder between, and gets its
    // property through the stored copy.
    channel.children = {node(channel.globalId + "/Child", "Child", "IComponent")};
    channel.children[0].properties = {property("Skipped", "1", "int")};
    return channel;
}

inline bridge::TreeNode outputChannel(const QString& device, const QString& id,
                                      std::vector<bridge::TreeNode> connected = {})
{
    auto channel = node(device + "/IO/" + id, id, "IChannel");
    channel.properties = {property("WireType", "0", "int")};
    auto port = node(channel.globalId + "/IP/Input", "Input", "IInputPort");
    // Connected nodes become children of the port; with the default argument the port has none.
    port.children = std::move(connected);
    channel.inputPorts = {port};
    return channel;
}

// One fetch result: numeric samples per fetch id and text samples per id.
inline bridge::FetchData
fetchResult(const std::vector<std::pair<QString, std::vector<double>>>& numbers,
            const std::vector<std::pair<QString, QStringList>>& texts = {}, bool hasError = false)
{
    bridge::FetchDataWire wire;
    std::vector<double> all;
    for (const auto& [id, values] : numbers) {
        bridge::WireSlice slice;
        // The offset is the number of samples already collected, so it must be taken before the
        // insert. With {1, 2} for one id and {3} for the next, the slices are offset 0, count 2
        // and offset 2, count 1, and the buffer length is 3.
        slice.offset = std::int64_t(all.size());
        slice.count = std::int64_t(values.size());
        all.insert(all.end(), values.begin(), values.end());
        wire.slices.emplace_back(id, slice);
    }
    // Without samples no buffer is set, though ids with empty lists still have slices of count 0.
    if (!all.empty()) {
        // The samples are copied to a shared block because the local vector ends with this
        // function. The array form of shared_ptr frees it with delete[].
        std::shared_ptr<double[]> block(new double[all.size()]);
        std::copy(all.begin(), all.end(), block.get());
        wire.buffer = std::make_shared<bridge::WireBuffer>(bridge::WireBuffer{block});
        wire.bufferLength = std::int64_t(all.size());
    }
    wire.strings = texts;
    wire.hasError = hasError;
    return bridge::FetchDataWireMaterialize::materialize(wire);
}

} // namespace component_grid::testing
