#pragma once

// The commands that the UI side sends to the worker, by their wire index.

#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

enum class IsolateCommand : std::uint8_t
{
    nativeLibPath = 0,
    discovery = 1,
    disconnect = 2,
    connect = 3,
    shutdown = 4,
    getSignals = 5,
    fetchData = 6,
    getAvailableFunctionBlockTypes = 7,
    getDeviceChannelsAndFunctionBlocks = 8,
    getComponent = 9,
    searchComponents = 10,
    getStatusSubtree = 11,
    addFunctionBlock = 12,
    removeFunctionBlock = 13,
    assignInputPort = 14,
    removeInputPort = 15,
    setAttribute = 16,
    setProperty = 17,
    runFunction = 18,
    runProcedure = 19,
    // 20, 21, 23 and 34 have no handler on the worker; only the polling set
    // names getLatestSignalValue.
    getLatestSignalValue = 20,
    getSignalValueHistory = 21,
    getMultipleLatestSignalValue = 22,
    getSignalDescriptor = 23,
    getDevicesLocked = 24,
    saveConfiguration = 25,
    loadConfiguration = 26,
    start = 27,
    stop = 28,
    getDeviceInfo = 29,
    getAvailableSignalIdsForFunctionBlock = 30,
    getStoringStatus = 31,
    getXcpStatus = 32,
    getAppDocumentsPath = 33,
    getDeviceStatus = 34,
    getFunctionBlockRecursiveSignalLatestValues = 35,
    getDeviceLogFileInfos = 36,
    getDeviceLog = 37,
    getDeviceOperationMode = 38,
    getCurrentConfiguration = 39,
    getDeviceStoringFunctionBlockIdList = 40,
    getDeviceXcpFunctionBlockIdList = 41,
    getXcpStatusList = 42,
    disconnectSubdevice = 43,
    connectSubdevice = 44,
    deviceDiscovery = 45,
    getInstanceChannelsTags = 46,
    getInstanceTagChannels = 47,
    getChannelSignals = 48,
    saveInstanceConfiguration = 49,
    loadInstanceConfiguration = 50,
    createMultidevice = 51,
    updateMultidevice = 52,
    deleteMultidevice = 53,
    getGroupDeviceInfo = 54,
    componentBeginUpdate = 55,
    componentEndUpdate = 56,
    changeDeviceOperationMode = 57,
    setDeviceLock = 58,
    subscribePropertyWrite = 59,
    unsubscribePropertyWrite = 60,
    getComponentPath = 61,
    isComponentChainVisible = 62,
    getCallableArguments = 63,
    callProperty = 64,
    setConnectionTimeouts = 65,
};

inline constexpr int isolateCommandCount = 66;

int commandIndex(IsolateCommand command);
std::optional<IsolateCommand> commandAt(int index);

// The bare name, e.g. "fetchData".
std::string_view commandName(IsolateCommand command);
// "IsolateCommand." and the name: what error texts and debug lines show.
std::string commandText(IsolateCommand command);

// At most one request of these is in flight; their replies are keyed by the
// command instead of an id.
bool isPollingCommand(IsolateCommand command);

// Commands the worker has no handler for.
bool isUnhandledCommand(IsolateCommand command);

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::IsolateCommand)
