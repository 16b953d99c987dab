#pragma once

#include "quorvanem/bridge/detail/messages.h"
#include "quorvanem/bridge/message_types.h"

#include <QMetaType>
#include <optional>
#include <string>
#include <vector>

namespace bridge::detail {

// Where a request's one reply goes.
class ReplySink
{
public:
    virtual void postReply(ReplyMessage reply) = 0;

protected:
    ~ReplySink() = default;
};

// One request on the worker: its reply key, its command and its positional
// arguments, answered at most once.
class Request
{
public:
    Request(const RequestMessage& message, ReplySink& replyTo);

    const ReplyKey& key() const { return m_key; }
    IsolateCommand command() const { return m_command; }
    const QVariantList& arguments() const { return m_arguments; }
    bool replied() const { return m_replied; }

    // The first call posts (key, result); later calls post nothing.
    void reply(std::optional<OpenDAQResult> result);
    // A failure "<command> failed in the worker isolate: <error>".
    void replyWithError(const std::string& error);

    // The argument at `position` (0 is the first after the command), which
    // must be exactly a T; a missing or other-typed argument throws.
    template <typename T>
    T argument(qsizetype position) const
    {
        checkArgument(position, QMetaType::fromType<T>());
        return m_arguments.at(position).value<T>();
    }

    // Tests the leading arguments' types without reading them.
    void checkArguments(const std::vector<QMetaType>& types) const;

private:
    void checkArgument(qsizetype position, QMetaType type) const;

    ReplyKey m_key;
    ReplySink* m_replyTo;
    IsolateCommand m_command;
    QVariantList m_arguments;
    bool m_replied = false;
};

} // namespace bridge::detail
