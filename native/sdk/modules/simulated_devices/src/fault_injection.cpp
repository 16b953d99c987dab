#include "fault_injection.h"

#include <coretypes/exceptions.h>

namespace daq::sim {

namespace {

bool flagOf(const std::string& argument)
{
    if (argument == "true")
        return true;
    if (argument == "false")
        return false;
    throw InvalidParameterException("The fault takes \"true\" or \"false\", not \"" + argument +
                                    "\".");
}

void apply(DeviceState& device, const std::string& fault, const std::string& argument)
{
    auto faults = device.faults();
    if (fault == "ConnectionLost")
        device.loseConnection(true);
    else if (fault == "ConnectionUnrecoverable")
        device.loseConnection(false);
    else if (fault == "ConnectionRecovered")
        device.recoverConnection();
    else if (fault == "RefuseDisconnect")
        faults.refuseDisconnect = true;
    else if (fault == "ConnectYieldsNoDevice")
        faults.connectYieldsNoDevice = flagOf(argument);
    else if (fault == "OperationModeFails")
        faults.operationModeFails = flagOf(argument);
    else if (fault == "RefuseRemoval")
        faults.refuseRemoval = flagOf(argument);
    else if (fault == "RefuseFunctionBlockType")
        faults.refusedFunctionBlockTypes =
            argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument};
    else if (fault == "DescriptorChange")
        device.requestDescriptorChange(argument);
    else if (fault == "DomainWithoutResolution") {
        const auto colon = argument.rfind(':');
        if (colon == std::string::npos)
            throw InvalidParameterException(
                "A domain resolution fault is \"<channel id>:true\" or \"<channel id>:false\".");
        device.requestDomainResolutionLoss(argument.substr(0, colon),
                                           flagOf(argument.substr(colon + 1)));
    } else if (fault == "SampleRateChange") {
        const auto colon = argument.rfind(':');
        if (colon == std::string::npos)
            throw InvalidParameterException("A sample-rate change is \"<channel id>:<rate>\".");
        size_t used = 0;
        const auto rateText = argument.substr(colon + 1);
        int64_t rate = 0;
        try {
            rate = std::stoll(rateText, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != rateText.size())
            throw InvalidParameterException("\"" + rateText + "\" is not a sample rate.");
        device.requestSampleRateChange(argument.substr(0, colon), rate);
    } else
        throw InvalidParameterException("Unknown fault \"" + fault + "\".");
    device.setFaults(faults);
}

} // namespace

ErrCode injectFault(Bench& bench, const char* serialNumber, const char* fault,
                    const char* argument) noexcept
{
    OPENDAQ_PARAM_NOT_NULL(serialNumber);
    OPENDAQ_PARAM_NOT_NULL(fault);
    return daqTry([&] {
        const auto device = bench.findBySerial(serialNumber);
        if (!device)
            throw NotFoundException("No bench device has the serial number \"" +
                                    std::string(serialNumber) + "\".");
        apply(*device, fault, argument == nullptr ? "" : argument);
    });
}

} // namespace daq::sim
