#pragma once

#include <opendaq/signal.h>

namespace daq {

// Hands out a signal's packets one by one, as they were sent, starting with the
// DATA_DESCRIPTOR_CHANGED event of the connection.
struct IPacketReader : IBaseObject
{
    DAQ_INTERFACE(IPacketReader, IBaseObject)
    // Packets waiting.
    virtual ErrCode getAvailableCount(SizeT* count) = 0;
    // The oldest waiting packet; null when none waits.
    virtual ErrCode read(IPacket** packet) = 0;
    // Every waiting packet, oldest first.
    virtual ErrCode readAll(IList** packets) = 0;
};

class PacketReaderPtr : public ObjectPtr<IPacketReader>
{
public:
    using ObjectPtr<IPacketReader>::ObjectPtr;
    PacketReaderPtr(const ObjectPtr<IPacketReader>& other) : ObjectPtr<IPacketReader>(other) {}
    PacketReaderPtr(ObjectPtr<IPacketReader>&& other) noexcept
        : ObjectPtr<IPacketReader>(std::move(other))
    {}
    static PacketReaderPtr adopt(IPacketReader* obj)
    {
        return PacketReaderPtr(ObjectPtr<IPacketReader>::adopt(obj));
    }

    SizeT getAvailableCount() const
    {
        SizeT count = 0;
        checkErrorInfo(object()->getAvailableCount(&count));
        return count;
    }
    PacketPtr read() const
    {
        IPacket* packet = nullptr;
        checkErrorInfo(object()->read(&packet));
        return PacketPtr::adopt(packet);
    }
    ListPtr<IPacket> readAll() const
    {
        IList* packets = nullptr;
        checkErrorInfo(object()->readAll(&packets));
        return ListPtr<IPacket>::adopt(packets);
    }
};

template <>
struct InterfaceToSmartPtr<IPacketReader>
{
    using SmartPtr = PacketReaderPtr;
};

ErrCode createPacketReader(IPacketReader** obj, ISignal* signal);
PacketReaderPtr PacketReader(const SignalPtr& signal);

} // namespace daq
