#pragma once

#include <coretypes/type_ptrs.h>
#include <opendaq/data_descriptor.h>

namespace daq {

enum class PacketType : uint32_t
{
    None = 0,
    Data = 1,
    Event = 2,
};

struct IPacket : IBaseObject
{
    DAQ_INTERFACE(IPacket, IBaseObject)
    virtual ErrCode getType(PacketType* type) = 0;
};

/*
 * A block of samples of one signal. An explicit-rule packet owns its raw buffer; a linear- or
 * constant-rule packet has none and computes its values from the rule and the offset. Immutable
 * apart from the raw buffer, which the producer fills before sending.
 */
struct IDataPacket : IPacket
{
    DAQ_INTERFACE(IDataPacket, IPacket)
    virtual ErrCode getDataDescriptor(IDataDescriptor** descriptor) = 0;
    virtual ErrCode getSampleCount(SizeT* sampleCount) = 0;
    // The first value of an implicit rule (a number); null for explicit packets.
    virtual ErrCode getOffset(INumber** offset) = 0;
    virtual ErrCode getDomainPacket(IDataPacket** packet) = 0;
    // Samples as delivered: computed for implicit rules, scaled when the descriptor scales.
    virtual ErrCode getData(void** address) = 0;
    virtual ErrCode getDataSize(SizeT* dataSize) = 0;
    // The samples as stored; null with size 0 for implicit rules.
    virtual ErrCode getRawData(void** address) = 0;
    virtual ErrCode getRawDataSize(SizeT* rawDataSize) = 0;
    // Sample index as a value object: Integer, Float, ComplexNumber, Range, a List for samples
    // with dimensions, or a Struct built through typeManager. OutOfRangeException past the end.
    virtual ErrCode getValueByIndex(IBaseObject** value, SizeT index,
                                    ITypeManager* typeManager) = 0;
    virtual ErrCode getLastValue(IBaseObject** value, ITypeManager* typeManager) = 0;
};

// An event travelling with the packets, e.g. "DATA_DESCRIPTOR_CHANGED".
struct IEventPacket : IPacket
{
    DAQ_INTERFACE(IEventPacket, IPacket)
    virtual ErrCode getEventId(IString** id) = 0;
    virtual ErrCode getParameters(IDict** parameters) = 0;
};

} // namespace daq
