#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QPointer>

namespace bridge {

namespace {

const detail::RequestRow fetchDataRow{
    IsolateCommand::fetchData, QMetaType::fromType<FetchDataWire>(),
    detail::NoReplyOutcome::nothing, "", detail::FailureOutcome::raise};

} // namespace

QCoro::Task<> OpenDAQFlutter::fetchData(QStringList signalIds)
{
    QPointer<OpenDAQFlutter> guard(this);
    const QVariantList items{signalIds};
    auto answer = co_await request(fetchDataRow, items);
    if (!guard || answer.kind != detail::Answer::Kind::value)
        co_return;
    const auto* wire = static_cast<const FetchDataWire*>(answer.value.constData());
    Q_EMIT fetchDataStream(FetchDataWireMaterialize::materialize(*wire));
}

} // namespace bridge
