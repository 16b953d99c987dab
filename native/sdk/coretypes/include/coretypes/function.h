#pragma once

#include <coretypes/coretype.h>

namespace daq {

// A callable with a result. One argument is passed as the value itself, several as a list, none
// as null. The result is a new reference (may be null).
struct IFunction : IBaseObject
{
    DAQ_INTERFACE(IFunction, IBaseObject)
    virtual ErrCode call(IBaseObject* params, IBaseObject** result) = 0;
};

// A callable without a result; arguments as for IFunction.
struct IProcedure : IBaseObject
{
    DAQ_INTERFACE(IProcedure, IBaseObject)
    virtual ErrCode dispatch(IBaseObject* params) = 0;
};

} // namespace daq
