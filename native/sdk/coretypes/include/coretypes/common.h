#pragma once

#include <cstddef>
#include <cstdint>

namespace daq {

using ErrCode = uint32_t;
using Int = int64_t;
using Float = double;
using Bool = uint8_t;
using SizeT = size_t;
using CharPtr = char*;
using ConstCharPtr = const char*;

constexpr Bool True = 1;
constexpr Bool False = 0;

struct ComplexFloat64
{
    double real = 0.0;
    double imaginary = 0.0;

    friend bool operator==(const ComplexFloat64&, const ComplexFloat64&) = default;
};

// The numbers cross the C bindings unchanged; Undefined is deliberately not 14.
enum CoreType : uint32_t
{
    ctBool = 0,
    ctInt = 1,
    ctFloat = 2,
    ctString = 3,
    ctList = 4,
    ctDict = 5,
    ctRatio = 6,
    ctProc = 7,
    ctObject = 8,
    ctBinaryData = 9,
    ctFunc = 10,
    ctComplexNumber = 11,
    ctStruct = 12,
    ctEnumeration = 13,
    ctUndefined = 0xFFFF,
};

// Name of a core type as types and texts show it, e.g. "Int".
const char* coreTypeToString(CoreType type);

} // namespace daq
