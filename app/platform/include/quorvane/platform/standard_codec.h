#pragma once

// The standard message codec's binary encoding, and the method codec built on it.
// Every value that crosses a channel goes through these bytes, so a plug-in
// built apart from the app only has to agree on the format.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane/platform/encodable_value.h"
#include "quorvane/platform/method_call.h"

namespace platform {

using ByteBuffer = std::vector<std::uint8_t>;

class CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class StandardMessageCodec
{
public:
    static ByteBuffer encode(const EncodableValue& value);
    // Throws CodecError on truncated or malformed input.
    static EncodableValue decode(const ByteBuffer& bytes);
};

class StandardMethodCodec
{
public:
    static ByteBuffer encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const ByteBuffer& bytes);

    static ByteBuffer encodeSuccessEnvelope(const EncodableValue& result);
    static ByteBuffer encodeErrorEnvelope(const std::string& code, const std::string& message,
                                          const EncodableValue& details);
    // An empty reply means "not implemented", as the toolkit's messenger sends it.
    static MethodResponse decodeEnvelope(const ByteBuffer& bytes);
};

} // namespace platform
