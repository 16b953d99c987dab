/*
 * Turns the end of a device write into a PropertyWriteResult, so that callers branch on a value
 * instead of catching exceptions. propertyWriteOutcome() awaits the write under a time limit; what
 * is thrown there goes to propertyWriteFailure(), which sorts it into a text, a timeout flag and a
 * same-as-default flag.
 */
#include "quorvane_m/connection/property_write_result.h"

#include "quorvanem/common/async.h"

namespace connection {

namespace {
const QString kTimedOut = QStringLiteral("Operation timed out");
}

bool mentionsTimeout(const QString& text)
{
    return text.contains(QLatin1String("timed out"), Qt::CaseInsensitive);
}

// error must not be null, as rethrowing a null exception_ptr is undefined.
PropertyWriteFailed propertyWriteFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const common::TimeoutError&) {
        return {kTimedOut, true, false};
    } catch (const std::exception& raised) {
        const QString text = QString::fromUtf8(raised.what());
        // A timeout may also arrive as mere text, so "Request Timed Out" sets the timeout flag
        // too; the default phrase must match in case.
        return {text, mentionsTimeout(text),
                text.contains(QLatin1String("value is the same as the default"))};
    } catch (...) {
        return {QStringLiteral("Unknown error"), false, false};
    }
}

QCoro::Task<PropertyWriteResult> propertyWriteOutcome(QCoro::Task<bool> write,
                                                      std::chrono::milliseconds limit)
{
    try {
        // The text is named: temporaries of a co_await's arguments are not safe here.
        std::string what = "Operation timed out";
        const bool accepted =
            co_await common::withTimeout(std::move(write), limit, std::move(what));
        if (accepted)
            co_return PropertyWriteOk{true};
        co_return PropertyWriteFailed{QStringLiteral("Device rejected the value"), false, false};
    } catch (...) {
        co_return propertyWriteFailure(std::current_exception());
    }
}

} // namespace connection
