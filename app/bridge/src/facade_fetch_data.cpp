#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QPointer>

namespace bridge {

namespace {

const detail::RequestRow fetchDataRow{IsolateCommand::fetchData,
                                      QMetaType::fromType<FetchDataWire>(),
                                      detail::NoReplyOutcome::nothing, "",
                                      detail::FailureOutcome::raise};

} // namespace

QCoro::Task<> OpenDAQFlutter::fetchData(QStringList signalIds)
{
    QPointer<OpenDAQFlutter> guard(this);
    const QVariantList items{signalIds};
    auto answer = co_await request(fetchDataRow, items);
    if (!guard || answer.kind != detail::Answer::Kind::value)
        co_return;
    // The answer is the wire's only holder by now, so this takes the block over.
    auto* wire = static_cast<FetchDataWire*>(answer.value.data());
    Q_EMIT fetchDataStream(FetchDataWireMaterialize::materialize(std::move(*wire)));
}

} // namespace bridge
