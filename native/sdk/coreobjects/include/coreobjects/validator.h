#pragma once

#include <coretypes/coretypes.h>

namespace daq {

// A condition a written value must meet, as an expression over `value`: comparisons
// (== != < <= > >=), && || ! and parentheses, numbers, 'quoted' or "quoted" texts, True/False.
// validate fails with OPENDAQ_ERR_COERCE_FAILED (0x80000040), the code a refused write reports.
struct IValidator : IBaseObject
{
    DAQ_INTERFACE(IValidator, IBaseObject)
    virtual ErrCode getExpression(IString** expression) = 0;
    virtual ErrCode validate(IBaseObject* propObj, IBaseObject* value) = 0;
};

class ValidatorPtr : public ObjectPtr<IValidator>
{
public:
    using ObjectPtr<IValidator>::ObjectPtr;
    ValidatorPtr(const ObjectPtr<IValidator>& other) : ObjectPtr<IValidator>(other) {}
    ValidatorPtr(ObjectPtr<IValidator>&& other) noexcept : ObjectPtr<IValidator>(std::move(other))
    {}
    static ValidatorPtr adopt(IValidator* obj)
    {
        return ValidatorPtr(ObjectPtr<IValidator>::adopt(obj));
    }
    StringPtr getExpression() const
    {
        IString* expression = nullptr;
        checkErrorInfo(object()->getExpression(&expression));
        return StringPtr::adopt(expression);
    }
    void validate(const BaseObjectPtr& value) const
    {
        checkErrorInfo(object()->validate(nullptr, value));
    }
};

template <>
struct InterfaceToSmartPtr<IValidator>
{
    using SmartPtr = ValidatorPtr;
};

// ParseFailedException for an expression it cannot read.
ValidatorPtr Validator(std::string_view expression);

} // namespace daq
