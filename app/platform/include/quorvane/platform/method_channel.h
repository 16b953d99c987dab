#pragma once

#include <functional>
#include <memory>
#include <string>

#include "quorvane/platform/binary_messenger.h"
#include "quorvane/platform/method_call.h"

namespace platform {

// The answer to one incoming call. The first answer counts; a result dropped
// without an answer replies "not implemented".
class MethodResult
{
public:
    // `reply` is shared with the channel, so that a handler that throws can still
    // be answered with an error after its result object is gone.
    explicit MethodResult(std::shared_ptr<BinaryReply> reply);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& value = {});
    void error(const std::string& code, const std::string& message = {},
               const EncodableValue& details = {});
    void notImplemented();

    bool answered() const { return !*m_reply; }

private:
    void send(const ByteBuffer& bytes);

    std::shared_ptr<BinaryReply> m_reply;
    int m_uncaughtAtCreation;
};

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

// A named channel on a messenger. The channel object is a light handle: the
// handler it installs stays registered under the name after the object is gone,
// as the toolkit's channels behave.
class MethodChannel
{
public:
    MethodChannel(BinaryMessenger* messenger, std::string name);

    const std::string& name() const { return m_name; }

    // An empty handler removes the channel's handler. A handler that throws is
    // answered with the error "UNHANDLED_EXCEPTION".
    void setMethodCallHandler(MethodCallHandler handler);

    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      MethodResponseCallback onResponse = {});

private:
    BinaryMessenger* m_messenger;
    std::string m_name;
};

} // namespace platform
