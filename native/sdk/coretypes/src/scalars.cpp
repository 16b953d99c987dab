/*
 * Implements the basic value objects: strings, booleans, integers, floats, ratios, complex numbers
 * and binary blocks. Each class stores a plain C++ value, reports its core type, and apart from
 * complex numbers and binary data also converts to float, integer and boolean. Conversions that
 * have no exact meaning return a conversion error through conversionFailed instead of a made-up
 * number. The create functions return an ErrCode and fill an out parameter, the short factories
 * return smart pointers, and the createValueObject overloads return raw pointers for native C++
 * values. Ratio multiplication is built on top of simplify and throws when a product overflows.
 */
#include "value_impls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <coretypes/value_ptrs.h>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace daq {

namespace detail {

std::string floatToText(Float value)
{
    // The shortest text that reads back as the same double takes at most 24 characters, so 32 are
    // enough. For example 0.1 gives "0.1" and 1.0 gives "1".
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    // to_chars writes no terminating null, so the end pointer it returns is what sets the length.
    return std::string(text, result.ptr);
}

} // namespace detail

namespace {

// Only text is lowered, so word must already be in lower case: "TRUE" matches "true", but nothing
// would match "True".
bool equalsIgnoringCase(std::string_view text, std::string_view word)
{
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, which a plain char above
               // 127 can be, hence the cast.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

ErrCode conversionFailed(std::string_view what)
{
    return makeErrorInfo(OPENDAQ_ERR_CONVERSIONFAILED, "Cannot convert " + std::string(what) + ".");
}

// Floats that have no integer form (NaN, infinities, beyond 64 bits) fail instead of wrapping.
ErrCode floatToInt(Float value, Int* result)
{
    // The upper limit is 2^63 and is itself refused, because the largest Int, 2^63 - 1, has no
    // exact double. The lower limit, -2^63, is a valid Int and is let through. Within these limits
    // the cast drops the fraction, so 2.9 becomes 2 and -2.9 becomes -2.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return conversionFailed("the float " + detail::floatToText(value) + " to an integer");
    *result = static_cast<Int>(value);
    return OPENDAQ_SUCCESS;
}

// The text is never changed after construction, so the pointer from getCharPtr stays valid as long
// as the object lives. The length counts bytes, not characters, and the text may contain null
// characters.
class StringImpl final : public ImplementationOf<IString, ICoreType, IConvertible>
{
public:
    // A default string_view has a null data pointer, and it ends up here as an empty text.
    StringImpl(const char* text, SizeT length)
        : m_text(text != nullptr ? std::string(text, length) : std::string())
    {}

    ErrCode getCharPtr(ConstCharPtr* value) override { return writeOut(value, m_text.c_str()); }
    ErrCode getLength(SizeT* size) override { return writeOut(size, m_text.size()); }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctString); }
    ErrCode toFloat(Float* val) override
    {
        OPENDAQ_PARAM_NOT_NULL(val);
        const char* end = m_text.data() + m_text.size();
        const auto result = std::from_chars(m_text.data(), end, *val);
        // The whole text must be used up. "1e3" gives 1000, while "1.5V" stops at the V and fails,
        // as do leading spaces and a leading plus sign, which from_chars does not skip.
        if (m_text.empty() || result.ec != std::errc() || result.ptr != end)
            return conversionFailed("\"" + m_text + "\" to a float");
        return OPENDAQ_SUCCESS;
    }
    ErrCode toInt(Int* val) override
    {
        OPENDAQ_PARAM_NOT_NULL(val);
        const char* end = m_text.data() + m_text.size();
        const auto result = std::from_chars(m_text.data(), end, *val);
        // "12.5" stops at the point and fails instead of being cut to 12. A number beyond 64 bits
        // fails through the error code in result.
        if (m_text.empty() || result.ec != std::errc() || result.ptr != end)
            return conversionFailed("\"" + m_text + "\" to an integer");
        return OPENDAQ_SUCCESS;
    }
    ErrCode toBool(Bool* val) override
    {
        OPENDAQ_PARAM_NOT_NULL(val);
        if (equalsIgnoringCase(m_text, "true")) {
            *val = True;
            return OPENDAQ_SUCCESS;
        }
        if (equalsIgnoringCase(m_text, "false")) {
            *val = False;
            return OPENDAQ_SUCCESS;
        }
        // Only the two words are accepted, in any letter case. "1", "0" and an empty text are
        // errors, not booleans.
        return conversionFailed("\"" + m_text + "\" to a boolean");
    }
    ErrCode getHashCode(SizeT* hashCode) override
    {
        return writeOut(hashCode, std::hash<std::string>{}(m_text));
    }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        *equal = False;
        void* intf = nullptr;
        // Being compared with null or with something that is not a string is a normal question
        // with the answer False. The error info of the failed lookup is cleared so that it does
        // not linger behind a successful return.
        if (other == nullptr || OPENDAQ_FAILED(other->borrowInterface(IString::Id, &intf))) {
            clearErrorInfo();
            return OPENDAQ_SUCCESS;
        }
        auto* otherString = static_cast<IString*>(intf);
        ConstCharPtr chars = nullptr;
        SizeT length = 0;
        otherString->getCharPtr(&chars);
        // Comparing by length instead of up to the first null character keeps texts with embedded
        // nulls distinct.
        otherString->getLength(&length);
        *equal = std::string_view(chars, length) == m_text ? True : False;
        return OPENDAQ_SUCCESS;
    }
    ErrCode toString(IString** str) override
    {
        OPENDAQ_PARAM_NOT_NULL(str);
        // A string is its own text form, so the caller gets this same object. The extra reference
        // belongs to the caller, who will release it.
        addRef();
        *str = this;
        return OPENDAQ_SUCCESS;
    }

