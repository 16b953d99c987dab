#pragma once

#include <coretypes/scalars.h>

namespace daq {

// A unit of measurement; id is the UNECE code or -1.
struct IUnit : IBaseObject
{
    DAQ_INTERFACE(IUnit, IBaseObject)
    virtual ErrCode getId(Int* id) = 0;
    virtual ErrCode getSymbol(IString** symbol) = 0;
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode getQuantity(IString** quantity) = 0;
};

// A closed interval of numbers, low not above high.
struct IRange : IBaseObject
{
    DAQ_INTERFACE(IRange, IBaseObject)
    virtual ErrCode getLowValue(INumber** value) = 0;
    virtual ErrCode getHighValue(INumber** value) = 0;
};

} // namespace daq
