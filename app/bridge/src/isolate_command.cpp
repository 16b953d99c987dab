#include "quorvanem/bridge/isolate_command.h"

#include <array>

namespace bridge {

namespace {

// Position is the wire index.
constexpr std::array<std::string_view, isolateCommandCount> names = {
    "nativeLibPath",
    "discovery",
    "disconnect",
    "connect",
    "shutdown",
    "getSignals",
    "fetchData",
    "getAvailableFunctionBlockTypes",
    "getDeviceChannelsAndFunctionBlocks",
    "getComponent",
    "searchComponents",
    "getStatusSubtree",
    "addFunctionBlock",
    "removeFunctionBlock",
    "assignInputPort",
    "removeInputPort",
    "setAttribute",
    "setProperty",
    "runFunction",
    "runProcedure",
    "getLatestSignalValue",
    "getSignalValueHistory",
    "getMultipleLatestSignalValue",
    "getSignalDescriptor",
    "getDevicesLocked",
    "saveConfiguration",
    "loadConfiguration",
    "start",
    "stop",
    "getDeviceInfo",
    "getAvailableSignalIdsForFunctionBlock",
    "getStoringStatus",
    "getXcpStatus",
    "getAppDocumentsPath",
    "getDeviceStatus",
    "getFunctionBlockRecursiveSignalLatestValues",
    "getDeviceLogFileInfos",
    "getDeviceLog",
    "getDeviceOperationMode",
    "getCurrentConfiguration",
    "getDeviceStoringFunctionBlockIdList",
    "getDeviceXcpFunctionBlockIdList",
    "getXcpStatusList",
    "disconnectSubdevice",
    "connectSubdevice",
    "deviceDiscovery",
    "getInstanceChannelsTags",
    "getInstanceTagChannels",
    "getChannelSignals",
    "saveInstanceConfiguration",
    "loadInstanceConfiguration",
    "createMultidevice",
    "updateMultidevice",
    "deleteMultidevice",
    "getGroupDeviceInfo",
    "componentBeginUpdate",
    "componentEndUpdate",
    "changeDeviceOperationMode",
    "setDeviceLock",
    "subscribePropertyWrite",
    "unsubscribePropertyWrite",
    "getComponentPath",
    "isComponentChainVisible",
    "getCallableArguments",
    "callProperty",
    "setConnectionTimeouts",
};

} // namespace

int commandIndex(IsolateCommand command)
{
    return static_cast<int>(command);
}

std::optional<IsolateCommand> commandAt(int index)
{
    if (index < 0 || index >= isolateCommandCount)
        return std::nullopt;
    return static_cast<IsolateCommand>(index);
}

std::string_view commandName(IsolateCommand command)
{
    return names.at(static_cast<std::size_t>(commandIndex(command)));
}

std::string commandText(IsolateCommand command)
{
    std::string text = "IsolateCommand.";
    text += commandName(command);
    return text;
}

bool isPollingCommand(IsolateCommand command)
{
    switch (command) {
    case IsolateCommand::getMultipleLatestSignalValue:
    case IsolateCommand::getLatestSignalValue:
    case IsolateCommand::fetchData:
    case IsolateCommand::getFunctionBlockRecursiveSignalLatestValues:
    case IsolateCommand::getStoringStatus:
    case IsolateCommand::getXcpStatus:
        return true;
    default:
        return false;
    }
}

bool isUnhandledCommand(IsolateCommand command)
{
    switch (command) {
    case IsolateCommand::getLatestSignalValue:
    case IsolateCommand::getSignalValueHistory:
    case IsolateCommand::getSignalDescriptor:
    case IsolateCommand::getDeviceStatus:
        return true;
    default:
        return false;
    }
}

} // namespace bridge
