#pragma once

#include <quorvanem/common/run_to_end.h>

namespace testing_support {

using common::runToEnd;

} // namespace testing_support
