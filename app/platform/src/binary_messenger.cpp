/*
 * Routes binary messages by channel name to registered handlers and brings back one reply per
 * delivered message. send() only queues the message on the messenger's thread; deliver() later
 * looks up the handler, so one installed between the two still gets it. The reply travels through
 * a shared ReplyOnce, which lets the first answer through and sends an empty one if the last
 * holder goes away unanswered.
 */
#include "quorvane/platform/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <memory>

namespace platform {

namespace {

// Answers exactly once: with the first reply given, or empty if the handler
// forgot to answer.
class ReplyOnce
{
public:
    explicit ReplyOnce(BinaryReply reply) : m_reply(std::move(reply)) {}
    ~ReplyOnce()
    {
        if (m_reply)
            m_reply({});
    }
    void operator()(const ByteBuffer& bytes)
    {
        if (!m_reply)
            return;
        // The slot is emptied before the call, so a reply that leads back here finds it already
        // used.
        auto reply = std::move(m_reply);
        m_reply = nullptr;
        reply(bytes);
    }

private:
    BinaryReply m_reply;
};

} // namespace

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

void BinaryMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

bool BinaryMessenger::hasMessageHandler(const std::string& channel) const
{
    return m_handlers.contains(channel);
}

void BinaryMessenger::send(const std::string& channel, ByteBuffer message, BinaryReply reply)
{
    // Queued even from the same thread, so send() returns before the handler runs.
    QMetaObject::invokeMethod(
        this,
        [this, channel, message = std::move(message), reply = std::move(reply)]() mutable {
            deliver(channel, message, std::move(reply));
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const std::string& channel, const ByteBuffer& message,
                              BinaryReply reply)
{
    // Shared because the answer below can be copied: the copies use up one slot, and the empty
    // fallback waits until the last is gone.
    auto once = std::make_shared<ReplyOnce>(reply ? std::move(reply) : BinaryReply([](auto&) {}));
    // A reply given from another thread still reaches the caller on ours.
    QPointer<BinaryMessenger> self(this);
    BinaryReply answer = [self, once](const ByteBuffer& bytes) {
        if (!self)
            return;
        if (QThread::currentThread() == self->thread()) {
            (*once)(bytes);
            return;
        }
        QMetaObject::invokeMethod(self.data(), [once, bytes] { (*once)(bytes); },
                                  Qt::QueuedConnection);
    };

    const auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) {
        answer({});
        return;
    }
    // Copy: the handler may replace itself while it runs.
    BinaryMessageHandler handler = it->second;
    handler(message, std::move(answer));
}

} // namespace platform
