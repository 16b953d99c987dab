#include "fault_injection.h"
#include "sim_modules.h"

#include <coretypes/exceptions.h>
#include <string>

DEFINE_MODULE_EXPORTS(daq::sim::NativeSimModule)

// Faults of this process's bench devices, for tests of programs that load the module.
DAQ_MODULE_EXPORT daq::ErrCode quorvaneSimInjectFault(const char* serialNumber, const char* fault,
                                                      const char* argument)
{
    return daq::sim::injectFault(*daq::sim::Bench::native(), serialNumber, fault, argument);
}

// With QUORVANEM_BENCH_CLOCK=manual: moves the bench's clock on and produces what is due.
DAQ_MODULE_EXPORT daq::ErrCode quorvaneSimAdvanceClock(daq::Int micros)
{
    return daq::daqTry([&] { daq::sim::Bench::native()->advance(micros); });
}

// How many clients a bench device serves now, for tests that check a program let go of it.
DAQ_MODULE_EXPORT daq::ErrCode quorvaneSimClientCount(const char* serialNumber, daq::Int* count)
{
    OPENDAQ_PARAM_NOT_NULL(serialNumber);
    OPENDAQ_PARAM_NOT_NULL(count);
    return daq::daqTry([&] {
        const auto device = daq::sim::Bench::native()->findBySerial(serialNumber);
        if (!device)
            throw daq::NotFoundException("No bench device has the serial number \"" +
                                         std::string(serialNumber) + "\".");
        *count = static_cast<daq::Int>(device->clients().size());
    });
}
