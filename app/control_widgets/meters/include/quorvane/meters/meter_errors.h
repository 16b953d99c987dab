#pragma once

// Where the gauges' own failure reports go; the app routes them to its error
// log. Without a sink they go to the debug console.

#include <QString>
#include <functional>

namespace instruments {

void setMeterErrorSink(std::function<void(const QString&)> sink);
void reportMeterError(const QString& message);

} // namespace instruments
