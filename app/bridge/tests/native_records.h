#pragma once

// What the tests that fill native records themselves share: texts that live as
// long as their holder, and a symbol lookup over a scripted plug-in's table.

#include "plugin/native_bindings.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace bridge_test {

// Texts for native records that a test fills itself and never hands to the
// plug-in; each lives as long as this holder.
struct NativeTexts
{
    std::deque<std::string> texts;

    F_String text(const std::string& value)
    {
        texts.push_back(value);
        F_String record{};
        record.is_heap = true;
        record.data = texts.back().data();
        record.length = value.size();
        record.capacity = value.size();
        return record;
    }
};

// What every scripted plug-in of these tests keeps and answers alike: its
// texts, its instance, the devices it reports connected, and the C functions
// that only read them. `current` is the one alive; its functions have the C
// API's exact signatures.
template <typename Plugin>
struct ScriptedPlugin : NativeTexts
{
    static inline Plugin* current = nullptr;

    std::vector<::ConnectionInfo> connected;
    int instance = 0;

    ScriptedPlugin() { current = static_cast<Plugin*>(this); }
    ~ScriptedPlugin() { current = nullptr; }

    static const char* F_String_cstr(const F_String* text)
    {
        return text->is_heap ? text->data : text->inline_buffer;
    }
    static bool is_assigned(void*) { return true; }
    static bool connect_to_device(AppContext* context, const char*, CoreEventCallback, Client_Type,
                                  Connection_Exception*, bool)
    {
        publishConnected(context);
        return true;
    }
    // As the plug-in does after a connect or disconnect: the context lists `connected`.
    static void publishConnected(AppContext* context)
    {
        context->connected_devices.count = current->connected.size();
        context->connected_devices.items = current->connected.data();
    }
};

// Finds a symbol in `symbols`, which must outlive the lookup; an unknown one is null.
inline bridge::native::SymbolLookup lookupIn(const std::map<std::string, void*>& symbols)
{
    return [&symbols](const char* symbol, QString&) -> void* {
        const auto found = symbols.find(symbol);
        return found == symbols.end() ? nullptr : found->second;
    };
}

} // namespace bridge_test
