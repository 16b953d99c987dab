#pragma once

#include <coretypes/coretype.h>

namespace daq {

// An immutable UTF-8 text. A null IString* is "unassigned", distinct from the empty text.
struct IString : IBaseObject
{
    DAQ_INTERFACE(IString, IBaseObject)
    // The object's own zero-terminated characters, valid while the object lives.
    virtual ErrCode getCharPtr(ConstCharPtr* value) = 0;
    virtual ErrCode getLength(SizeT* size) = 0;
};

struct IBoolean : IBaseObject
{
    DAQ_INTERFACE(IBoolean, IBaseObject)
    virtual ErrCode getValue(Bool* value) = 0;
    virtual ErrCode equalsValue(Bool value, Bool* equal) = 0;
};

// A number of either kind, read as either kind.
struct INumber : IBaseObject
{
    DAQ_INTERFACE(INumber, IBaseObject)
    virtual ErrCode getFloatValue(Float* value) = 0;
    virtual ErrCode getIntValue(Int* value) = 0;
};

struct IInteger : IBaseObject
{
    DAQ_INTERFACE(IInteger, IBaseObject)
    virtual ErrCode getValue(Int* value) = 0;
    virtual ErrCode equalsValue(Int value, Bool* equal) = 0;
};

struct IFloat : IBaseObject
{
    DAQ_INTERFACE(IFloat, IBaseObject)
    virtual ErrCode getValue(Float* value) = 0;
    virtual ErrCode equalsValue(Float value, Bool* equal) = 0;
};

// A rational number; the denominator is never zero.
struct IRatio : IBaseObject
{
    DAQ_INTERFACE(IRatio, IBaseObject)
    virtual ErrCode getNumerator(Int* numerator) = 0;
    virtual ErrCode getDenominator(Int* denominator) = 0;
    // The same value in lowest terms with a positive denominator, a new ratio.
    virtual ErrCode simplify(IRatio** simplifiedRatio) = 0;
};

struct IComplexNumber : IBaseObject
{
    DAQ_INTERFACE(IComplexNumber, IBaseObject)
    virtual ErrCode getValue(ComplexFloat64* value) = 0;
    virtual ErrCode getReal(Float* real) = 0;
    virtual ErrCode getImaginary(Float* imaginary) = 0;
};

// A block of bytes owned by the object.
struct IBinaryData : IBaseObject
{
    DAQ_INTERFACE(IBinaryData, IBaseObject)
    virtual ErrCode getAddress(void** data) = 0;
    virtual ErrCode getSize(SizeT* size) = 0;
};

} // namespace daq
