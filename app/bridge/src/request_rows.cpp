/*
 * Turns a worker's reply into an Answer or an exception, as the request's row directs. readReply
 * handles a missing reply first, then failures, and checks the type only of a success value.
 */
#include "quorvanem/bridge/detail/request_rows.h"

#include "quorvanem/bridge/errors.h"
#include "quorvanem/bridge/message_types.h"

namespace bridge::detail {

namespace {

Answer valueAnswer(QVariant value)
{
    Answer answer;
    answer.kind = Answer::Kind::value;
    answer.value = std::move(value);
    return answer;
}

// Call only with a failed reply, since several branches dereference its exception.
Answer readFailure(const RequestRow& row, const OpenDAQResult& reply)
{
    switch (row.failure) {
    case FailureOutcome::raise:
        throw GenericException(reply.exception());
    case FailureOutcome::unsupported:
        throw UnsupportedError(reply.exception()->toString());
    // Keeps the full reply beside the derived connection error, so the caller can still reach the
    // original exception.
    case FailureOutcome::connectionFailure: {
        Answer answer;
        answer.kind = Answer::Kind::connectionError;
        answer.connectionError = connectionErrorFor(*reply.exception());
        answer.reply = reply;
        return answer;
    }
    case FailureOutcome::returnFalse:
        return valueAnswer(false);
    case FailureOutcome::returnReply: {
        Answer answer;
        answer.kind = Answer::Kind::reply;
        answer.reply = reply;
        return answer;
    }
    case FailureOutcome::returnTrue:
        return valueAnswer(true);
    // Leaves the switch for the default Answer below, without an error.
    case FailureOutcome::nothing:
        break;
    }
    return {};
}

} // namespace

Answer readReply(const RequestRow& row, const std::optional<OpenDAQResult>& reply,
                 const std::string& argumentText)
{
    if (!reply) {
        switch (row.noReply) {
        case NoReplyOutcome::raise:
            throw GenericException(std::string(row.noReplyText) + argumentText);
        case NoReplyOutcome::returnTrue:
            return valueAnswer(true);
        case NoReplyOutcome::nothing:
            break;
        }
        return {};
    }
    if (reply->isFailure())
        return readFailure(row, *reply);
    // A row with an invalid success type accepts any value. Otherwise the match is exact, with no
    // conversion.
    if (row.successType.isValid() && reply->value().metaType() != row.successType)
        throw GenericException("Unexpected result type: " + readableTypeName(reply->value()));
    return valueAnswer(reply->value());
}

} // namespace bridge::detail
