#pragma once

#include <quorvanem/common/fixed_text.h>

namespace gauges {

using common::toExponential;
using common::toFixed;

} // namespace gauges
