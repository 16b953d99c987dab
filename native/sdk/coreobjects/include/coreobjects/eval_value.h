#pragma once

#include <coretypes/coretypes.h>

namespace daq {

// An expression computed against a property object when read, e.g. "$Mode == 1": `$Name` stands
// for the value of that object's property Name. Properties use it for visible and read-only.
struct IEvalValue : IBaseObject
{
    DAQ_INTERFACE(IEvalValue, IBaseObject)
    virtual ErrCode getEval(IString** eval) = 0;
    // Fails with OPENDAQ_ERR_COERCE_FAILED when a name cannot be read or an operation not done.
    virtual ErrCode evaluate(IBaseObject* owner, IBaseObject** result) = 0;
};

class EvalValuePtr : public ObjectPtr<IEvalValue>
{
public:
    using ObjectPtr<IEvalValue>::ObjectPtr;
    EvalValuePtr(const ObjectPtr<IEvalValue>& other) : ObjectPtr<IEvalValue>(other) {}
    EvalValuePtr(ObjectPtr<IEvalValue>&& other) noexcept : ObjectPtr<IEvalValue>(std::move(other))
    {}
    static EvalValuePtr adopt(IEvalValue* obj)
    {
        return EvalValuePtr(ObjectPtr<IEvalValue>::adopt(obj));
    }
    StringPtr getEval() const
    {
        IString* eval = nullptr;
        checkErrorInfo(object()->getEval(&eval));
        return StringPtr::adopt(eval);
    }
    BaseObjectPtr evaluate(const BaseObjectPtr& owner) const
    {
        IBaseObject* result = nullptr;
        checkErrorInfo(object()->evaluate(owner, &result));
        return BaseObjectPtr::adopt(result);
    }
};

template <>
struct InterfaceToSmartPtr<IEvalValue>
{
    using SmartPtr = EvalValuePtr;
};

// ParseFailedException for an expression it cannot read.
EvalValuePtr EvalValue(std::string_view expression);

} // namespace daq
