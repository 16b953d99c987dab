#pragma once

// The signal catalogue's message stream as the instruments receive it. The
// catalogue's state holder emits these forms; one channel per run carries them
// to every instrument, so both sides share one type.

#include "quorvanem/common/meta_type.h"
#include "quorvanem/common/signal_info.h"

#include <QMetaType>
#include <QObject>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace common {

// ["update", signals]: the whole catalogue after a reload.
struct SignalsUpdateMessage
{
    std::vector<SignalInfo> signalList;
};
// ["existence", id, false] for an id the catalogue lacks (used is then none),
// ["existence", id, ok, used] for one it holds.
struct SignalExistenceMessage
{
    std::string id;
    bool ok = false;
    std::optional<bool> used;

    bool known() const { return used.has_value(); }
};
// ["reset"]: the live data hub dropped all recorder history.
struct SignalsResetMessage
{};

using SignalEventMessage =
    std::variant<SignalsUpdateMessage, SignalExistenceMessage, SignalsResetMessage>;

// "update", "existence" or "reset".
const char* messageKind(const SignalEventMessage& message);

// A broadcast to every listener; never closed.
class SignalEventChannel : public QObject
{
    Q_OBJECT

public:
    explicit SignalEventChannel(QObject* parent = nullptr);

    void publish(const common::SignalEventMessage& message);

Q_SIGNALS:
    void message(const common::SignalEventMessage& message);
};

} // namespace common

QUORVANEM_DECLARE_METATYPE(common::SignalEventMessage)
