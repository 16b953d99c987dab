#pragma once

#include <coretypes/measurement.h>
#include <opendaq/data_rule.h>
#include <opendaq/sample_type.h>

namespace daq {

// One dimension of a sample (a spectrum's bins, a matrix's rows): its size and labels come from
// the rule. Immutable.
struct IDimension : IBaseObject
{
    DAQ_INTERFACE(IDimension, IBaseObject)
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode getSize(SizeT* size) = 0;
    virtual ErrCode getLabels(IList** labels) = 0;
    virtual ErrCode getUnit(IUnit** unit) = 0;
    virtual ErrCode getRule(IDimensionRule** rule) = 0;
};

enum class ScalingType : uint32_t
{
    Other = 0,
    Linear = 1,
};

// Post scaling of raw samples: a linear one has "scale" and "offset". Immutable.
struct IScaling : IBaseObject
{
    DAQ_INTERFACE(IScaling, IBaseObject)
    virtual ErrCode getInputSampleType(SampleType* type) = 0;
    virtual ErrCode getOutputSampleType(ScaledSampleType* type) = 0;
    virtual ErrCode getType(ScalingType* type) = 0;
    virtual ErrCode getParameters(IDict** parameters) = 0;
};

} // namespace daq
