#pragma once

// A status value as the screens name it.

#include "quorvanem/bridge/daq_types.h"

#include <QString>

namespace bridge {

// An enumeration's value or a text as it is; any other value's display text.
QString valueName(const DaqType& value);

} // namespace bridge