private:
    std::string m_text;
};

class BooleanImpl final : public ImplementationOf<IBoolean, ICoreType, IConvertible>
{
public:
    // Any nonzero input is stored as True, so an input of 5 has the same value and hash as True.
    explicit BooleanImpl(Bool value) : m_value(value != False ? True : False) {}

    ErrCode getValue(Bool* value) override { return writeOut(value, m_value); }
    ErrCode equalsValue(Bool value, Bool* equal) override
    {
        // The argument may be any nonzero value, so both sides are reduced to a truth value before
        // they are compared.
        return writeOut(equal, (value != False) == (m_value != False) ? True : False);
    }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctBool); }
    ErrCode toFloat(Float* val) override { return writeOut(val, m_value != False ? 1.0 : 0.0); }
    ErrCode toInt(Int* val) override { return writeOut(val, m_value != False ? 1 : 0); }
    ErrCode toBool(Bool* val) override { return getValue(val); }
    ErrCode getHashCode(SizeT* hashCode) override { return writeOut(hashCode, m_value); }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        return detail::equalsByValue<IBoolean>(other, m_value, equal);
    }

protected:
    std::string toStdString() override { return m_value != False ? "True" : "False"; }

private:
    Bool m_value;
};

// Integers and floats: the same object for two value kinds.
template <class Intf, class V, CoreType Type>
class NumberImpl final : public ImplementationOf<Intf, INumber, ICoreType, IConvertible>
{
public:
    explicit NumberImpl(V value) : m_value(value) {}

    ErrCode getValue(V* value) override { return writeOut(value, m_value); }
    ErrCode equalsValue(V value, Bool* equal) override
    {
        return writeOut(equal, value == m_value ? True : False);
    }
    // The INumber getters forward to the conversions below, so both interfaces round and fail in
    // the same way.
    ErrCode getFloatValue(Float* value) override { return toFloat(value); }
    ErrCode getIntValue(Int* value) override { return toInt(value); }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, Type); }
    // Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992.
    ErrCode toFloat(Float* val) override { return writeOut(val, static_cast<Float>(m_value)); }
    ErrCode toInt(Int* val) override
    {
        OPENDAQ_PARAM_NOT_NULL(val);
        // The branch is chosen at compile time: floats go through the range check of floatToInt,
        // while integers are copied and cannot fail.
        if constexpr (std::is_same_v<V, Float>) {
            return floatToInt(m_value, val);
        } else {
            *val = m_value;
            return OPENDAQ_SUCCESS;
        }
    }
    ErrCode toBool(Bool* val) override { return writeOut(val, m_value != 0 ? True : False); }
    ErrCode getHashCode(SizeT* hashCode) override
    {
        return writeOut(hashCode, std::hash<V>{}(m_value));
    }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        return detail::equalsByValue<Intf>(other, m_value, equal);
    }

