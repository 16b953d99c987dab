#include <opendaq/sample_type.h>

namespace daq {

const char* sampleTypeToString(SampleType type)
{
    static constexpr const char* names[SampleTypeCount] = {
        "Undefined",      "Float32",        "Float64", "UInt8",  "Int8",   "UInt16",
        "Int16",          "UInt32",         "Int32",   "UInt64", "Int64",  "RangeInt64",
        "ComplexFloat32", "ComplexFloat64", "Binary",  "String", "Struct", "Null"};
    const auto index = static_cast<uint32_t>(type);
    return index < SampleTypeCount ? names[index] : "Invalid";
}

} // namespace daq
