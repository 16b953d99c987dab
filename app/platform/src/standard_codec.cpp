/*
 * Converts values to and from tagged bytes and builds method calls and reply envelopes from them.
 * Writer and Reader mirror each other: a value is a tag, then where needed a count, padding and
 * data, and containers recurse with a growing depth. Padding is counted from the start of the
 * whole buffer, so one Writer or Reader must handle a complete message; parts encoded separately
 * cannot simply be joined. Reader checks the remaining length before it reads, and the decoders
 * refuse leftover bytes with a CodecError.
 */
#include "quorvane/platform/standard_codec.h"

#include <cstring>
#include <limits>

namespace platform {

namespace {

// These numbers are the bytes on the wire, so both ends must agree on them; renumbering makes
// existing messages unreadable.
enum class Tag : std::uint8_t
{
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    // Writer never produces this tag and Reader refuses it as an unknown type.
    LargeInt = 5,
    Float64 = 6,
    String = 7,
    UInt8List = 8,
    Int32List = 9,
    Int64List = 10,
    Float64List = 11,
    List = 12,
    Map = 13,
    Float32List = 14,
};

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 256;

class Writer
{
public:
    explicit Writer(ByteBuffer& out) : m_out(out) {}

    void byte(std::uint8_t b) { m_out.push_back(b); }
    void tag(Tag t) { byte(static_cast<std::uint8_t>(t)); }

    // Copies the value as it lies in memory, so the bytes have the machine's own order and the
    // reader must share it.
    template <typename T>
    void raw(const T& value)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        m_out.insert(m_out.end(), p, p + sizeof(T));
    }

    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + size);
    }

    // Counts below 254 take one byte; 254 and 255 announce a 16-bit or 32-bit count. So 253 is one
    // byte, 300 is 254 and two bytes, and 70000 is 255 and four bytes.
    void size(std::size_t n)
    {
        if (n < 254) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(static_cast<std::uint16_t>(n));
        } else {
            if (n > std::numeric_limits<std::uint32_t>::max())
                throw CodecError("value too large for the standard codec");
            byte(255);
            raw(static_cast<std::uint32_t>(n));
        }
    }

    // Pads with zeros up to a multiple measured from the buffer's start: a lone double has its tag
    // at 0, zeros at 1 to 7 and its data at 8.
    void align(std::size_t alignment)
    {
        while (m_out.size() % alignment != 0)
            byte(0);
    }

    // The padding follows the count and is written for empty lists too. Two 32-bit items at the
    // start of a buffer give tag, count, two zeros, then data from 4 to 11.
    template <typename T>
    void typedList(Tag t, const std::vector<T>& items)
    {
        tag(t);
        size(items.size());
        if constexpr (sizeof(T) > 1)
            align(sizeof(T));
        bytes(items.data(), items.size() * sizeof(T));
    }

    void value(const EncodableValue& v, int depth)
    {
        // The top value has depth 0, so 256 levels below it pass and the next one throws; Reader
        // applies the same limit.
        if (depth > kMaxDepth)
            throw CodecError("value nested too deeply");
        std::visit(
            [this, depth](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    tag(Tag::Null);
                } else if constexpr (std::is_same_v<T, bool>) {
                    tag(x ? Tag::True : Tag::False);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    tag(Tag::Int32);
                    raw(x);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    tag(Tag::Int64);
                    raw(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    tag(Tag::Float64);
                    align(8);
                    raw(x);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    tag(Tag::String);
                    size(x.size());
                    bytes(x.data(), x.size());
                } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                    typedList(Tag::UInt8List, x);
                } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                    typedList(Tag::Int32List, x);
                } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                    typedList(Tag::Int64List, x);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    typedList(Tag::Float64List, x);
                } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                    typedList(Tag::Float32List, x);
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    tag(Tag::List);
                    size(x.size());
                    for (const auto& item : x)
                        value(item, depth + 1);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    tag(Tag::Map);
                    size(x.size());
                    for (const auto& [key, item] : x) {
                        value(key, depth + 1);
                        value(item, depth + 1);
                    }
                }
            },
            v.variant());
    }

private:
    ByteBuffer& m_out;
};

// m_pos never passes the end of the buffer, because every step forward is checked first. That
// keeps the subtraction of position from size from wrapping in the checks.
class Reader
{
public:
    explicit Reader(const ByteBuffer& in) : m_in(in) {}

    bool atEnd() const { return m_pos == m_in.size(); }

    std::uint8_t byte()
    {
        need(1);
        return m_in[m_pos++];
    }

