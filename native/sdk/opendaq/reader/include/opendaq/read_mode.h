#pragma once

#include <cstdint>

namespace daq {

// What a reader hands out: raw samples converted to the read type, samples after post
// scaling converted to the read type, or the raw bytes unchanged.
enum class ReadMode : uint32_t
{
    Unscaled = 0,
    Scaled = 1,
    RawValue = 2,
};

} // namespace daq
