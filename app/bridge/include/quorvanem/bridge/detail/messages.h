#pragma once

// The typed messages between the UI thread and the worker. They carry values
// only (Qt containers share their data with atomic counts, models are
// immutable), so nothing is shared mutably between the threads.

#include "quorvanem/bridge/isolate_command.h"
#include "quorvanem/bridge/opendaq_result.h"
#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QVariantList>
#include <optional>
#include <string>
#include <variant>

namespace bridge::detail {

// A polling request carries id 0; its reply is keyed by the command.
struct RequestMessage
{
    qint64 id = 0;
    IsolateCommand command = IsolateCommand::shutdown;
    QVariantList arguments;
};

using ReplyKey = std::variant<qint64, IsolateCommand>;

// The number, or "IsolateCommand." and the name.
std::string replyKeyText(const ReplyKey& key);

// No result: the worker has no engine yet.
struct ReplyMessage
{
    ReplyKey key;
    std::optional<OpenDAQResult> result;
};

} // namespace bridge::detail

QUORVANEM_DECLARE_METATYPE(bridge::detail::RequestMessage)
QUORVANEM_DECLARE_METATYPE(bridge::detail::ReplyMessage)
