#pragma once

// One wrapper class per SDK interface of the property and component models. A wrapper's handle
// points at its class's interface (or one derived from it); moving to another interface is a
// cast. Every class is made with fromHandle<T>.

#include "quorvanem/opendaq/enums.h"
#include "quorvanem/opendaq/runtime.h"
#include "quorvanem/opendaq/values.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Every operation checks that the wrapper is alive, makes one C call and checks its code under
// the C function's name (OpenDaqException). Every wrapper an operation returns is new and owned
// by the caller; nothing is cached.

namespace opendaq {

class Property;
class Unit;
class CallableInfo;
class ArgumentInfo;
class EnumerationType;
class Component;
class Channel;
class Device;
class DeviceInfo;
class FunctionBlock;
class InputPort;
class Signal;
class DataDescriptor;
class Tags;
class ComponentStatusContainer;
class Context;

// ---- Property model ------------------------------------------------------------------------

class PropertyObject : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(PropertyObject)

    PlainValue getPropertyValue(const QString& name) const;
    // Null when openDAQ answers success without a property.
    std::shared_ptr<Property> getProperty(const QString& name) const;
    std::vector<std::shared_ptr<Property>> visibleProperties() const;

    // The JSON text of the named property's value; null when openDAQ has no value or no text.
    std::optional<QString> getPropertyValueJson(const QString& name) const;
};

class Property : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Property)

    std::optional<QString> name() const;
    CoreType valueType() const;
    CoreType keyType() const;
    CoreType itemType() const;
    PropertyType propertyType() const;
    bool readOnly() const;
    std::shared_ptr<Unit> unit() const;
    // An integer, a float or nothing; any other value is a TypeError.
    PlainValue minValue() const;
    PlainValue maxValue() const;
    PlainValue defaultValue() const;
    // Empty when openDAQ gives no list.
    PlainList suggestedValues() const;
    // A list or a map; nothing when the property has no selection.
    PlainValue selectionValues() const;
    std::shared_ptr<CallableInfo> callableInfo() const;

    // JSON texts of the property's descriptions; null where openDAQ fails, gives nothing or
    // has no text for it.
    std::optional<QString> defaultValueJson() const;
    std::optional<QString> callableInfoJson() const;
    std::optional<QString> selectionValuesJson() const;
    std::optional<QString> suggestedValuesJson() const;
};

class Unit : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Unit)

    std::int64_t id() const;
    std::optional<QString> symbol() const;
    std::optional<QString> name() const;
    std::optional<QString> quantity() const;
};

class CallableInfo : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(CallableInfo)

    CoreType returnType() const;
    std::vector<std::shared_ptr<ArgumentInfo>> arguments() const;
    bool isConst() const;
};

class ArgumentInfo : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(ArgumentInfo)

    std::optional<QString> name() const;
    CoreType type() const;
    CoreType itemType() const;
    CoreType keyType() const;
};

class DaqFunction : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(DaqFunction)

    // Nothing for no argument, the value for one, a list for several.
    PlainValue call(const PlainValue& arguments = {}) const;
};

class DaqProcedure : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(DaqProcedure)

    void dispatch(const PlainValue& arguments = {}) const;
};

class Enumeration : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Enumeration)

    // The enumerator's name.
    std::optional<QString> value() const;
    std::shared_ptr<EnumerationType> enumerationType() const;
};

class DaqType : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(DaqType)

    std::optional<QString> name() const;
};

class EnumerationType : public DaqType
{
public:
    using DaqType::DaqType;
    QUORVANEM_DAQ_CLASS_NAME(EnumerationType)

    // Enumerator names to their numbers, as openDAQ gives them.
    std::optional<PlainMap> asDictionary() const;
};

class StructType : public DaqType
{
public:
    using DaqType::DaqType;
    QUORVANEM_DAQ_CLASS_NAME(StructType)
};

class Struct : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Struct)
};

class StructBuilder : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(StructBuilder)
};

class TypeManager : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(TypeManager)
};

// ---- Component model -----------------------------------------------------------------------

