/*
 * Represents one request on the worker's side: it checks the arguments, then posts at most one
 * reply to the sink under the key chosen at construction. The sink is held by pointer and must
 * outlive the request.
 */
#include "quorvanem/bridge/detail/request.h"

#include <stdexcept>
#include <utility>

namespace bridge::detail {

std::string replyKeyText(const ReplyKey& key)
{
    if (const auto* id = std::get_if<qint64>(&key))
        return std::to_string(*id);
    return commandText(std::get<IsolateCommand>(key));
}

// Polling commands are answered under their command, others under their message id.
Request::Request(const RequestMessage& message, ReplySink& replyTo)
    : m_key(isPollingCommand(message.command) ? ReplyKey(message.command) : ReplyKey(message.id)),
      m_replyTo(&replyTo), m_command(message.command), m_arguments(message.arguments)
{}

void Request::reply(std::optional<OpenDAQResult> result)
{
    if (m_replied)
        return;
    // Set before posting, so that a failing post cannot lead to a second reply.
    m_replied = true;
    m_replyTo->postReply(ReplyMessage{m_key, std::move(result)});
}

// Goes through reply, so an error raised after a reply was posted is dropped.
void Request::replyWithError(const std::string& error)
{
    reply(OpenDAQResult::generalFailure(commandText(m_command) +
                                        " failed in the worker isolate: " + error));
}

// Arguments beyond the listed types are not examined.
void Request::checkArguments(const std::vector<QMetaType>& types) const
{
    qsizetype position = 0;
    for (const auto& type : types)
        checkArgument(position++, type);
}

// Positions count from 0 but messages from 1: a missing position 2 reads "argument 3 is missing".
void Request::checkArgument(qsizetype position, QMetaType type) const
{
    if (position >= m_arguments.size())
        throw std::invalid_argument("argument " + std::to_string(position + 1) + " is missing");
    const auto& argument = m_arguments.at(position);
    if (argument.metaType() != type)
        throw std::invalid_argument("argument " + std::to_string(position + 1) + " is " +
                                    readableTypeName(argument) + ", expected " +
                                    readableTypeName(type));
}

} // namespace bridge::detail
