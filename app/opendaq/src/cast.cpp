// The cast registry: each castable wrapper class with its interface id and its constructor, in
// a fixed order.
#include "quorvanem/opendaq/wrappers.h"

#include <array>
#include <stdexcept>
#include <string>

namespace opendaq {

namespace {

using InterfaceIdSlot = detail::BoundInterfaceId OpenDaqBindings::*;
using Factory = DaqObjectPtr (*)(void* handle, OpenDaqPtr runtime, bool owned);

// Ties a C++ wrapper type to its interface id and its factory. The id is a pointer to a member of
// OpenDaqBindings, not a value, so the table can be built without any bindings loaded and serves
// every runtime.
struct Registration
{
    std::type_index type;
    InterfaceIdSlot interfaceId;
    Factory make;
};

// The lambda captures nothing, which lets it convert to the plain Factory pointer. It hides T
// behind the common DaqObjectPtr result, so one untyped table can create every registered class.
template <typename T>
Registration registration(InterfaceIdSlot interfaceId)
{
    return {typeid(T), interfaceId, [](void* handle, OpenDaqPtr runtime, bool owned) {
                return DaqObjectPtr(fromHandle<T>(handle, std::move(runtime), owned));
            }};
}

const auto& registry()
{
    using B = OpenDaqBindings;
    // The size must match the rows: too many do not compile, and neither do too few, because
    // std::type_index has no default constructor to fill the gap.
    static const std::array<Registration, 22> entries{
        registration<PropertyObject>(&B::DAQ_PROPERTY_OBJECT_INTF_ID),
        registration<Component>(&B::DAQ_COMPONENT_INTF_ID),
        registration<Folder>(&B::DAQ_FOLDER_INTF_ID),
        registration<Device>(&B::DAQ_DEVICE_INTF_ID),
        registration<Signal>(&B::DAQ_SIGNAL_INTF_ID),
        registration<SignalConfig>(&B::DAQ_SIGNAL_CONFIG_INTF_ID),
        registration<Packet>(&B::DAQ_PACKET_INTF_ID),
        registration<DataPacket>(&B::DAQ_DATA_PACKET_INTF_ID),
        registration<FunctionBlock>(&B::DAQ_FUNCTION_BLOCK_INTF_ID),
        registration<Channel>(&B::DAQ_CHANNEL_INTF_ID),
        registration<InputPort>(&B::DAQ_INPUT_PORT_INTF_ID),
        registration<Instance>(&B::DAQ_INSTANCE_INTF_ID),
        registration<DaqFunction>(&B::DAQ_FUNCTION_INTF_ID),
        registration<DaqProcedure>(&B::DAQ_PROCEDURE_INTF_ID),
        registration<Enumeration>(&B::DAQ_ENUMERATION_INTF_ID),
        registration<EnumerationType>(&B::DAQ_ENUMERATION_TYPE_INTF_ID),
        registration<Struct>(&B::DAQ_STRUCT_INTF_ID),
        registration<StructType>(&B::DAQ_STRUCT_TYPE_INTF_ID),
        registration<StructBuilder>(&B::DAQ_STRUCT_BUILDER_INTF_ID),
        registration<DaqType>(&B::DAQ_TYPE_INTF_ID),
        registration<TypeManager>(&B::DAQ_TYPE_MANAGER_INTF_ID),
        registration<ComponentStatusContainer>(&B::DAQ_COMPONENT_STATUS_CONTAINER_INTF_ID),
    };
    return entries;
}

// Matches the exact type only, so a class derived from a registered one needs a row of its own.
// The pointer stays valid, as it refers to the static table.
const Registration* find(std::type_index type)
{
    for (const auto& entry : registry()) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

const Registration& require(std::type_index type, const char* name)
{
    if (const auto* entry = find(type))
        return *entry;
    throw std::invalid_argument(std::string("No interface id registered for ") + name);
}

template <typename T>
daqIntfID interfaceIdOf(OpenDaqBindings& bindings)
{
    // The outer parentheses are needed: a call binds tighter than the member pointer operator, and
    // the slot has to be selected from the bindings before it is called for the id.
    return (bindings.*require(typeid(T), T::typeName).interfaceId)();
}

} // namespace

namespace {

// The object seen through T's interface as a new owned wrapper; null for a missing interface
// when that is an answer (a try-cast walks every item of a tree, so no exception for it).
DaqObjectPtr queryCast(const DaqObject& object, std::type_index type, const char* name,
                       bool missingIsNull)
{
    object.checkAlive();
    // A type without a row throws here even for a try-cast; only the object's own answer that it
    // lacks the interface can become null.
    const Registration& entry = require(type, name);
    auto& bindings = object.runtime()->bindings();
    void* view = nullptr;
    const auto code = bindings.daqBaseObject_queryInterface(object.handle(),
                                                            (bindings.*entry.interfaceId)(), &view);
    // A failed query may still have filled in the view, so it is released before the failure is
    // reported.
    if (daqFailed(code)) {
        if (view != nullptr)
            object.runtime()->release(view);
        if (missingIsNull && code == daqErrNoInterface)
            return nullptr;
        throw OpenDaqException(code, std::string("queryInterface<") + name + ">");
    }
    // A successful query hands over a reference of its own, so the new wrapper is made as its
    // owner, independent of the object it came from.
    return entry.make(view, object.runtime(), true);
}

} // namespace

DaqObjectPtr DaqObject::castTo(std::type_index type, const char* name) const
{
    return queryCast(*this, type, name, false);
}

DaqObjectPtr DaqObject::tryCastTo(std::type_index type, const char* name) const
{
    return queryCast(*this, type, name, true);
}

// Any failure code counts as no, not just a missing interface. The reference gained by a
// successful query is given back at once, since only the answer matters.
bool DaqObject::canId(const daqIntfID& id) const
{
    checkAlive();
    auto& bindings = m_runtime->bindings();
    void* view = nullptr;
    if (daqFailed(bindings.daqBaseObject_queryInterface(m_handle, id, &view)))
        return false;
    if (view != nullptr)
        bindings.daqBaseObject_releaseRef(view);
    return true;
}

// The order of the probes decides the result, as the interfaces extend one another: a channel is
// also a function block, a folder and a component. It fails the device probe, answers the channel
// probe and is never asked about the rest. Moving component to the front would make every one of
// these kinds report as component.
ComponentKind DaqObject::kind() const
{
    checkAlive();
    auto& bindings = m_runtime->bindings();
    // Holds functions, not ids, so an id is only looked up when its probe's turn comes.
    const std::pair<daqIntfID (*)(OpenDaqBindings&), ComponentKind> probes[] = {
        {interfaceIdOf<Device>, ComponentKind::device},
        {interfaceIdOf<Channel>, ComponentKind::channel},
        {interfaceIdOf<FunctionBlock>, ComponentKind::functionBlock},
        {interfaceIdOf<Signal>, ComponentKind::signal},
        {interfaceIdOf<InputPort>, ComponentKind::inputPort},
        {interfaceIdOf<Folder>, ComponentKind::folder},
        {interfaceIdOf<Component>, ComponentKind::component},
    };
    for (const auto& [interfaceId, kind] : probes) {
        if (canId(interfaceId(bindings)))
            return kind;
    }
    return ComponentKind::other;
}

} // namespace opendaq
