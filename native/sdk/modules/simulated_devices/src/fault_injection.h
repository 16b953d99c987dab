#pragma once

#include "bench.h"

#include <coretypes/common.h>

namespace daq::sim {

/*
 * Faults a test asks of a bench device (by serial number), by name:
 *   "ConnectionLost", "ConnectionUnrecoverable", "ConnectionRecovered" (no argument);
 *   "RefuseDisconnect" (no argument: the next disconnect is refused, once);
 *   "ConnectYieldsNoDevice", "OperationModeFails", "RefuseRemoval" ("true" or "false");
 *   "RefuseFunctionBlockType" (a type id; empty: refuse none);
 *   "DescriptorChange" (a channel id); "SampleRateChange" ("<channel id>:<rate>").
 * NotFound for an unknown device, InvalidParameter for an unknown fault or argument.
 */
ErrCode injectFault(Bench& bench, const char* serialNumber, const char* fault,
                    const char* argument) noexcept;

} // namespace daq::sim
