#pragma once

#include "resource_lookup.h"

#include <span>

namespace quorvane_alert {

// The resources compiled into this library.
std::span<const ResourceEntry> embeddedResources();

} // namespace quorvane_alert
