#pragma once

// Version-1 UUIDs for ids that the app makes (instrument ids among them). The
// node is random with its multicast bit set, never a network address.

#include <string>

namespace common {

// Lower case, as "6f1d2a80-3c4b-11f1-9b2e-8b5f0c7d2e11". Two calls in one
// process never give the same text.
std::string newUuidV1();

} // namespace common
