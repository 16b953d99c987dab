#pragma once

// A device tree for the tree, write, call, function-block and port functions, reached through
// the C API as the app reaches the instance's:
//
//   /quorvanem                 root: offers "Scaler" blocks, custom component "Sync",
//                              manufacturer "Quorvane"
//     Dev/Dev1                 device: callables, offers "Scaler" blocks, manufacturer "Maker"
//       IO/AI/AI0              channel tagged "AI": every property kind; signals "AI" (visible),
//                              "Hidden" (hidden), "Time" (domain of "AI"); input port "in"
//       IO/Empty               an empty folder
//       FB/Scaler_1            block: ports "in0" and "in1" that refuse "Time", output "Out",
//                              offers "Nested" blocks
//     Dev/Dev2                 a plain device with channel "CH" and its signal "V"
//
// The context's instance word holds the root; its one connected device is Dev1.
#include "mossbrine/records.h"

#include <coretypes/type_ptrs.h>
#include <opendaq/device_impl.h>
#include <opendaq/instance.h>
#include <string>

namespace mossbrine::testing {

// Global ids of the parts the tests address.
inline constexpr const char* deviceId = "/quorvanem/Dev/Dev1";
inline constexpr const char* channelId = "/quorvanem/Dev/Dev1/IO/AI/AI0";
inline constexpr const char* blockId = "/quorvanem/Dev/Dev1/FB/Scaler_1";

struct TreeBench
{
    daq::TypeManagerPtr typeManager;
    daq::ContextPtr context;
    daq::InstancePtr root;
    daq::DevicePtr device;
    daq::DevicePtr otherDevice;
    daq::ChannelPtr channel;
    daq::SignalPtr aiSignal;
    daq::SignalPtr hiddenSignal;
    daq::SignalPtr timeSignal;
    daq::SignalPtr otherSignal;
    daq::FunctionBlockPtr block;
    AppContext app{};
    int resets = 0;
    daq::BaseObjectPtr stored;

    TreeBench();
    ~TreeBench();
    TreeBench(const TreeBench&) = delete;
    TreeBench& operator=(const TreeBench&) = delete;

    // Adds a catalogue entry (id, signal) to the context, as the signal catalogue does.
    void catalogue(const std::string& id, const daq::SignalPtr& signal);
    // Drops the connected device, as before any connection.
    void disconnect();
};

} // namespace mossbrine::testing
