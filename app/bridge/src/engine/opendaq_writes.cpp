// Property and attribute writes, function and procedure calls, batched updates,
// function blocks, input ports, and starting and stopping acquisition.

#include "engine/opendaq.h"

#include <quorvanem/common/utf8.h>

namespace bridge {

// Common path for writes that report through an error record. On false, the plug-in's message
// becomes the failure text, copied before the guard frees it; on true the result holds true and
// the message is not looked at.
OpenDAQResult OpenDAQ::writeWithErrorRecord(const std::function<bool(OpenDAQ_Error* error)>& call)
{
    OpenDAQ_Error error{};
    const native::OnScopeExit release([&] { m_bindings->free_f_string(error.message); });
    if (!call(&error))
        return OpenDAQResult::generalFailure(text(error.message).toStdString());
    return OpenDAQResult::success(true);
}

// The value goes to the plug-in as text, without being parsed or checked here. The three converted
// texts are locals that outlive the lambda's call, because writeWithErrorRecord runs it before
// returning.
OpenDAQResult OpenDAQ::setProperty(const QString& globalId, const QString& property,
                                   const QString& value)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(globalId);
    const native::NativeText name(property);
    const native::NativeText json(value);
    return writeWithErrorRecord([&](OpenDAQ_Error* error) {
        return m_bindings->set_property(m_context, id.get(), name.get(), json.get(), error);
    });
}

OpenDAQResult OpenDAQ::setAttribute(const QString& globalId, const QString& attribute,
                                    const QString& value)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(globalId);
    const native::NativeText name(attribute);
    const native::NativeText valueText(value);
    return writeWithErrorRecord([&](OpenDAQ_Error* error) {
        return m_bindings->set_attribute(m_context, id.get(), name.get(), valueText.get(), error);
    });
}

OpenDAQResult OpenDAQ::runFunction(const QString& globalId, const QString& property,
                                   const QString& arguments)
{
    if (auto refused = instanceRule())
        return *refused;
    // Starts null so the guard can tell whether the plug-in handed anything over, also after a
    // failed call.
    char* result = nullptr;
    // The plug-in allocates the text; it goes back after decoding.
    const native::OnScopeExit release([&] {
        if (result != nullptr)
            m_bindings->free_char_pointer(result);
    });
    const native::NativeText id(globalId);
    const native::NativeText name(property);
    const native::NativeText json(arguments);
    if (!m_bindings->run_function(m_context, id.get(), name.get(), json.get(), &result))
        return OpenDAQResult::generalFailure("Error running function property");
    // A successful call without a result text gives an empty string, so callers cannot tell it
    // from a function that returned empty text.
    return OpenDAQResult::success(result == nullptr ? QString() : common::decodeUtf8(result));
}

OpenDAQResult OpenDAQ::runProcedure(const QString& globalId, const QString& property,
                                    const QString& arguments)
{
    if (auto refused = instanceRule())
        return *refused;
    // This call reports through a bare F_String, not an OpenDAQ_Error, so it cannot use
    // writeWithErrorRecord and frees the text by address with its own guard.
    F_String error{};
    const native::OnScopeExit release([&] { m_bindings->F_String_free(&error); });
    const native::NativeText id(globalId);
    const native::NativeText name(property);
    const native::NativeText json(arguments);
    if (!m_bindings->run_procedure(m_context, id.get(), name.get(), json.get(), &error))
        return OpenDAQResult::generalFailure(text(error).toStdString());
    return OpenDAQResult::success(true);
}

// Nothing here remembers that an update is open, so the caller has to follow with
// componentEndUpdate for the same id. Success means the instance was assigned and the call
// returned; no outcome is read from the plug-in.
OpenDAQResult OpenDAQ::componentBeginUpdate(const QString& globalId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(globalId);
    m_bindings->component_begin_update(m_context, id.get());
    return OpenDAQResult::success(true);
}

OpenDAQResult OpenDAQ::componentEndUpdate(const QString& globalId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(globalId);
    m_bindings->component_end_update(m_context, id.get());
    return OpenDAQResult::success(true);
}

OpenDAQResult OpenDAQ::addFunctionBlock(const QString& parentId, const QString& typeId)
{
    if (auto refused = instanceRule())
        return *refused;
    char* newId = nullptr;
    const native::OnScopeExit release([&] {
        if (newId != nullptr)
            m_bindings->free_char_pointer(newId);
    });
    const native::NativeText parent(parentId);
    const native::NativeText type(typeId);
    if (!m_bindings->add_function_block(m_context, parent.get(), type.get(), &newId))
        return OpenDAQResult::generalFailure("Failed to add " + typeId.toStdString());
    // The new block's id is decoded while the native text still exists; a null id from a
    // successful call becomes an empty string.
    return OpenDAQResult::success(newId == nullptr ? QString() : common::decodeUtf8(newId));
}

OpenDAQResult OpenDAQ::removeFunctionBlock(const QString& parentId, const QString& blockId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText parent(parentId);
    const native::NativeText block(blockId);
    // The plug-in's answer becomes the value of a success result, so a false answer is not a
    // failure result and callers must look at the value as well. The port calls, start and stop
    // report the same way, unlike addFunctionBlock.
    return OpenDAQResult::success(
        m_bindings->remove_function_block(m_context, parent.get(), block.get()));
}

OpenDAQResult OpenDAQ::getAvailableFunctionBlockTypes(const QString& componentId)
{
    if (auto refused = instanceRule())
        return *refused;
    OpenDAQFunctionBlockTypeList list{};
    const native::OnScopeExit release(
        [&] { m_bindings->free_open_daq_function_block_type_list(&list); });
    const native::NativeText id(componentId);
    if (!m_bindings->get_available_function_block_types(m_context, id.get(), &list))
        return OpenDAQResult::generalFailure("Failed to get function block types");
    DaqFunctionBlockTypeList types;
    if (list.items != nullptr) {
        for (size_t index = 0; index < list.count; ++index) {
            const OpenDAQFunctionBlockType& type = list.items[index];
            // Each entry gets its own copy of the three texts, since the native list is freed on
            // return. The entry is shared and const, so copies of the Qt list refer to the same
            // unchanging object.
            types.append(std::make_shared<const DaqFunctionBlockType>(
                text(type.id), text(type.name), text(type.description)));
        }
    }
    return OpenDAQResult::success(QVariant::fromValue(types));
}

OpenDAQResult OpenDAQ::assignInputPort(qint64 portIndex, const QString& blockId,
                                       const QString& signalId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText block(blockId);
    const native::NativeText signal(signalId);
    // The index must not be negative: the cast to size_t would turn -1 into the largest value that
    // type holds.
    return OpenDAQResult::success(m_bindings->assign_input_port(
        m_context, static_cast<size_t>(portIndex), block.get(), signal.get()));
}

// The signal is not named here: the block and the port index select what to remove. The index must
// be zero or more, as in assignInputPort.
OpenDAQResult OpenDAQ::removeInputPort(qint64 portIndex, const QString& blockId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText block(blockId);
    return OpenDAQResult::success(
        m_bindings->remove_input_port(m_context, static_cast<size_t>(portIndex), block.get()));
}

// Hands the id on as given, so which components can be started is left to the plug-in.
OpenDAQResult OpenDAQ::start(const QString& globalId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(globalId);
    return OpenDAQResult::success(m_bindings->start(m_context, id.get()));
}

// Does not check for an earlier start; what happens to a component that is not running is left to
// the plug-in.
OpenDAQResult OpenDAQ::stop(const QString& globalId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(globalId);
    return OpenDAQResult::success(m_bindings->stop(m_context, id.get()));
}

} // namespace bridge
