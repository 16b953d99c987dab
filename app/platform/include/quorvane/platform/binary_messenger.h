#pragma once

// Routes encoded messages by channel name between the app and its plug-ins.
// Handlers and replies always run on the thread that owns the messenger (the UI
// thread), whichever thread sent the message.

#include <QObject>
#include <functional>
#include <string>
#include <unordered_map>

#include "quorvane/platform/standard_codec.h"

namespace platform {

// An empty reply means the receiver does not implement the message.
using BinaryReply = std::function<void(const ByteBuffer& reply)>;
using BinaryMessageHandler = std::function<void(const ByteBuffer& message, BinaryReply reply)>;

class BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject* parent = nullptr);

    // Replaces the channel's handler; an empty handler removes it.
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler);
    bool hasMessageHandler(const std::string& channel) const;

    // Delivers the message later on the messenger's thread. The reply callback (if
    // any) is called exactly once there: with the handler's reply, or empty when no
    // handler answers the channel or the handler dropped its reply unanswered.
    void send(const std::string& channel, ByteBuffer message, BinaryReply reply = {});

private:
    void deliver(const std::string& channel, const ByteBuffer& message, BinaryReply reply);

    std::unordered_map<std::string, BinaryMessageHandler> m_handlers;
};

} // namespace platform
