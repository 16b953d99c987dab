#pragma once

#include <opendaq/packet_ptr.h>
#include <opendaq/read_mode.h>

namespace daq::detail {

// Where a packet's samples lie for a read mode, and what they are.
struct SampleSource
{
    const unsigned char* data = nullptr;
    SampleType type = SampleType::Undefined;
    SizeT sampleSize = 0;
};

SampleSource sampleSource(const DataPacketPtr& packet, ReadMode mode);

// Copies count samples from index first of source into target at targetIndex, converted to
// readType (the raw bytes unchanged in RawValue mode).
void copySamples(const SampleSource& source, SizeT first, SizeT count, ReadMode mode,
                 SampleType readType, void* target, SizeT targetIndex);

// InvalidParameterException unless samples can be read as type.
void checkReadType(SampleType type, const char* what);

} // namespace daq::detail
