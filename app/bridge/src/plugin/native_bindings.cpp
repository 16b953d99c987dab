/*
 * Looks up plug-in functions by name and converts data crossing the C boundary. A bound call
 * resolves its symbol on first use and throws if the lookup finds nothing. Texts and lists going
 * out are held as UTF-8 copies owned by wrapper objects, while status fields and texts coming in
 * are copied before they are interpreted.
 */
#include "plugin/native_bindings.h"

#include <QDebug>
#include <cstring>
#include <quorvanem/common/utf8.h>
#include <string>

namespace bridge::native {

SymbolLookupError::SymbolLookupError(const char* symbol, const QString& reason)
    : std::runtime_error("Failed to look up the native function " + std::string(symbol) +
                         (reason.isEmpty() ? std::string() : ": " + reason.toStdString()))
{}

NativeOpenDAQSupportAppBindings::NativeOpenDAQSupportAppBindings(SymbolLookup lookup)
    : m_lookup(std::move(lookup))
{}

// An empty lookup function counts as a failed lookup; the error then names the symbol without a
// reason.
void* NativeOpenDAQSupportAppBindings::resolve(const char* symbol)
{
    QString reason;
    void* address = m_lookup ? m_lookup(symbol, reason) : nullptr;
    if (address == nullptr) {
        throw SymbolLookupError(symbol, reason);
    }
    return address;
}

// Asks without throwing and without filling the slot, so a later call still resolves the symbol
// itself.
bool NativeOpenDAQSupportAppBindings::provides(const char* symbol) const
{
    QString reason;
    return m_lookup && m_lookup(symbol, reason) != nullptr;
}

void throwUnknownValue(const char* enumName, std::int64_t value)
{
    throw std::invalid_argument("Unknown value for " + std::string(enumName) + ": " +
                                std::to_string(value));
}

namespace {

// Copies the bytes so that a number outside the enum is never loaded as an enum value; fromValue
// then rejects it by name.
std::uint32_t rawField(const void* field)
{
    std::uint32_t raw = 0;
    std::memcpy(&raw, field, sizeof raw);
    return raw;
}

} // namespace

ConnectionStatus connectionStatusOf(const DeviceStatusEvent& event)
{
    return fromValue<ConnectionStatus>(rawField(&event.connection_status));
}

SyncError syncErrorOf(const DeviceStatusEvent& event)
{
    return fromValue<SyncError>(rawField(&event.sync_error));
}

SyncTracking syncTrackingOf(const DeviceStatusEvent& event)
{
    return fromValue<SyncTracking>(rawField(&event.sync_tracking));
}

NativeText::NativeText(const QString& text) : m_bytes(common::encodeUtf8(text)) {}

NativeTextList::NativeTextList(const QStringList& texts)
{
    m_bytes.reserve(texts.size());
    for (const QString& text : texts) {
        m_bytes.push_back(common::encodeUtf8(text));
    }
    // Pointers are taken only once all texts are in place: a growing vector moves its strings, and
    // short strings may keep their bytes inside the object.
    m_pointers.reserve(m_bytes.size());
    for (std::string& bytes : m_bytes) {
        m_pointers.push_back(bytes.data());
    }
}

ArrayOfStrings NativeTextList::record() noexcept
{
    return ArrayOfStrings{m_pointers.size(), m_pointers.empty() ? nullptr : m_pointers.data()};
}

QString fStringToString(NativeOpenDAQSupportAppBindings& bindings, const F_String* text)
{
    if (text->length == 0) {
        return {};
    }
    // A copy, so that the reader never touches the caller's record.
    F_String copy{};
    std::memcpy(&copy, text, sizeof copy);
    // The call is inside the try as well, so a library without F_String_cstr also yields a logged
    // line and an empty text.
    try {
        return common::decodeUtf8(bindings.F_String_cstr(&copy));
    } catch (const std::exception& error) {
        qWarning().noquote() << "Error converting an F_String to a text:" << error.what();
        return {};
    }
}

} // namespace bridge::native
