#pragma once

#include <coretypes/objectptr.h>
#include <coretypes/value_ptrs.h>
#include <memory>
#include <string>

namespace daq {

/*
 * Writes SDK objects as openDAQ's typed JSON: scalars as bare JSON values, every other kind as an
 * object whose first member "__type" names it. Compact by default; pretty output is indented by
 * four blanks. NotSerializableException for an object of a kind it cannot write (and for NaN or
 * infinite floats, which JSON has no form for).
 */
class JsonSerializer
{
public:
    explicit JsonSerializer(bool pretty = false);
    ~JsonSerializer();
    JsonSerializer(JsonSerializer&&) noexcept;
    JsonSerializer& operator=(JsonSerializer&&) noexcept;

    // Replaces any earlier output with the text of object (null writes null).
    void serialize(const BaseObjectPtr& object);
    StringPtr getOutput() const;
    const std::string& getOutputString() const;

private:
    bool m_pretty;
    std::string m_output;
};

// The "__type" that object is written with; empty for bare values (scalars, null) and for kinds
// that cannot be written.
std::string getSerializeId(const BaseObjectPtr& object);
bool isSerializable(const BaseObjectPtr& object);

// One compact text, the common case.
std::string toJsonString(const BaseObjectPtr& object);

} // namespace daq
