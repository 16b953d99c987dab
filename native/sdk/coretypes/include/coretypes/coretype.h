#pragma once

#include <coretypes/baseobject.h>

namespace daq {

// Implemented by every value object: which kind of value it is.
struct ICoreType : IBaseObject
{
    DAQ_INTERFACE(ICoreType, IBaseObject)
    virtual ErrCode getCoreType(CoreType* coreType) = 0;
};

// Conversions between scalar kinds: text "True"/"False" to bool, numbers between int and double.
// OPENDAQ_ERR_CONVERSIONFAILED when the value has no such form.
struct IConvertible : IBaseObject
{
    DAQ_INTERFACE(IConvertible, IBaseObject)
    virtual ErrCode toFloat(Float* val) = 0;
    virtual ErrCode toInt(Int* val) = 0;
    virtual ErrCode toBool(Bool* val) = 0;
};

// An object that stops accepting changes once frozen (OPENDAQ_ERR_FROZEN afterwards).
struct IFreezable : IBaseObject
{
    DAQ_INTERFACE(IFreezable, IBaseObject)
    virtual ErrCode freeze() = 0;
    virtual ErrCode isFrozen(Bool* frozen) const = 0;
};

} // namespace daq
