#pragma once

#include <coretypes/coretypes.h>

namespace daq {

// Rewrites a written value to fit a property, as an expression over `value` (or `val`) whose
// result is stored instead, e.g. "if(value > 10, 10, value)". The expressions of validators plus
// + - * / and if(condition, then, else). coerce fails with OPENDAQ_ERR_COERCE_FAILED when the
// expression cannot be computed for the value.
struct ICoercer : IBaseObject
{
    DAQ_INTERFACE(ICoercer, IBaseObject)
    virtual ErrCode getEval(IString** eval) = 0;
    virtual ErrCode coerce(IBaseObject* propObj, IBaseObject* value, IBaseObject** result) = 0;
};

class CoercerPtr : public ObjectPtr<ICoercer>
{
public:
    using ObjectPtr<ICoercer>::ObjectPtr;
    CoercerPtr(const ObjectPtr<ICoercer>& other) : ObjectPtr<ICoercer>(other) {}
    CoercerPtr(ObjectPtr<ICoercer>&& other) noexcept : ObjectPtr<ICoercer>(std::move(other)) {}
    static CoercerPtr adopt(ICoercer* obj) { return CoercerPtr(ObjectPtr<ICoercer>::adopt(obj)); }
    StringPtr getEval() const
    {
        IString* eval = nullptr;
        checkErrorInfo(object()->getEval(&eval));
        return StringPtr::adopt(eval);
    }
    BaseObjectPtr coerce(const BaseObjectPtr& propObj, const BaseObjectPtr& value) const
    {
        IBaseObject* result = nullptr;
        checkErrorInfo(object()->coerce(propObj, value, &result));
        return BaseObjectPtr::adopt(result);
    }
};

template <>
struct InterfaceToSmartPtr<ICoercer>
{
    using SmartPtr = CoercerPtr;
};

// ParseFailedException for an expression it cannot read.
CoercerPtr Coercer(std::string_view expression);

} // namespace daq