class Component : public PropertyObject
{
public:
    using PropertyObject::PropertyObject;
    QUORVANEM_DAQ_CLASS_NAME(Component)

    std::optional<QString> globalId() const;
    std::optional<QString> localId() const;
    std::optional<QString> name() const;
    std::optional<QString> description() const;
    bool active() const;
    bool visible() const;
    std::shared_ptr<Tags> tags() const;
    // Null for the root.
    std::shared_ptr<Component> parent() const;
    std::shared_ptr<ComponentStatusContainer> statusContainer() const;
    // The nearest device's mode; numbers outside 1 to 3 read as unknown.
    OperationMode operationMode() const;
    // An id relative to this component (or a global one); null when nothing matches.
    std::shared_ptr<Component> findComponent(const QString& id) const;
};

class Folder : public Component
{
public:
    using Component::Component;
    QUORVANEM_DAQ_CLASS_NAME(Folder)

    std::vector<std::shared_ptr<Component>> getItems() const;
};

class Device : public Folder
{
public:
    using Folder::Folder;
    QUORVANEM_DAQ_CLASS_NAME(Device)

    std::shared_ptr<DeviceInfo> info() const;
    std::vector<std::shared_ptr<Device>> getDevices() const;
    std::vector<std::shared_ptr<Channel>> getChannels() const;
    std::vector<std::shared_ptr<FunctionBlock>> getFunctionBlocks() const;
    std::vector<std::shared_ptr<Component>> customComponents() const;
    std::shared_ptr<GenericDaqObject> syncComponent() const;
    std::optional<PlainMap> availableDeviceTypes() const;
    std::optional<PlainMap> availableFunctionBlockTypes() const;
    // The device and its sub-devices; unknown passes 0.
    void setOperationModeRecursive(OperationMode mode) const;
};

class FunctionBlock : public Component
{
public:
    using Component::Component;
    QUORVANEM_DAQ_CLASS_NAME(FunctionBlock)

    std::vector<std::shared_ptr<InputPort>> getInputPorts() const;
    std::vector<std::shared_ptr<FunctionBlock>> getFunctionBlocks() const;
    std::vector<std::shared_ptr<Signal>> getSignals() const;
};

class Channel : public FunctionBlock
{
public:
    using FunctionBlock::FunctionBlock;
    QUORVANEM_DAQ_CLASS_NAME(Channel)
};

class InputPort : public Component
{
public:
    using Component::Component;
    QUORVANEM_DAQ_CLASS_NAME(InputPort)

    // The connected signal; null when none.
    std::shared_ptr<Signal> signal() const;
};

class Signal : public Component
{
public:
    using Component::Component;
    QUORVANEM_DAQ_CLASS_NAME(Signal)

    std::shared_ptr<DataDescriptor> descriptor() const;
    std::shared_ptr<Signal> domainSignal() const;
    bool public_() const;
};

class SignalConfig : public Signal
{
public:
    using Signal::Signal;
    QUORVANEM_DAQ_CLASS_NAME(SignalConfig)
};

class DeviceInfo : public PropertyObject
{
public:
    using PropertyObject::PropertyObject;
    QUORVANEM_DAQ_CLASS_NAME(DeviceInfo)

    std::optional<QString> manufacturer() const;
};

class DataDescriptor : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(DataDescriptor)
};

class Packet : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Packet)
};

class DataPacket : public Packet
{
public:
    using Packet::Packet;
    QUORVANEM_DAQ_CLASS_NAME(DataPacket)
};

class Tags : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Tags)

    PlainList list() const;
};

class ComponentStatusContainer : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(ComponentStatusContainer)

    // Status names to their values, normally Enumeration wrappers.
    std::optional<PlainMap> statuses() const;
    std::optional<QString> getStatusMessage(const QString& name) const;
};

// Normally borrowed: the plug-in's context keeps the instance's reference.
class Instance : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Instance)

    // Never null: a missing root fails with DAQ_ERR_ARGUMENT_NULL in Device().
    std::shared_ptr<Device> rootDevice() const;
    std::shared_ptr<Context> context() const;
};

class Context : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Context)
};

} // namespace opendaq
