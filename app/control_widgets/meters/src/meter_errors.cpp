#include "quorvane/meters/meter_errors.h"

#include <QDebug>

namespace instruments {

namespace {

std::function<void(const QString&)>& meterErrorSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void setMeterErrorSink(std::function<void(const QString&)> sink)
{
    meterErrorSink() = std::move(sink);
}

void reportMeterError(const QString& message)
{
    if (meterErrorSink())
        meterErrorSink()(message);
    else
        qWarning().noquote() << message;
}

} // namespace instruments