    template <typename T>
    T raw()
    {
        need(sizeof(T));
        T value;
        // Copied rather than read through a pointer, because integers are not padded and may start
        // at an odd position.
        std::memcpy(&value, m_in.data() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }

    std::size_t size()
    {
        const std::uint8_t first = byte();
        if (first < 254)
            return first;
        if (first == 254)
            return raw<std::uint16_t>();
        return raw<std::uint32_t>();
    }

    void align(std::size_t alignment)
    {
        const std::size_t mod = m_pos % alignment;
        if (mod != 0) {
            need(alignment - mod);
            m_pos += alignment - mod;
        }
    }

    template <typename T>
    std::vector<T> typedList()
    {
        const std::size_t count = size();
        if constexpr (sizeof(T) > 1)
            align(sizeof(T));
        // Dividing the rest avoids the overflow that multiplying a huge count could cause: with 10
        // bytes left, 10 / 4 allows two 32-bit items and a count of 3 throws.
        if (count > (m_in.size() - m_pos) / sizeof(T))
            throw CodecError("truncated message");
        std::vector<T> items(count);
        std::memcpy(items.data(), m_in.data() + m_pos, count * sizeof(T));
        m_pos += count * sizeof(T);
        return items;
    }

    EncodableValue value(int depth)
    {
        if (depth > kMaxDepth)
            throw CodecError("value nested too deeply");
        // A byte that matches no tag is still a valid Tag value, since the underlying type is
        // fixed; it passes the switch and reaches the throw.
        const auto t = static_cast<Tag>(byte());
        switch (t) {
        case Tag::Null:
            return {};
        case Tag::True:
            return true;
        case Tag::False:
            return false;
        case Tag::Int32:
            return raw<std::int32_t>();
        case Tag::Int64:
            return raw<std::int64_t>();
        case Tag::Float64:
            align(8);
            return raw<double>();
        case Tag::String: {
            const std::size_t n = size();
            need(n);
            std::string text(reinterpret_cast<const char*>(m_in.data() + m_pos), n);
            m_pos += n;
            return text;
        }
        case Tag::UInt8List:
            return typedList<std::uint8_t>();
        case Tag::Int32List:
            return typedList<std::int32_t>();
        case Tag::Int64List:
            return typedList<std::int64_t>();
        case Tag::Float64List:
            return typedList<double>();
        case Tag::Float32List:
            return typedList<float>();
        case Tag::List: {
            const std::size_t n = size();
            // Each item takes at least one byte: a count beyond the rest is a lie.
            need(n);
            EncodableList items;
            items.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                items.push_back(value(depth + 1));
            return items;
        }
        case Tag::Map: {
            const std::size_t n = size();
            // An entry takes at least two bytes, so this is only a first bound; the reads in the
            // loop catch a map that is cut short.
            need(n);
            EncodableMap items;
            for (std::size_t i = 0; i < n; ++i) {
                // The key gets its own statement because an assignment evaluates its right side
                // first, which would read the value before the key. A repeated key keeps the last
                // value.
                EncodableValue key = value(depth + 1);
                items[std::move(key)] = value(depth + 1);
            }
            return items;
        }
        case Tag::LargeInt:
            break;
        }
        throw CodecError("unknown value type " + std::to_string(static_cast<int>(t)));
    }

private:
    void need(std::size_t n) const
    {
        // Written as a subtraction because m_pos + n could wrap for a large n.
        if (n > m_in.size() - m_pos)
            throw CodecError("truncated message");
    }

    const ByteBuffer& m_in;
    std::size_t m_pos = 0;
};

} // namespace

ByteBuffer StandardMessageCodec::encode(const EncodableValue& value)
{
    ByteBuffer out;
    Writer(out).value(value, 0);
    return out;
}

EncodableValue StandardMessageCodec::decode(const ByteBuffer& bytes)
{
    Reader reader(bytes);
    EncodableValue v = reader.value(0);
    if (!reader.atEnd())
        throw CodecError("trailing bytes after value");
    return v;
}

ByteBuffer StandardMethodCodec::encodeMethodCall(const MethodCall& call)
{
    ByteBuffer out;
    Writer writer(out);
    // Name and arguments share one buffer: with the name "ab" taking bytes 0 to 3, a double
    // argument has its tag at 4, padding to 7 and data at 8.
    writer.value(call.method, 0);
    writer.value(call.arguments, 0);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const ByteBuffer& bytes)
{
    Reader reader(bytes);
    EncodableValue name = reader.value(0);
    const auto* method = name.getIf<std::string>();
    if (!method)
        throw CodecError("method call without a method name");
    // Arguments are required: a call without them carries an explicit null, and a message ending
    // after the name throws.
    MethodCall call{*method, reader.value(0)};
    if (!reader.atEnd())
        throw CodecError("trailing bytes after method call");
    return call;
}

ByteBuffer StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result)
{
    ByteBuffer out;
    Writer writer(out);
    // The kind byte shifts the padding: a double result has its tag at 1, six zeros and its data
    // at 8.
    writer.byte(0);
    writer.value(result, 0);
    return out;
}

ByteBuffer StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                    const std::string& message,
                                                    const EncodableValue& details)
{
    ByteBuffer out;
    Writer writer(out);
    writer.byte(1);
    writer.value(code, 0);
    // An empty message travels as null, and decodeEnvelope() turns null back into empty text.
    writer.value(message.empty() ? EncodableValue() : EncodableValue(message), 0);
    writer.value(details, 0);
    return out;
}

MethodResponse StandardMethodCodec::decodeEnvelope(const ByteBuffer& bytes)
{
    if (bytes.empty())
        return MethodNotImplemented{};
    Reader reader(bytes);
    const std::uint8_t kind = reader.byte();
    if (kind == 0) {
        MethodSuccess success{reader.value(0)};
        if (!reader.atEnd())
            throw CodecError("trailing bytes after envelope");
        return success;
    }
    if (kind != 1)
        throw CodecError("unknown envelope kind");
    EncodableValue code = reader.value(0);
    EncodableValue message = reader.value(0);
    EncodableValue details = reader.value(0);
    if (!reader.atEnd())
        throw CodecError("trailing bytes after envelope");
    const auto* codeText = code.getIf<std::string>();
    if (!codeText)
        throw CodecError("error envelope without a code");
    // Only the code must be text; a message of another type is read as empty.
    const auto* messageText = message.getIf<std::string>();
    return MethodError{*codeText, messageText ? *messageText : std::string(), std::move(details)};
}

} // namespace platform
