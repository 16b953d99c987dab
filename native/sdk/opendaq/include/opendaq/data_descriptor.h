#pragma once

#include <opendaq/dimension.h>

namespace daq {

/*
 * What a signal's samples are: their type, shape, unit and how their values come about.
 * Immutable; made with a DataDescriptorBuilder. Two descriptors are equal when every part is.
 */
struct IDataDescriptor : IBaseObject
{
    DAQ_INTERFACE(IDataDescriptor, IBaseObject)
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode getSampleType(SampleType* sampleType) = 0;
    // An empty list for scalar samples.
    virtual ErrCode getDimensions(IList** dimensions) = 0;
    virtual ErrCode getUnit(IUnit** unit) = 0;
    virtual ErrCode getValueRange(IRange** range) = 0;
    // Never null: Explicit unless another rule was set.
    virtual ErrCode getRule(IDataRule** rule) = 0;
    // The ISO 8601 epoch the ticks count from, e.g. "1970-01-01T00:00:00Z".
    virtual ErrCode getOrigin(IString** origin) = 0;
    // Seconds per tick of a domain (in its unit).
    virtual ErrCode getTickResolution(IRatio** tickResolution) = 0;
    virtual ErrCode getPostScaling(IScaling** scaling) = 0;
    // The field descriptors of a Struct sample, in memory order.
    virtual ErrCode getStructFields(IList** structFields) = 0;
    virtual ErrCode getMetadata(IDict** metadata) = 0;
    // Bytes of one sample as delivered (after scaling), with every dimension.
    virtual ErrCode getSampleSize(SizeT* sampleSize) = 0;
    // Bytes of one sample as stored in a packet's raw buffer.
    virtual ErrCode getRawSampleSize(SizeT* rawSampleSize) = 0;
};

struct IDataDescriptorBuilder : IBaseObject
{
    DAQ_INTERFACE(IDataDescriptorBuilder, IBaseObject)
    // InvalidParameterException when the parts do not fit together (see DataDescriptorBuilderPtr).
    virtual ErrCode build(IDataDescriptor** dataDescriptor) = 0;
    virtual ErrCode setName(IString* name) = 0;
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode setSampleType(SampleType sampleType) = 0;
    virtual ErrCode getSampleType(SampleType* sampleType) = 0;
    virtual ErrCode setDimensions(IList* dimensions) = 0;
    virtual ErrCode getDimensions(IList** dimensions) = 0;
    virtual ErrCode setUnit(IUnit* unit) = 0;
    virtual ErrCode getUnit(IUnit** unit) = 0;
    virtual ErrCode setValueRange(IRange* range) = 0;
    virtual ErrCode getValueRange(IRange** range) = 0;
    virtual ErrCode setRule(IDataRule* rule) = 0;
    virtual ErrCode getRule(IDataRule** rule) = 0;
    virtual ErrCode setOrigin(IString* origin) = 0;
    virtual ErrCode getOrigin(IString** origin) = 0;
    virtual ErrCode setTickResolution(IRatio* tickResolution) = 0;
    virtual ErrCode getTickResolution(IRatio** tickResolution) = 0;
    virtual ErrCode setPostScaling(IScaling* scaling) = 0;
    virtual ErrCode getPostScaling(IScaling** scaling) = 0;
    virtual ErrCode setStructFields(IList* structFields) = 0;
    virtual ErrCode getStructFields(IList** structFields) = 0;
    virtual ErrCode setMetadata(IDict* metadata) = 0;
    virtual ErrCode getMetadata(IDict** metadata) = 0;
};

} // namespace daq
