#pragma once

// One wrapper class per SDK interface of the property and component models. A wrapper's handle
// points at its class's interface (or one derived from it); moving to another interface is a
// cast. Every class is made with fromHandle<T>.

#include "quorvanem/opendaq/runtime.h"

#include <QString>
#include <optional>

namespace opendaq {

// ---- Property model ------------------------------------------------------------------------

class PropertyObject : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(PropertyObject)

    // The JSON text of the named property's value; null when openDAQ has no value or no text.
    std::optional<QString> getPropertyValueJson(const QString& name) const;
};

class Property : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Property)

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
};

class CallableInfo : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(CallableInfo)
};

class ArgumentInfo : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(ArgumentInfo)
};

class DaqFunction : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(DaqFunction)
};

class DaqProcedure : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(DaqProcedure)
};

class Enumeration : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Enumeration)
};

class DaqType : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(DaqType)
};

class EnumerationType : public DaqType
{
public:
    using DaqType::DaqType;
    QUORVANEM_DAQ_CLASS_NAME(EnumerationType)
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
};

class Folder : public Component
{
public:
    using Component::Component;
    QUORVANEM_DAQ_CLASS_NAME(Folder)
};

class Device : public Folder
{
public:
    using Folder::Folder;
    QUORVANEM_DAQ_CLASS_NAME(Device)
};

class FunctionBlock : public Component
{
public:
    using Component::Component;
    QUORVANEM_DAQ_CLASS_NAME(FunctionBlock)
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
};

class Signal : public Component
{
public:
    using Component::Component;
    QUORVANEM_DAQ_CLASS_NAME(Signal)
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
};

class ComponentStatusContainer : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(ComponentStatusContainer)
};

// Normally borrowed: the plug-in's context keeps the instance's reference.
class Instance : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Instance)
};

class Context : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(Context)
};

} // namespace opendaq
