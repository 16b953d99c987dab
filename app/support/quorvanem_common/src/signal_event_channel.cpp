#include "quorvanem/common/signal_event_channel.h"

namespace common {

namespace {
template <class... Ts>
struct KindOf : Ts...
{
    using Ts::operator()...;
};
template <class... Ts>
KindOf(Ts...) -> KindOf<Ts...>;
} // namespace

const char* messageKind(const SignalEventMessage& message)
{
    return std::visit(KindOf{[](const SignalsUpdateMessage&) { return "update"; },
                             [](const SignalExistenceMessage&) { return "existence"; },
                             [](const SignalsResetMessage&) {
                                 return "reset";
                             }},
                      message);
}

SignalEventChannel::SignalEventChannel(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<SignalEventMessage>();
}

void SignalEventChannel::publish(const SignalEventMessage& message)
{
    Q_EMIT this->message(message);
}

} // namespace common

QUORVANEM_DEFINE_METATYPE(common::SignalEventMessage)
