#pragma once

// How the facade reads a reply: one row per request method, as data.

#include "quorvanem/bridge/connection_result.h"
#include "quorvanem/bridge/isolate_command.h"
#include "quorvanem/bridge/opendaq_result.h"

#include <QMetaType>
#include <QVariant>
#include <optional>
#include <string>
#include <string_view>

namespace bridge::detail {

// What a reply of nothing (no engine, no worker) gives.
enum class NoReplyOutcome
{
    raise,      // GenericException with the row's text (and argument text)
    nothing,    // the method answers nothing
    returnTrue, // the method answers true
};

// What a failure gives.
enum class FailureOutcome
{
    raise,             // GenericException carrying the failure's exception
    unsupported,       // UnsupportedError with the exception's text
    connectionFailure, // a ConnectionFailure with the mapped ConnectionError
    returnFalse,
    returnReply, // the failure itself is the answer
    returnTrue,
    nothing, // the failure is not looked at
};

struct RequestRow
{
    IsolateCommand command;
    // The exact type a success must hold; invalid: any value.
    QMetaType successType;
    NoReplyOutcome noReply;
    std::string_view noReplyText;
    FailureOutcome failure;
    // Whether the call has the facade's call time limit.
    bool timed = false;
};

// What the reading gave the request method.
struct Answer
{
    enum class Kind
    {
        value,
        nothing,
        connectionError,
        reply
    };

    Kind kind = Kind::nothing;
    QVariant value;
    ConnectionError connectionError = ConnectionError::noError;
    std::optional<OpenDAQResult> reply;
};

// Reads a reply by the row's outcomes; raises what the row raises, and
// GenericException "Unexpected result type: <name>" for a success of another
// type. `argumentText` follows the no-reply text.
Answer readReply(const RequestRow& row, const std::optional<OpenDAQResult>& reply,
                 const std::string& argumentText = {});

} // namespace bridge::detail
