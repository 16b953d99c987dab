#pragma once

#include <coretypes/function_ptr.h>
#include <coretypes/objectptr.h>
#include <string_view>

namespace daq {

/*
 * Reads openDAQ's typed JSON back into SDK objects. Integers stay integers and floats stay floats.
 *
 * context: a type manager, needed for structs and enumerations (whose types it holds); none
 * otherwise. factory: called for every object with a "__type" as factory(typeId, objectText,
 * context); a non-null result is used as the object, null falls back to the built-in readers.
 *
 * Failures: DeserializeException (malformed text, a wrong member type, a missing member, a value
 * out of range, nesting deeper than maxNestingDepth), DeserializeNoTypeException (an object without
 * "__type"), DeserializeUnknownTypeException (a "__type" nobody reads).
 */
class JsonDeserializer
{
public:
    static constexpr int maxNestingDepth = 64;

    BaseObjectPtr deserialize(std::string_view text, const BaseObjectPtr& context = nullptr,
                              const FunctionPtr& factory = nullptr) const;
};

} // namespace daq
