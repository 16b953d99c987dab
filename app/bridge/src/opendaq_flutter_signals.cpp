// The facade's requests for the signal catalogue and latest values.

#include "quorvanem/bridge/opendaq_flutter.h"

namespace bridge {

namespace {

using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

const RequestRow getSignalsRow{
    IsolateCommand::getSignals, QMetaType::fromType<SignalInfoList>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to get signals.", FailureOutcome::raise};
// A missing reply is acceptable here, while a failure reply raises; that is why the text is empty
// and the method returns an optional.
const RequestRow getMultipleLatestSignalValueRow{
    IsolateCommand::getMultipleLatestSignalValue, QMetaType::fromType<LatestSignalValueMap>(),
    NoReplyOutcome::nothing, "", FailureOutcome::raise};

} // namespace

QCoro::Task<SignalInfoList> OpenDAQFlutter::getSignals(QStringList ids)
{
    // The whole id list is one item: two ids give a QVariantList of length one that holds a
    // QStringList of length two.
    const QVariantList items{ids};
    const auto answer = co_await request(getSignalsRow, items);
    co_return answer.value.value<SignalInfoList>();
}

QCoro::Task<std::optional<LatestSignalValueMap>>
OpenDAQFlutter::getMultipleLatestSignalValue(QStringList signalIds)
{
    const QVariantList items{signalIds};
    const auto answer = co_await request(getMultipleLatestSignalValueRow, items);
    // std::nullopt means that no value came back, which a caller can tell from an empty map in a
    // valid reply.
    if (answer.kind != detail::Answer::Kind::value)
        co_return std::nullopt;
    co_return answer.value.value<LatestSignalValueMap>();
}

} // namespace bridge
