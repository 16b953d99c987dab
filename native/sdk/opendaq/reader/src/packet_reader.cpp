#include "reader_port.h"

#include <opendaq/component_impl.h>
#include <opendaq/packet_reader.h>

namespace daq {

namespace {

class PacketReaderImpl final : public ImplementationOf<IPacketReader>
{
public:
    explicit PacketReaderImpl(const SignalPtr& signal) : m_port(signal) {}

    ErrCode getAvailableCount(SizeT* count) override
    {
        return m_port.connection()->getPacketCount(count);
    }
    ErrCode read(IPacket** packet) override { return m_port.connection()->dequeue(packet); }
    ErrCode readAll(IList** packets) override
    {
        OPENDAQ_PARAM_NOT_NULL(packets);
        return daqTry([&] {
            auto list = List<IPacket>();
            while (auto packet = m_port.connection().dequeue())
                list.pushBack(packet);
            *packets = list.detach();
        });
    }

private:
    detail::ReaderPort m_port;
};

} // namespace

ErrCode createPacketReader(IPacketReader** obj, ISignal* signal)
{
    return createObjectChecked<IPacketReader, PacketReaderImpl>(obj, borrowAs<SignalPtr>(signal));
}

PacketReaderPtr PacketReader(const SignalPtr& signal)
{
    return PacketReaderPtr::adopt(createObject<IPacketReader, PacketReaderImpl>(signal));
}

} // namespace daq
