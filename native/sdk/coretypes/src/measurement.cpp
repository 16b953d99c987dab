/*
 * Implements units and ranges as value objects whose contents are fixed at construction. The
 * classes sit in an unnamed namespace, so callers get them either from the create functions, which
 * fill an out parameter and return an ErrCode, or from Unit and Range, which return a smart
 * pointer. Both routes end in the same constructors, where missing texts are replaced and bad
 * boundaries are rejected. Getters add a reference before handing a stored member out, so the
 * object keeps its own.
 */
#include "value_impls.h"

#include <coretypes/measurement_ptrs.h>

namespace daq {

namespace {

// A null text becomes an empty one, so a unit's symbol, name and quantity are real strings even
// when the caller leaves them out.
std::string textOf(IString* text)
{
    return text != nullptr ? StringPtr(text).toStdString() : std::string();
}

class UnitImpl final : public ImplementationOf<IUnit>
{
public:
    UnitImpl(Int id, IString* symbol, IString* name, IString* quantity)
        : m_id(id), m_symbol(String(textOf(symbol))), m_name(String(textOf(name))),
          m_quantity(String(textOf(quantity)))
    {}

    ErrCode getId(Int* id) override { return writeOut(id, m_id); }
    ErrCode getSymbol(IString** symbol) override { return out(m_symbol, symbol); }
    ErrCode getName(IString** name) override { return out(m_name, name); }
    ErrCode getQuantity(IString** quantity) override { return out(m_quantity, quantity); }

    ErrCode getHashCode(SizeT* hashCode) override
    {
        // Units that differ only in name or quantity share a hash, and equals tells them apart.
        // Equal units agree in id and symbol, so their hashes agree too.
        return writeOut(hashCode, std::hash<Int>{}(m_id) ^ m_symbol.getHashCode());
    }
    // Units are values: equal when all four parts are.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            const auto unit = BaseObjectPtr(other).asPtrOrNull<IUnit>();
            *equal = unit.assigned() && unit.getId() == m_id && unit.getSymbol() == m_symbol &&
                             unit.getName() == m_name && unit.getQuantity() == m_quantity
                         ? True
                         : False;
        });
    }

protected:
    std::string toStdString() override { return m_symbol.toStdString(); }

private:
    static ErrCode out(const StringPtr& value, IString** target)
    {
        return writeOut(target, value.addRefAndReturn());
    }

    Int m_id;
    StringPtr m_symbol;
    StringPtr m_name;
    StringPtr m_quantity;
};

class RangeImpl final : public ImplementationOf<IRange>
{
public:
    RangeImpl(INumber* low, INumber* high) : m_low(low), m_high(high)
    {
        // Must come before the comparison below, which reads a value from both boundaries.
        if (!m_low.assigned() || !m_high.assigned())
            throw ArgumentNullException("Both boundaries of a range must be given.");
        // Comparing as floats lets an integer boundary be paired with a float one, such as 1 and
        // 2.5. Equal boundaries pass, so 5 to 5 is a valid range.
        if (m_low.getFloatValue() > m_high.getFloatValue())
            throw InvalidParameterException(
                "The low and high boundaries of the range are invalid.");
    }

    ErrCode getLowValue(INumber** value) override
    {
        return writeOut(value, m_low.addRefAndReturn());
    }
    ErrCode getHighValue(INumber** value) override
    {
        return writeOut(value, m_high.addRefAndReturn());
    }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            const auto range = BaseObjectPtr(other).asPtrOrNull<IRange>();
            *equal = range.assigned() && range.getLowValue().equals(m_low) &&
                             range.getHighValue().equals(m_high)
                         ? True
                         : False;
        });
    }

protected:
    std::string toStdString() override { return m_low.toString() + " - " + m_high.toString(); }

private:
    NumberPtr m_low;
    NumberPtr m_high;
};

} // namespace

ErrCode createUnit(IUnit** obj, Int id, IString* symbol, IString* name, IString* quantity)
{
    return createObjectChecked<IUnit, UnitImpl>(obj, id, symbol, name, quantity);
}

UnitPtr Unit(std::string_view symbol, Int id, std::string_view name, std::string_view quantity)
{
    // UnitImpl builds its own strings from these temporaries, so they need to live only until the
    // call ends.
    return UnitPtr::adopt(
        createObject<IUnit, UnitImpl>(id, String(symbol), String(name), String(quantity)));
}

ErrCode createRange(IRange** obj, INumber* low, INumber* high)
{
    return createObjectChecked<IRange, RangeImpl>(obj, low, high);
}

RangePtr Range(const BaseObjectPtr& low, const BaseObjectPtr& high)
{
    const auto lowNumber = low.asPtrOrNull<INumber>();
    const auto highNumber = high.asPtrOrNull<INumber>();
    // Separates a wrong kind from a missing value. A string boundary is assigned but yields no
    // number, so it fails here. A null boundary is unassigned on both sides, passes, and is then
    // refused by the RangeImpl constructor with ArgumentNullException.
    if (low.assigned() != lowNumber.assigned() || high.assigned() != highNumber.assigned())
        throw InvalidTypeException("The boundaries of a range must be numbers.");
    return RangePtr::adopt(
        createObject<IRange, RangeImpl>(lowNumber.getObject(), highNumber.getObject()));
}

} // namespace daq
