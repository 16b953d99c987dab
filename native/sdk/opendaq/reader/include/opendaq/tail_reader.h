#pragma once

#include <opendaq/read_mode.h>
#include <opendaq/signal.h>

namespace daq {

// Keeps the last historySize samples of a signal and reads them, oldest first, converted to
// the value and domain read types. Reading does not consume: the same tail can be read again.
struct ITailReader : IBaseObject
{
    DAQ_INTERFACE(ITailReader, IBaseObject)
    // Samples readable now: at most the history size.
    virtual ErrCode getAvailableCount(SizeT* count) = 0;
    // count in: samples wanted (at most the history size, else OPENDAQ_ERR_SIZETOOLARGE);
    // out: samples written, the newest ones.
    virtual ErrCode read(void* values, SizeT* count) = 0;
    // As read, with the domain value of every sample; OPENDAQ_ERR_INVALIDSTATE when a packet
    // has no domain packet.
    virtual ErrCode readWithDomain(void* values, void* domain, SizeT* count) = 0;
    virtual ErrCode getHistorySize(SizeT* size) = 0;
    virtual ErrCode getValueReadType(SampleType* type) = 0;
    virtual ErrCode getDomainReadType(SampleType* type) = 0;
    virtual ErrCode getReadMode(ReadMode* mode) = 0;
};

class TailReaderPtr : public ObjectPtr<ITailReader>
{
public:
    using ObjectPtr<ITailReader>::ObjectPtr;
    TailReaderPtr(const ObjectPtr<ITailReader>& other) : ObjectPtr<ITailReader>(other) {}
    TailReaderPtr(ObjectPtr<ITailReader>&& other) noexcept
        : ObjectPtr<ITailReader>(std::move(other))
    {}
    static TailReaderPtr adopt(ITailReader* obj)
    {
        return TailReaderPtr(ObjectPtr<ITailReader>::adopt(obj));
    }

    SizeT getAvailableCount() const { return size(&ITailReader::getAvailableCount); }
    SizeT getHistorySize() const { return size(&ITailReader::getHistorySize); }
    void read(void* values, SizeT* count) const { checkErrorInfo(object()->read(values, count)); }
    void readWithDomain(void* values, void* domain, SizeT* count) const
    {
        checkErrorInfo(object()->readWithDomain(values, domain, count));
    }
    SampleType getValueReadType() const { return type(&ITailReader::getValueReadType); }
    SampleType getDomainReadType() const { return type(&ITailReader::getDomainReadType); }
    ReadMode getReadMode() const
    {
        ReadMode mode{};
        checkErrorInfo(object()->getReadMode(&mode));
        return mode;
    }

private:
    SizeT size(ErrCode (ITailReader::*getter)(SizeT*)) const
    {
        SizeT value = 0;
        checkErrorInfo((object()->*getter)(&value));
        return value;
    }
    SampleType type(ErrCode (ITailReader::*getter)(SampleType*)) const
    {
        SampleType value{};
        checkErrorInfo((object()->*getter)(&value));
        return value;
    }
};

template <>
struct InterfaceToSmartPtr<ITailReader>
{
    using SmartPtr = TailReaderPtr;
};

ErrCode createTailReader(ITailReader** obj, ISignal* signal, SizeT historySize,
                         SampleType valueReadType, SampleType domainReadType, ReadMode mode);
// InvalidParameterException for a history of 0 or a read type that is not a real number type.
TailReaderPtr TailReader(const SignalPtr& signal, SizeT historySize,
                         SampleType valueReadType = SampleType::Float64,
                         SampleType domainReadType = SampleType::Int64,
                         ReadMode mode = ReadMode::Scaled);

} // namespace daq
