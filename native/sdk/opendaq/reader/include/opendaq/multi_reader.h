#pragma once

#include <opendaq/read_mode.h>
#include <opendaq/signal.h>
#include <vector>

namespace daq {

enum class ReadStatus : uint32_t
{
    Ok = 0,
    Event = 1,
    Fail = 2,
    Unknown = 3,
};

// What a read met: Ok with samples, or Event with the event packets that stopped it (keyed by
// the signal's global id), or Fail once the reader can no longer read its signals together.
struct IReaderStatus : IBaseObject
{
    DAQ_INTERFACE(IReaderStatus, IBaseObject)
    virtual ErrCode getReadStatus(ReadStatus* status) = 0;
    virtual ErrCode getValid(Bool* valid) = 0;
    virtual ErrCode getEventPackets(IDict** packets) = 0;
};

class ReaderStatusPtr : public ObjectPtr<IReaderStatus>
{
public:
    using ObjectPtr<IReaderStatus>::ObjectPtr;
    ReaderStatusPtr(const ObjectPtr<IReaderStatus>& other) : ObjectPtr<IReaderStatus>(other) {}
    static ReaderStatusPtr adopt(IReaderStatus* obj)
    {
        return ReaderStatusPtr(ObjectPtr<IReaderStatus>::adopt(obj));
    }

    ReadStatus getReadStatus() const
    {
        ReadStatus status{};
        checkErrorInfo(object()->getReadStatus(&status));
        return status;
    }
    bool getValid() const
    {
        Bool valid = False;
        checkErrorInfo(object()->getValid(&valid));
        return valid != False;
    }
    DictPtr<IString, IPacket> getEventPackets() const
    {
        IDict* packets = nullptr;
        checkErrorInfo(object()->getEventPackets(&packets));
        return DictPtr<IString, IPacket>::adopt(packets);
    }
};

// Reads several signals of one domain together: after alignment sample i of every signal
// belongs to the same domain tick. The first read, and the first after any descriptor
// change, stops at the DATA_DESCRIPTOR_CHANGED events with 0 samples and status Event.
struct IMultiReader : IBaseObject
{
    DAQ_INTERFACE(IMultiReader, IBaseObject)
    // Samples every signal can give now, after alignment; 0 while an event waits.
    virtual ErrCode getAvailableCount(SizeT* count) = 0;
    // values: one buffer per signal, in the order added. count in: samples wanted per signal;
    // out: samples written. Reads what is there; timeoutMs is not waited on.
    virtual ErrCode read(void** values, SizeT* count, SizeT timeoutMs, IReaderStatus** status) = 0;
    virtual ErrCode readWithDomain(void** values, void** domain, SizeT* count, SizeT timeoutMs,
                                   IReaderStatus** status) = 0;
    virtual ErrCode getTickResolution(IRatio** resolution) = 0;
    virtual ErrCode getOrigin(IString** origin) = 0;
    virtual ErrCode getIsSynchronized(Bool* synchronized) = 0;
};

class MultiReaderPtr : public ObjectPtr<IMultiReader>
{
public:
    using ObjectPtr<IMultiReader>::ObjectPtr;
    MultiReaderPtr(const ObjectPtr<IMultiReader>& other) : ObjectPtr<IMultiReader>(other) {}
    static MultiReaderPtr adopt(IMultiReader* obj)
    {
        return MultiReaderPtr(ObjectPtr<IMultiReader>::adopt(obj));
    }

    SizeT getAvailableCount() const
    {
        SizeT count = 0;
        checkErrorInfo(object()->getAvailableCount(&count));
        return count;
    }
    ReaderStatusPtr read(void** values, SizeT* count, SizeT timeoutMs = 0) const
    {
        IReaderStatus* status = nullptr;
        checkErrorInfo(object()->read(values, count, timeoutMs, &status));
        return ReaderStatusPtr::adopt(status);
    }
    ReaderStatusPtr readWithDomain(void** values, void** domain, SizeT* count,
                                   SizeT timeoutMs = 0) const
    {
        IReaderStatus* status = nullptr;
        checkErrorInfo(object()->readWithDomain(values, domain, count, timeoutMs, &status));
        return ReaderStatusPtr::adopt(status);
    }
    RatioPtr getTickResolution() const
    {
        IRatio* resolution = nullptr;
        checkErrorInfo(object()->getTickResolution(&resolution));
        return RatioPtr::adopt(resolution);
    }
    StringPtr getOrigin() const
    {
        IString* origin = nullptr;
        checkErrorInfo(object()->getOrigin(&origin));
        return StringPtr::adopt(origin);
    }
    bool getIsSynchronized() const
    {
        Bool value = False;
        checkErrorInfo(object()->getIsSynchronized(&value));
        return value != False;
    }
};

template <>
struct InterfaceToSmartPtr<IMultiReader>
{
    using SmartPtr = MultiReaderPtr;
};

// Collects the signals and read types of a multi reader.
class MultiReaderBuilder
{
public:
    MultiReaderBuilder& addSignal(const SignalPtr& signal);
    MultiReaderBuilder& setValueReadType(SampleType type);
    MultiReaderBuilder& setDomainReadType(SampleType type);
    MultiReaderBuilder& setReadMode(ReadMode mode);
    // InvalidParameterException without signals, for a signal without a domain signal or for
    // read types that are not real number types.
    MultiReaderPtr build() const;

private:
    std::vector<SignalPtr> m_signals;
    SampleType m_valueReadType = SampleType::Float64;
    SampleType m_domainReadType = SampleType::Int64;
    ReadMode m_mode = ReadMode::Scaled;
};

} // namespace daq
