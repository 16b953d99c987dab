/*
 * Turns method calls and their answers into bytes for the messenger and back. For an incoming call
 * the messenger's handler puts the raw reply in a shared slot, decodes the call and gives the
 * app's handler a MethodResult on that slot; whoever empties the slot first has answered. For an
 * outgoing call the reply envelope is decoded into a MethodResponse before the callback sees it.
 * Decoding failures become errors with codes of their own.
 */
#include "quorvane/platform/method_channel.h"

#include <QDebug>
#include <exception>

namespace platform {

namespace {

void answerOnce(BinaryReply& slot, const ByteBuffer& bytes)
{
    if (!slot) {
        qWarning("MethodResult: a call was answered twice; the second answer is dropped");
        return;
    }
    // Emptying the slot first makes answered() true and blocks a second answer while the reply is
    // still running.
    BinaryReply reply = std::move(slot);
    slot = nullptr;
    reply(bytes);
}

} // namespace

// The count is stored, not just compared with zero, so that a result made while some other
// exception unwinds still sends its default answer.
MethodResult::MethodResult(std::shared_ptr<BinaryReply> reply)
    : m_reply(std::move(reply)), m_uncaughtAtCreation(std::uncaught_exceptions())
{
}

MethodResult::~MethodResult()
{
    // While a throwing handler unwinds, leave the answer to the channel's error reply.
    if (*m_reply && std::uncaught_exceptions() == m_uncaughtAtCreation)
        notImplemented();
}

void MethodResult::send(const ByteBuffer& bytes)
{
    answerOnce(*m_reply, bytes);
}

void MethodResult::success(const EncodableValue& value)
{
    send(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string& code, const std::string& message,
                         const EncodableValue& details)
{
    send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented()
{
    // An empty buffer is what decodeEnvelope() reads as "not implemented"; a success with null
    // still has two bytes.
    send({});
}

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler), name = m_name](const ByteBuffer& message,
                                                              BinaryReply reply) {
            auto slot = std::make_shared<BinaryReply>(std::move(reply));
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const std::exception& e) {
                answerOnce(*slot, StandardMethodCodec::encodeErrorEnvelope("BAD_METHOD_CALL",
                                                                           e.what(), {}));
                return;
            }
            std::string what = "unknown exception";
            try {
                handler(call, std::make_unique<MethodResult>(slot));
                return;
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            qWarning() << "method channel" << name.c_str() << "handler threw:" << what.c_str();
            // If the handler answered before it threw, that answer stands and the exception is
            // only logged.
            if (*slot)
                answerOnce(*slot, StandardMethodCodec::encodeErrorEnvelope("UNHANDLED_EXCEPTION",
                                                                           what, {}));
        });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 MethodResponseCallback onResponse)
{
    // Encoding comes before queueing, so a value that cannot be encoded throws to the caller and
    // nothing is sent.
    ByteBuffer message = StandardMethodCodec::encodeMethodCall({method, arguments});
    BinaryReply reply;
    if (onResponse) {
        reply = [onResponse = std::move(onResponse)](const ByteBuffer& bytes) {
            MethodResponse response;
            try {
                response = StandardMethodCodec::decodeEnvelope(bytes);
            } catch (const std::exception& e) {
                response = MethodError{"BAD_ENVELOPE", e.what(), {}};
            }
            // Outside the try, so an exception from the callback is not mistaken for a bad
            // envelope.
            onResponse(response);
        };
    }
    m_messenger->send(m_name, std::move(message), std::move(reply));
}

} // namespace platform