protected:
    std::string toStdString() override
    {
        if constexpr (std::is_same_v<V, Float>)
            return detail::floatToText(m_value);
        else
            return std::to_string(m_value);
    }

private:
    V m_value;
};

using IntegerImpl = NumberImpl<IInteger, Int, ctInt>;
using FloatImpl = NumberImpl<IFloat, Float, ctFloat>;

// Keeps both terms exactly as given, unreduced and with their signs. The denominator is never
// zero, which the divisions in simplify, toFloat and toInt rely on.
class RatioImpl final : public ImplementationOf<IRatio, ICoreType, IConvertible>
{
public:
    RatioImpl(Int numerator, Int denominator) : m_numerator(numerator), m_denominator(denominator)
    {
        if (denominator == 0)
            throw InvalidParameterException("The denominator of a ratio must not be zero.");
    }

    ErrCode getNumerator(Int* numerator) override { return writeOut(numerator, m_numerator); }
    ErrCode getDenominator(Int* denominator) override
    {
        return writeOut(denominator, m_denominator);
    }
    ErrCode simplify(IRatio** simplifiedRatio) override
    {
        OPENDAQ_PARAM_NOT_NULL(simplifiedRatio);
        Int numerator = m_numerator;
        Int denominator = m_denominator;
        // gcd is never negative, and not zero here because the denominator is not, so the signs
        // stay in the terms. For 6/-4 the divisor is 2, which leaves 3/-2.
        const Int divisor = std::gcd(numerator, denominator);
        numerator /= divisor;
        denominator /= divisor;
        // The sign is moved to the numerator, so 3/-2 becomes -3/2 and 0/-1 becomes 0/1. The
        // smallest Int has no positive counterpart, so negating it would overflow, and that case
        // is reported as an error.
        if (denominator < 0) {
            if (numerator == std::numeric_limits<Int>::min() ||
                denominator == std::numeric_limits<Int>::min())
                return makeErrorInfo(OPENDAQ_ERR_OUTOFRANGE, "The ratio cannot be normalised.");
            numerator = -numerator;
            denominator = -denominator;
        }
        return createRatio(simplifiedRatio, numerator, denominator);
    }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctRatio); }
    ErrCode toFloat(Float* val) override
    {
        return writeOut(val, static_cast<Float>(m_numerator) / static_cast<Float>(m_denominator));
    }
    ErrCode toInt(Int* val) override
    {
        OPENDAQ_PARAM_NOT_NULL(val);
        // This is the one Int division with a nonzero divisor that overflows, as the result would
        // be 2^63. All others are cut toward zero: 7/2 gives 3 and -7/2 gives -3.
        if (m_denominator == -1 && m_numerator == std::numeric_limits<Int>::min())
            return conversionFailed("the ratio to an integer");
        *val = m_numerator / m_denominator;
        return OPENDAQ_SUCCESS;
    }
    ErrCode toBool(Bool* val) override { return writeOut(val, m_numerator != 0 ? True : False); }
    ErrCode getHashCode(SizeT* hashCode) override
    {
        // The factor makes the order of the terms count, so 1/2 and 2/1 do not cancel to one hash
        // by symmetry. It works on the stored terms, as equals does.
        return writeOut(hashCode,
                        std::hash<Int>{}(m_numerator)*31 + std::hash<Int>{}(m_denominator));
    }
    // Equal when both terms are equal: 1/2 and 2/4 differ until simplified.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        *equal = False;
        void* intf = nullptr;
        if (other == nullptr || OPENDAQ_FAILED(other->borrowInterface(IRatio::Id, &intf))) {
            clearErrorInfo();
            return OPENDAQ_SUCCESS;
        }
        Int numerator = 0;
        Int denominator = 0;
        static_cast<IRatio*>(intf)->getNumerator(&numerator);
        static_cast<IRatio*>(intf)->getDenominator(&denominator);
        *equal = numerator == m_numerator && denominator == m_denominator ? True : False;
        return OPENDAQ_SUCCESS;
    }

