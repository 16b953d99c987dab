/*
 * Wraps units and ranges so that callers get values and smart pointers instead of error codes and
 * out parameters. Getters of the same shape share one private helper, which calls the interface
 * method through a member pointer, checks the code and adopts the returned reference. Unit and
 * Range build such objects from ordinary C++ values.
 */
#pragma once

#include <coretypes/measurement.h>
#include <coretypes/value_ptrs.h>

namespace daq {

class UnitPtr : public ObjectPtr<IUnit>
{
public:
    using ObjectPtr<IUnit>::ObjectPtr;
    UnitPtr(const ObjectPtr<IUnit>& other) : ObjectPtr<IUnit>(other) {}
    UnitPtr(ObjectPtr<IUnit>&& other) noexcept : ObjectPtr<IUnit>(std::move(other)) {}
    static UnitPtr adopt(IUnit* obj) { return UnitPtr(ObjectPtr<IUnit>::adopt(obj)); }

    Int getId() const
    {
        Int id = -1;
        checkErrorInfo(object()->getId(&id));
        return id;
    }
    StringPtr getSymbol() const { return text(&IUnit::getSymbol); }
    StringPtr getName() const { return text(&IUnit::getName); }
    StringPtr getQuantity() const { return text(&IUnit::getQuantity); }

private:
    // The call through the member pointer is still virtual. A getter that succeeds but leaves null
    // gives an unassigned StringPtr, which differs from an empty text.
    StringPtr text(ErrCode (IUnit::*getter)(IString**)) const
    {
        IString* value = nullptr;
        checkErrorInfo((object()->*getter)(&value));
        return StringPtr::adopt(value);
    }
};

// Makes asPtr<IUnit>() and the items of a ListPtr<IUnit> come back as UnitPtr rather than a plain
// ObjectPtr<IUnit>.
template <>
struct InterfaceToSmartPtr<IUnit>
{
    using SmartPtr = UnitPtr;
};

ErrCode createUnit(IUnit** obj, Int id, IString* symbol, IString* name, IString* quantity);
// Takes the symbol first and the id second, the other way round from createUnit; without an id the
// unit gets -1.
UnitPtr Unit(std::string_view symbol, Int id = -1, std::string_view name = "",
             std::string_view quantity = "");

class RangePtr : public ObjectPtr<IRange>
{
public:
    using ObjectPtr<IRange>::ObjectPtr;
    RangePtr(const ObjectPtr<IRange>& other) : ObjectPtr<IRange>(other) {}
    RangePtr(ObjectPtr<IRange>&& other) noexcept : ObjectPtr<IRange>(std::move(other)) {}
    static RangePtr adopt(IRange* obj) { return RangePtr(ObjectPtr<IRange>::adopt(obj)); }

    NumberPtr getLowValue() const { return bound(&IRange::getLowValue); }
    NumberPtr getHighValue() const { return bound(&IRange::getHighValue); }

private:
    // The bound keeps its own kind, integer or float, because it is handed on as an INumber and
    // not read here.
    NumberPtr bound(ErrCode (IRange::*getter)(INumber**)) const
    {
        INumber* value = nullptr;
        checkErrorInfo((object()->*getter)(&value));
        return NumberPtr::adopt(value);
    }
};

template <>
struct InterfaceToSmartPtr<IRange>
{
    using SmartPtr = RangePtr;
};

// InvalidParameterException when low is above high.
ErrCode createRange(IRange** obj, INumber* low, INumber* high);
// Numbers of either kind, e.g. Range(0, 10.5); InvalidParameterException when low is above high.
RangePtr Range(const BaseObjectPtr& low, const BaseObjectPtr& high);

} // namespace daq
