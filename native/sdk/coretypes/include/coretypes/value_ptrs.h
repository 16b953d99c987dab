/*
 * Gives the core value interfaces typed smart pointers over ObjectPtr, so callers work with return
 * values and C++ operators in place of error codes and out parameters. The getters share one
 * pattern: a local goes to the interface call, the returned code passes through checkErrorInfo,
 * and only then is the local handed back. The values live in the pointed-to objects; the pointer
 * classes add no fields of their own. A trait specialization after each class ties the interface
 * to its pointer class.
 */
#pragma once

#include <coretypes/objectptr.h>
#include <string>
#include <string_view>

namespace daq {

// Raw factories, as the C bindings call them.
ErrCode createString(IString** obj, ConstCharPtr str);
ErrCode createStringN(IString** obj, ConstCharPtr str, SizeT length);
ErrCode createBoolean(IBoolean** obj, Bool value);
ErrCode createInteger(IInteger** obj, Int value);
ErrCode createFloat(IFloat** obj, Float value);
// OPENDAQ_ERR_INVALIDPARAMETER for a zero denominator.
ErrCode createRatio(IRatio** obj, Int numerator, Int denominator);
ErrCode createComplexNumber(IComplexNumber** obj, Float real, Float imaginary);
ErrCode createBinaryData(IBinaryData** obj, SizeT size);

class StringPtr : public ObjectPtr<IString>
{
public:
    using ObjectPtr<IString>::ObjectPtr;
    // Inherited constructors leave out those that copy or move the base class itself, so this one
    // and the move version below are what turn a plain ObjectPtr<IString> into a StringPtr. The
    // adopt function relies on the move version.
    StringPtr(const ObjectPtr<IString>& other) : ObjectPtr<IString>(other) {}
    StringPtr(ObjectPtr<IString>&& other) noexcept : ObjectPtr<IString>(std::move(other)) {}

    static StringPtr adopt(IString* obj) { return StringPtr(ObjectPtr<IString>::adopt(obj)); }

    // The characters are not copied, and the bare pointer carries no length; text with an embedded
    // null character needs getLength as well.
    ConstCharPtr getCharPtr() const
    {
        ConstCharPtr chars = nullptr;
        checkErrorInfo(object()->getCharPtr(&chars));
        return chars;
    }
    SizeT getLength() const
    {
        SizeT length = 0;
        checkErrorInfo(object()->getLength(&length));
        return length;
    }
    // The explicit length keeps embedded null characters: a five-character string whose third
    // character is null comes back with all five.
    std::string toStdString() const { return std::string(getCharPtr(), getLength()); }
    // The view neither copies the characters nor holds a reference, so keep a pointer to the
    // string object for as long as the view is used.
    std::string_view view() const { return {getCharPtr(), getLength()}; }

    // An unassigned pointer equals no text, not even an empty one; the assigned test comes first
    // so that view is not called without an object.
    bool operator==(std::string_view text) const { return assigned() && view() == text; }
    // The text is measured up to its null terminator, so it must not be a null pointer. A literal
    // nullptr picks the overload further down.
    bool operator==(const char* text) const { return assigned() && view() == text; }
    bool operator==(const StringPtr& other) const
    {
        // Two unassigned pointers are equal, and an unassigned one never equals an assigned one.
        // Past this test both have an object to read.
        if (!assigned() || !other.assigned())
            return assigned() == other.assigned();
        return view() == other.view();
    }
    bool operator==(std::nullptr_t) const noexcept { return !assigned(); }
};

// Templates that start from an interface type look here for the matching pointer class. The
// specialization has to be visible before the first use that would instantiate the general
// template.
template <>
struct InterfaceToSmartPtr<IString>
{
    using SmartPtr = StringPtr;
};

StringPtr String(std::string_view text);

class BooleanPtr : public ObjectPtr<IBoolean>
{
public:
    using ObjectPtr<IBoolean>::ObjectPtr;
    BooleanPtr(const ObjectPtr<IBoolean>& other) : ObjectPtr<IBoolean>(other) {}
    BooleanPtr(ObjectPtr<IBoolean>&& other) noexcept : ObjectPtr<IBoolean>(std::move(other)) {}
    static BooleanPtr adopt(IBoolean* obj) { return BooleanPtr(ObjectPtr<IBoolean>::adopt(obj)); }

    bool getValue() const
    {
        Bool value = False;
        checkErrorInfo(object()->getValue(&value));
        // Anything other than False counts as true, not just the exact value of True.
        return value != False;
    }
};

template <>
struct InterfaceToSmartPtr<IBoolean>
{
    using SmartPtr = BooleanPtr;
};

BooleanPtr Boolean(bool value);

class IntegerPtr : public ObjectPtr<IInteger>
{
public:
    using ObjectPtr<IInteger>::ObjectPtr;
    IntegerPtr(const ObjectPtr<IInteger>& other) : ObjectPtr<IInteger>(other) {}
    IntegerPtr(ObjectPtr<IInteger>&& other) noexcept : ObjectPtr<IInteger>(std::move(other)) {}
    static IntegerPtr adopt(IInteger* obj) { return IntegerPtr(ObjectPtr<IInteger>::adopt(obj)); }

    Int getValue() const
    {
        Int value = 0;
        checkErrorInfo(object()->getValue(&value));
        return value;
    }
};

template <>
struct InterfaceToSmartPtr<IInteger>
{
    using SmartPtr = IntegerPtr;
};

IntegerPtr Integer(Int value);

class FloatPtr : public ObjectPtr<IFloat>
{
public:
    using ObjectPtr<IFloat>::ObjectPtr;
    FloatPtr(const ObjectPtr<IFloat>& other) : ObjectPtr<IFloat>(other) {}
    FloatPtr(ObjectPtr<IFloat>&& other) noexcept : ObjectPtr<IFloat>(std::move(other)) {}
    static FloatPtr adopt(IFloat* obj) { return FloatPtr(ObjectPtr<IFloat>::adopt(obj)); }