protected:
    std::string toStdString() override
    {
        return std::to_string(m_numerator) + "/" + std::to_string(m_denominator);
    }

private:
    Int m_numerator;
    Int m_denominator;
};

class ComplexNumberImpl final : public ImplementationOf<IComplexNumber, ICoreType>
{
public:
    explicit ComplexNumberImpl(ComplexFloat64 value) : m_value(value) {}

    ErrCode getValue(ComplexFloat64* value) override { return writeOut(value, m_value); }
    ErrCode getReal(Float* real) override { return writeOut(real, m_value.real); }
    ErrCode getImaginary(Float* imaginary) override
    {
        return writeOut(imaginary, m_value.imaginary);
    }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctComplexNumber); }
    ErrCode getHashCode(SizeT* hashCode) override
    {
        return writeOut(hashCode, std::hash<Float>{}(m_value.real) * 31 +
                                      std::hash<Float>{}(m_value.imaginary));
    }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        return detail::equalsByValue<IComplexNumber>(other, m_value, equal);
    }

protected:
    std::string toStdString() override
    {
        return "(" + detail::floatToText(m_value.real) + ", " +
               detail::floatToText(m_value.imaginary) + ")";
    }

private:
    ComplexFloat64 m_value;
};

// The block is zero-filled and its size never changes, so the address stays valid while the object
// lives. Callers write their data straight through that address. With size 0 the address may be
// null.
class BinaryDataImpl final : public ImplementationOf<IBinaryData, ICoreType>
{
public:
    explicit BinaryDataImpl(SizeT size) : m_bytes(size) {}

    ErrCode getAddress(void** data) override { return writeOut(data, m_bytes.data()); }
    ErrCode getSize(SizeT* size) override { return writeOut(size, m_bytes.size()); }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctBinaryData); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

ErrCode createString(IString** obj, ConstCharPtr str)
{
    // Has to come before strlen, which would read through the null pointer. The text ends at its
    // first null character; use createStringN for texts that contain some.
    OPENDAQ_PARAM_NOT_NULL(str);
    return createObjectChecked<IString, StringImpl>(obj, str, std::strlen(str));
}

ErrCode createStringN(IString** obj, ConstCharPtr str, SizeT length)
{
    // Null is accepted together with length 0 and gives an empty string.
    if (str == nullptr && length != 0)
        return makeErrorInfo(OPENDAQ_ERR_ARGUMENT_NULL, "Parameter str must not be null.");
    return createObjectChecked<IString, StringImpl>(obj, str != nullptr ? str : "", length);
}

ErrCode createBoolean(IBoolean** obj, Bool value)
{
    return createObjectChecked<IBoolean, BooleanImpl>(obj, value);
}

ErrCode createInteger(IInteger** obj, Int value)
{
    return createObjectChecked<IInteger, IntegerImpl>(obj, value);
}

ErrCode createFloat(IFloat** obj, Float value)
{
    return createObjectChecked<IFloat, FloatImpl>(obj, value);
}

ErrCode createRatio(IRatio** obj, Int numerator, Int denominator)
{
    return createObjectChecked<IRatio, RatioImpl>(obj, numerator, denominator);
}

ErrCode createComplexNumber(IComplexNumber** obj, Float real, Float imaginary)
{
    return createObjectChecked<IComplexNumber, ComplexNumberImpl>(obj,
                                                                  ComplexFloat64{real, imaginary});
}

ErrCode createBinaryData(IBinaryData** obj, SizeT size)
{
    return createObjectChecked<IBinaryData, BinaryDataImpl>(obj, size);
}

