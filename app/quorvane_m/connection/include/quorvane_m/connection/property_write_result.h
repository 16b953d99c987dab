#pragma once

// The answer of every property write and function or procedure call, and the
// one rule that turns a write's outcome into it.

#include <QString>
#include <QVariant>
#include <chrono>
#include <exception>
#include <qcoro/qcorotask.h>
#include <variant>

namespace connection {

struct PropertyWriteOk
{
    QVariant value;
};

struct PropertyWriteFailed
{
    QString message;
    bool timedOut = false;
    bool sameAsDefault = false;
};

using PropertyWriteResult = std::variant<PropertyWriteOk, PropertyWriteFailed>;

inline constexpr std::chrono::seconds kPropertyWriteLimit{120};

// "timed out" in any case.
bool mentionsTimeout(const QString& text);

// What a failed write or call raised, as a failure: a time-out of the app or of
// the bridge says "Operation timed out"; any other error carries its text.
PropertyWriteFailed propertyWriteFailure(const std::exception_ptr& error);

// Awaits a write at most `limit` and never raises: true is accepted, false
// "Device rejected the value", errors as propertyWriteFailure says.
QCoro::Task<PropertyWriteResult>
propertyWriteOutcome(QCoro::Task<bool> write,
                     std::chrono::milliseconds limit = kPropertyWriteLimit);

} // namespace connection
