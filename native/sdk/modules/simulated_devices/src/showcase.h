#pragma once

// The showcase input: one property of every kind the app draws and edits, on
// the channel and its amplifier, so that the configuration screens meet each
// of them on the bench.

#include <coreobjects/property_object_ptr.h>
#include <opendaq/context.h>

namespace daq::sim {

inline constexpr const char* showcaseColor = "#80FF0000";

// A bridge measurement over a 5 V excitation, its ranges in mV.
void addShowcaseAmplifier(const PropertyObjectPtr& amplifier);
// Functions and procedures with and without arguments, a list, a dictionary,
// a struct, a ratio, a complex number, an enumeration and a nested object.
void addShowcaseProperties(const ContextPtr& context, const PropertyObjectPtr& channel);

} // namespace daq::sim