StringPtr String(std::string_view text)
{
    return StringPtr::adopt(createObject<IString, StringImpl>(text.data(), text.size()));
}

BooleanPtr Boolean(bool value)
{
    return BooleanPtr::adopt(createObject<IBoolean, BooleanImpl>(value ? True : False));
}

IntegerPtr Integer(Int value)
{
    return IntegerPtr::adopt(createObject<IInteger, IntegerImpl>(value));
}

FloatPtr Floating(Float value)
{
    return FloatPtr::adopt(createObject<IFloat, FloatImpl>(value));
}

RatioPtr Ratio(Int numerator, Int denominator)
{
    return RatioPtr::adopt(createObject<IRatio, RatioImpl>(numerator, denominator));
}

ComplexNumberPtr ComplexNumber(Float real, Float imaginary)
{
    return ComplexNumberPtr::adopt(
        createObject<IComplexNumber, ComplexNumberImpl>(ComplexFloat64{real, imaginary}));
}

BinaryDataPtr BinaryData(SizeT size)
{
    return BinaryDataPtr::adopt(createObject<IBinaryData, BinaryDataImpl>(size));
}

namespace {

// Signed overflow is undefined in C++, so it has to be detected by the builtin during the
// multiplication, not by looking at the result afterwards.
Int checkedMultiply(Int a, Int b)
{
    Int result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        throw OutOfRangeException("The product of the ratios does not fit 64 bits.");
    return result;
}

} // namespace

RatioPtr RatioPtr::operator*(const RatioPtr& other) const
{
    // Cross-reducing first keeps the terms small, so fewer products overflow.
    const auto left = simplify();
    const auto right = other.simplify();
    // Each numerator is reduced against the other ratio's denominator. For 2/3 * 3/4, g1 is gcd(2,
    // 4) = 2 and g2 is gcd(3, 3) = 3, so the products are 1 * 1 and 1 * 2, giving 1/2.
    const Int g1 = std::gcd(left.getNumerator(), right.getDenominator());
    const Int g2 = std::gcd(right.getNumerator(), left.getDenominator());
    const Int numerator =
        checkedMultiply(left.getNumerator() / (g1 ? g1 : 1), right.getNumerator() / (g2 ? g2 : 1));
    const Int denominator = checkedMultiply(left.getDenominator() / (g2 ? g2 : 1),
                                            right.getDenominator() / (g1 ? g1 : 1));
    return Ratio(numerator, denominator).simplify();
}

RatioPtr RatioPtr::operator*(Int factor) const
{
    // The factor becomes factor/1, so it is reduced and checked for overflow like any other ratio.
    return *this * Ratio(factor, 1);
}

namespace detail {

// The createValueObject overloads return a raw pointer whose reference belongs to the caller, who
// must adopt or release it.
IBaseObject* createValueObject(bool value)
{
    return static_cast<IBoolean*>(createObject<IBoolean, BooleanImpl>(value ? True : False));
}

IBaseObject* createValueObject(Int value)
{
    return static_cast<IInteger*>(createObject<IInteger, IntegerImpl>(value));
}

IBaseObject* createValueObject(Float value)
{
    return static_cast<IFloat*>(createObject<IFloat, FloatImpl>(value));
}

// Without this overload a string literal would become a boolean, since a pointer converts to bool
// more readily than to std::string. The text must not be null, because strlen reads it.
IBaseObject* createValueObject(const char* value)
{
    return static_cast<IString*>(createObject<IString, StringImpl>(value, std::strlen(value)));
}

IBaseObject* createValueObject(const std::string& value)
{
    return static_cast<IString*>(createObject<IString, StringImpl>(value.data(), value.size()));
}

std::string objectToString(IBaseObject* object)
{
    IString* text = nullptr;
    // The object must not be null. The result code is checked before the text is used, and adopt
    // then takes over the reference that toString handed out.
    checkErrorInfo(object->toString(&text));
    return StringPtr::adopt(text).toStdString();
}

} // namespace detail

} // namespace daq
