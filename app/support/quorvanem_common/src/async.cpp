#include "quorvanem/common/async.h"

namespace common {

namespace detail {
CompletionNotifier::CompletionNotifier() = default;
CompletionNotifier::~CompletionNotifier() = default;
} // namespace detail

bool isAlive(const QPointer<QObject>& guard) noexcept
{
    if (!guard)
        return false;
    const auto* holder = qobject_cast<const StateHolderBase*>(guard.data());
    return !holder || !holder->isClosed();
}

std::string describeException(const std::exception_ptr& error)
{
    if (!error)
        return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace common
