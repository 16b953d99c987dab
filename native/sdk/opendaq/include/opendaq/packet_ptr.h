#pragma once

#include <opendaq/data_descriptor_ptr.h>
#include <opendaq/packet.h>

namespace daq {

inline constexpr const char* EventIdDataDescriptorChanged = "DATA_DESCRIPTOR_CHANGED";
inline constexpr const char* EventParamDataDescriptor = "DataDescriptor";
inline constexpr const char* EventParamDomainDataDescriptor = "DomainDataDescriptor";

template <class Intf>
class PacketPtrBase : public ObjectPtr<Intf>
{
public:
    using ObjectPtr<Intf>::ObjectPtr;
    PacketPtrBase(const ObjectPtr<Intf>& other) : ObjectPtr<Intf>(other) {}
    PacketPtrBase(ObjectPtr<Intf>&& other) noexcept : ObjectPtr<Intf>(std::move(other)) {}

    PacketType getType() const
    {
        PacketType type{};
        checkErrorInfo(this->object()->getType(&type));
        return type;
    }
};

class PacketPtr : public PacketPtrBase<IPacket>
{
public:
    using PacketPtrBase::PacketPtrBase;
    static PacketPtr adopt(IPacket* obj) { return PacketPtr(ObjectPtr<IPacket>::adopt(obj)); }
};

template <>
struct InterfaceToSmartPtr<IPacket>
{
    using SmartPtr = PacketPtr;
};

class DataPacketPtr : public PacketPtrBase<IDataPacket>
{
public:
    using PacketPtrBase::PacketPtrBase;
    static DataPacketPtr adopt(IDataPacket* obj)
    {
        return DataPacketPtr(ObjectPtr<IDataPacket>::adopt(obj));
    }

    DataDescriptorPtr getDataDescriptor() const
    {
        return detail::getObjectOut<IDataPacket, DataDescriptorPtr>(
            object(), &IDataPacket::getDataDescriptor);
    }
    SizeT getSampleCount() const { return size(&IDataPacket::getSampleCount); }
    NumberPtr getOffset() const
    {
        return detail::getObjectOut<IDataPacket, NumberPtr>(object(), &IDataPacket::getOffset);
    }
    DataPacketPtr getDomainPacket() const
    {
        return detail::getObjectOut<IDataPacket, DataPacketPtr>(object(),
                                                                &IDataPacket::getDomainPacket);
    }
    void* getData() const { return address(&IDataPacket::getData); }
    SizeT getDataSize() const { return size(&IDataPacket::getDataSize); }
    void* getRawData() const { return address(&IDataPacket::getRawData); }
    SizeT getRawDataSize() const { return size(&IDataPacket::getRawDataSize); }
    BaseObjectPtr getValueByIndex(SizeT index, const TypeManagerPtr& typeManager = nullptr) const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(object()->getValueByIndex(&value, index, typeManager));
        return BaseObjectPtr::adopt(value);
    }
    BaseObjectPtr getLastValue(const TypeManagerPtr& typeManager = nullptr) const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(object()->getLastValue(&value, typeManager));
        return BaseObjectPtr::adopt(value);
    }

private:
    SizeT size(ErrCode (IDataPacket::*getter)(SizeT*)) const
    {
        SizeT value = 0;
        checkErrorInfo((object()->*getter)(&value));
        return value;
    }
    void* address(ErrCode (IDataPacket::*getter)(void**)) const
    {
        void* value = nullptr;
        checkErrorInfo((object()->*getter)(&value));
        return value;
    }
};

template <>
struct InterfaceToSmartPtr<IDataPacket>
{
    using SmartPtr = DataPacketPtr;
};

class EventPacketPtr : public PacketPtrBase<IEventPacket>
{
public:
    using PacketPtrBase::PacketPtrBase;
    static EventPacketPtr adopt(IEventPacket* obj)
    {
        return EventPacketPtr(ObjectPtr<IEventPacket>::adopt(obj));
    }

    StringPtr getEventId() const
    {
        return detail::getObjectOut<IEventPacket, StringPtr>(object(), &IEventPacket::getEventId);
    }
    DictPtr<IString, IBaseObject> getParameters() const
    {
        return detail::getObjectOut<IEventPacket, DictPtr<IString, IBaseObject>>(
            object(), &IEventPacket::getParameters);
    }
};

template <>
struct InterfaceToSmartPtr<IEventPacket>
{
    using SmartPtr = EventPacketPtr;
};

// offset must be a number for implicit rules (null means 0) and is ignored otherwise.
// InvalidParameterException for a descriptor without a fixed sample size on an explicit rule.
ErrCode createDataPacket(IDataPacket** obj, IDataDescriptor* descriptor, SizeT sampleCount,
                         INumber* offset);
ErrCode createDataPacketWithDomain(IDataPacket** obj, IDataPacket* domainPacket,
                                   IDataDescriptor* descriptor, SizeT sampleCount, INumber* offset);
ErrCode createEventPacket(IEventPacket** obj, IString* id, IDict* parameters);

// An explicit packet's raw buffer is allocated zeroed, sampleCount samples of the raw size.
DataPacketPtr DataPacket(const DataDescriptorPtr& descriptor, SizeT sampleCount,
                         const NumberPtr& offset = nullptr);
DataPacketPtr DataPacketWithDomain(const DataPacketPtr& domainPacket,
                                   const DataDescriptorPtr& descriptor, SizeT sampleCount,
                                   const NumberPtr& offset = nullptr);
EventPacketPtr EventPacket(std::string_view id, const DictPtr<IString, IBaseObject>& parameters);
// Either descriptor may be null: that one did not change.
EventPacketPtr DataDescriptorChangedEventPacket(const DataDescriptorPtr& dataDescriptor,
                                                const DataDescriptorPtr& domainDataDescriptor);

} // namespace daq