    Float getValue() const
    {
        Float value = 0;
        checkErrorInfo(object()->getValue(&value));
        return value;
    }
};

template <>
struct InterfaceToSmartPtr<IFloat>
{
    using SmartPtr = FloatPtr;
};

FloatPtr Floating(Float value);

class NumberPtr : public ObjectPtr<INumber>
{
public:
    using ObjectPtr<INumber>::ObjectPtr;
    NumberPtr(const ObjectPtr<INumber>& other) : ObjectPtr<INumber>(other) {}
    NumberPtr(ObjectPtr<INumber>&& other) noexcept : ObjectPtr<INumber>(std::move(other)) {}
    static NumberPtr adopt(INumber* obj) { return NumberPtr(ObjectPtr<INumber>::adopt(obj)); }

    Float getFloatValue() const
    {
        Float value = 0;
        checkErrorInfo(object()->getFloatValue(&value));
        return value;
    }
    // The object does the conversion itself; no rounding or range check happens here.
    Int getIntValue() const
    {
        Int value = 0;
        checkErrorInfo(object()->getIntValue(&value));
        return value;
    }
};

template <>
struct InterfaceToSmartPtr<INumber>
{
    using SmartPtr = NumberPtr;
};

class RatioPtr : public ObjectPtr<IRatio>
{
public:
    using ObjectPtr<IRatio>::ObjectPtr;
    RatioPtr(const ObjectPtr<IRatio>& other) : ObjectPtr<IRatio>(other) {}
    RatioPtr(ObjectPtr<IRatio>&& other) noexcept : ObjectPtr<IRatio>(std::move(other)) {}
    static RatioPtr adopt(IRatio* obj) { return RatioPtr(ObjectPtr<IRatio>::adopt(obj)); }

    Int getNumerator() const
    {
        Int value = 0;
        checkErrorInfo(object()->getNumerator(&value));
        return value;
    }
    Int getDenominator() const
    {
        Int value = 0;
        checkErrorInfo(object()->getDenominator(&value));
        return value;
    }
    // Leaves this pointer on its original ratio and hands the result to adopt, which takes over
    // the reference that simplify gives out.
    RatioPtr simplify() const
    {
        IRatio* simplified = nullptr;
        checkErrorInfo(object()->simplify(&simplified));
        return adopt(simplified);
    }
    // Both parts become floating point before the division: 1/4 gives 0.25, where integer division
    // would give 0.
    Float toDouble() const
    {
        return static_cast<Float>(getNumerator()) / static_cast<Float>(getDenominator());
    }
    // The simplified product; OutOfRangeException when it does not fit 64 bits.
    RatioPtr operator*(const RatioPtr& other) const;
    RatioPtr operator*(Int factor) const;
};

template <>
struct InterfaceToSmartPtr<IRatio>
{
    using SmartPtr = RatioPtr;
};

RatioPtr Ratio(Int numerator, Int denominator);

class ComplexNumberPtr : public ObjectPtr<IComplexNumber>
{
public:
    using ObjectPtr<IComplexNumber>::ObjectPtr;
    ComplexNumberPtr(const ObjectPtr<IComplexNumber>& other) : ObjectPtr<IComplexNumber>(other) {}
    ComplexNumberPtr(ObjectPtr<IComplexNumber>&& other) noexcept
        : ObjectPtr<IComplexNumber>(std::move(other))
    {}
    static ComplexNumberPtr adopt(IComplexNumber* obj)
    {
        return ComplexNumberPtr(ObjectPtr<IComplexNumber>::adopt(obj));
    }

    ComplexFloat64 getValue() const
    {
        ComplexFloat64 value;
        checkErrorInfo(object()->getValue(&value));
        return value;
    }
    // Fetches the whole pair and keeps one part, as getImaginary does; call getValue once when
    // both parts are needed.
    Float getReal() const { return getValue().real; }
    Float getImaginary() const { return getValue().imaginary; }
};

template <>
struct InterfaceToSmartPtr<IComplexNumber>
{
    using SmartPtr = ComplexNumberPtr;
};

ComplexNumberPtr ComplexNumber(Float real, Float imaginary);

class BinaryDataPtr : public ObjectPtr<IBinaryData>
{
public:
    using ObjectPtr<IBinaryData>::ObjectPtr;
    BinaryDataPtr(const ObjectPtr<IBinaryData>& other) : ObjectPtr<IBinaryData>(other) {}
    BinaryDataPtr(ObjectPtr<IBinaryData>&& other) noexcept
        : ObjectPtr<IBinaryData>(std::move(other))
    {}
    static BinaryDataPtr adopt(IBinaryData* obj)
    {
        return BinaryDataPtr(ObjectPtr<IBinaryData>::adopt(obj));
    }

    // The address is writable and uncopied, so writes through it are seen by other holders of the
    // same object. Stay within getSize bytes and keep the object referenced meanwhile.
    void* getAddress() const
    {
        void* data = nullptr;
        checkErrorInfo(object()->getAddress(&data));
        return data;
    }
    SizeT getSize() const
    {
        SizeT size = 0;
        checkErrorInfo(object()->getSize(&size));
        return size;
    }
};

template <>
struct InterfaceToSmartPtr<IBinaryData>
{
    using SmartPtr = BinaryDataPtr;
};

// size zero-filled bytes.
BinaryDataPtr BinaryData(SizeT size);

} // namespace daq
