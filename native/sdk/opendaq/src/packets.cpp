/*
 * Implements the packets that carry samples and events. A packet with an explicit rule owns a
 * zeroed raw buffer to be filled through getRawData(), while one with another rule stores just an
 * offset and computes its values at the first read. Single values are read by stepping from the
 * sample through its dimensions and struct fields down to a scalar, using the descriptor's byte
 * sizes. Computed values are kept and not refreshed, so the raw samples of a scaled packet must be
 * written before the first getData() or getValueByIndex(). Event packets hold an id and a frozen
 * dictionary.
 */
#include "object_helpers.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <opendaq/packet_ptr.h>
#include <opendaq/sample_conversion.h>
#include <vector>

namespace daq {

namespace {

template <class T>
T loadAt(const uint8_t* bytes)
{
    T value;
    // Copied instead of read through a cast pointer, because the address may be unaligned. In a
    // packed struct, an 8-byte field after a 4-byte one starts at byte 4.
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Widens the sample to the object kinds available: floating-point types become Float and integers
// become Integer. The bytes must already point at the sample, hence the index 0 in the read calls.
BaseObjectPtr scalarValue(SampleType type, const uint8_t* bytes)
{
    switch (type) {
    case SampleType::Float32:
    case SampleType::Float64:
        return FloatPtr(readSampleAsFloat64(type, bytes, 0));
    case SampleType::UInt64: {
        // Beyond Int's range the value can only be given approximately, as a float.
        const uint64_t value = loadAt<uint64_t>(bytes);
        // 9223372036854775807 is still given as an Integer; the next value up becomes a Float.
        if (value > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
            return FloatPtr(static_cast<Float>(value));
        return IntegerPtr(static_cast<Int>(value));
    }
    case SampleType::UInt8:
    case SampleType::Int8:
    case SampleType::UInt16:
    case SampleType::Int16:
    case SampleType::UInt32:
    case SampleType::Int32:
    case SampleType::Int64:
        return IntegerPtr(readSampleAsInt64(type, bytes, 0));
    case SampleType::ComplexFloat32: {
        const auto value = loadAt<ComplexFloat32Sample>(bytes);
        return ComplexNumber(value.real, value.imaginary);
    }
    case SampleType::ComplexFloat64: {
        const auto value = loadAt<ComplexFloat64>(bytes);
        return ComplexNumber(value.real, value.imaginary);
    }
    case SampleType::RangeInt64: {
        const auto value = loadAt<RangeInt64Sample>(bytes);
        return Range(value.start, value.end);
    }
    default:
        throw NotSupportedException(std::string("Samples of type ") + sampleTypeToString(type) +
                                    " have no value form.");
    }
}

// Declared ahead because elementValue() and sampleValue() call each other when a struct field has
// dimensions or is itself a struct.
BaseObjectPtr sampleValue(const DataDescriptorPtr& descriptor, SampleType type,
                          const uint8_t* bytes, const TypeManagerPtr& typeManager);

// One element (the sample without its dimensions).
BaseObjectPtr elementValue(const DataDescriptorPtr& descriptor, SampleType type,
                           const uint8_t* bytes, const TypeManagerPtr& typeManager)
{
    if (type != SampleType::Struct)
        return scalarValue(type, bytes);
    // Asked for only at this point, so packets of plain samples can be read with a null type
    // manager.
    if (!typeManager.assigned())
        throw InvalidParameterException("Struct samples need a type manager.");
    auto fields = Dict<IString, IBaseObject>();
    SizeT offset = 0;
    // Fields lie one after another without padding, in the order structSize() adds them. Each is
    // read in its stored type, so the offset has to advance by raw size. Fields of 4 and 8 bytes
    // are read at offsets 0 and 4.
    for (const auto& field : descriptor.getStructFields()) {
        fields.set(field.getName(),
                   sampleValue(field, field.getSampleType(), bytes + offset, typeManager));
        offset += field.getRawSampleSize();
    }
    return Struct(descriptor.getName().view(), fields, typeManager);
}

// Recurses one dimension per level and returns nested lists, with the last dimension varying
// fastest in memory. For dimensions 2 and 3 with 4-byte elements the stride is 12 at level 0 and 4
// at level 1, so element [1][2] lies at byte 12 + 8 = 20.
BaseObjectPtr dimensionValues(const DataDescriptorPtr& descriptor, SampleType type,
                              const uint8_t* bytes, const TypeManagerPtr& typeManager,
                              const ListPtr<IDimension>& dimensions, SizeT level, SizeT elementSize)
{
    // All dimensions are used up, so the bytes now point at a single element.
    if (level == dimensions.getCount())
        return elementValue(descriptor, type, bytes, typeManager);
    SizeT stride = elementSize;
    for (SizeT inner = level + 1; inner < dimensions.getCount(); ++inner)
        stride *= dimensions.getItemAt(inner).getSize();
    auto values = List<IBaseObject>();
    const SizeT size = dimensions.getItemAt(level).getSize();
    for (SizeT i = 0; i < size; ++i)
        values.pushBack(dimensionValues(descriptor, type, bytes + i * stride, typeManager,
                                        dimensions, level + 1, elementSize));
    return values;
}

BaseObjectPtr sampleValue(const DataDescriptorPtr& descriptor, SampleType type,
                          const uint8_t* bytes, const TypeManagerPtr& typeManager)
{
    const auto dimensions = descriptor.getDimensions();
    if (dimensions.empty())
        return elementValue(descriptor, type, bytes, typeManager);
    SizeT elements = 1;
    for (const auto& dimension : dimensions)
        elements *= dimension.getSize();
    // The descriptor's sizes cover the whole sample, so they are divided by the element count. The
    // type passed in tells which size applies: for three Int16 elements scaled to Float64, reading
    // Float64 gives 24 / 3 = 8. Without elements there is nothing to read, and 0 avoids dividing
    // by zero.
    const SizeT elementSize =
        elements == 0 ? 0
                      : (type == descriptor.getSampleType() ? descriptor.getRawSampleSize()
                                                            : descriptor.getSampleSize()) /
                            elements;
    return dimensionValues(descriptor, type, bytes, typeManager, dimensions, 0, elementSize);
}

// Writes offset + start + delta * i for each sample. The target must have room for count values of
// T.
template <class T>
void fillLinear(uint8_t* target, SizeT count, const NumberPtr& offset, const NumberPtr& start,
                const NumberPtr& delta)
{
    auto* values = reinterpret_cast<T*>(target);
    if constexpr (std::is_integral_v<T>) {
        // Ticks stay exact in integer arithmetic; unsigned wrap-around is the defined form.
        const auto first = static_cast<uint64_t>(offset.getIntValue()) +
                           static_cast<uint64_t>(start.getIntValue());
        // A negative step becomes a large unsigned number, and the wrap-around makes the values
        // count down: first 100 and delta -5 give 100, 95, 90.
        const auto step = static_cast<uint64_t>(delta.getIntValue());
        for (SizeT i = 0; i < count; ++i)
            values[i] = static_cast<T>(first + step * static_cast<uint64_t>(i));
    } else {
        const double first = offset.getFloatValue() + start.getFloatValue();
        const double step = delta.getFloatValue();
        // Multiplies by the index instead of adding up, so rounding errors do not grow along the
        // packet.
        for (SizeT i = 0; i < count; ++i)
            values[i] = static_cast<T>(first + step * static_cast<double>(i));
    }
}

template <class T>
void fillConstant(uint8_t* target, SizeT count, const NumberPtr& value)
{
    auto* values = reinterpret_cast<T*>(target);
    // Integer types read the value as an integer, which keeps large values that a double could not
    // hold exactly.
    const T constant = std::is_integral_v<T> ? static_cast<T>(value.getIntValue())
                                             : static_cast<T>(value.getFloatValue());
    for (SizeT i = 0; i < count; ++i)
        values[i] = constant;
}

// Rules can be created with any parameters, so absence and wrong kind are both checked here, when
// the values are needed.
NumberPtr ruleNumber(const DataRulePtr& rule, const char* name)
{
    const auto parameters = rule.getParameters();
    if (!parameters.hasKey(name))
        throw InvalidParameterException(std::string("The data rule lacks \"") + name + "\".");
    const auto value = parameters.get(name).asPtrOrNull<INumber>();
    if (!value.assigned())
        throw InvalidParameterException(std::string("The data rule's \"") + name +
                                        "\" must be a number.");
    return value;
}

// Converts the stored samples to the output type first and then scales them in place, with the
// arithmetic done in double.
template <class Out>
void scaleInto(Out* target, SampleType inputType, const void* raw, SizeT count, double scale,
               double offset)
{
    convertSamples<Out>(inputType, raw, target, count);
    for (SizeT i = 0; i < count; ++i)
        target[i] = static_cast<Out>(static_cast<double>(target[i]) * scale + offset);
}

class DataPacketImpl final : public ImplementationOf<IDataPacket>
{
public:
    DataPacketImpl(IDataPacket* domainPacket, IDataDescriptor* descriptor, SizeT sampleCount,
                   INumber* offset)
        : m_descriptor(descriptor), m_domainPacket(domainPacket), m_sampleCount(sampleCount)
    {
        // Has to come first, because the lines below call into the descriptor.
        if (!m_descriptor.assigned())
            throw ArgumentNullException("A data packet needs a descriptor.");
        m_ruleType = m_descriptor.getRule().getType();
        m_sampleSize = m_descriptor.getSampleSize();
        const SizeT rawSampleSize = m_descriptor.getRawSampleSize();
        if (m_ruleType == DataRuleType::Explicit) {
            // Also keeps the division in the next check from dividing by zero.
            if (rawSampleSize == 0)
                throw InvalidParameterException(
                    "Packets of this sample type need a fixed sample size.");
            // Dividing the limit finds an overflow without causing one; a wrapped product would
            // allocate a buffer too small for the samples.
            if (sampleCount > std::numeric_limits<SizeT>::max() / rawSampleSize)
                throw SizeTooLargeException("The packet would be too large.");
            m_raw.assign(sampleCount * rawSampleSize, 0);
        } else {
            // The fill functions write one plain number per sample, so they have no way to handle
            // structs, dimensions or scaling.
            if (!isNumericSampleType(m_descriptor.getSampleType()) ||
                !m_descriptor.getDimensions().empty() || m_descriptor.getPostScaling().assigned())
                throw InvalidParameterException(
                    "Implicit values need a scalar numeric sample type without scaling.");
            // Added to linear values and used as the value itself by the constant rule. For
            // explicit packets the argument is not used and m_offset stays unassigned.
            m_offset = offset != nullptr ? NumberPtr(offset) : NumberPtr(Int{0});
        }
    }

    ErrCode getType(PacketType* type) override
    {
        OPENDAQ_PARAM_NOT_NULL(type);
        *type = PacketType::Data;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getDataDescriptor(IDataDescriptor** descriptor) override
    {
        return detail::giveOut(m_descriptor, descriptor);
    }
    ErrCode getSampleCount(SizeT* sampleCount) override
    {
        OPENDAQ_PARAM_NOT_NULL(sampleCount);
        *sampleCount = m_sampleCount;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getOffset(INumber** offset) override { return detail::giveOut(m_offset, offset); }
    ErrCode getDomainPacket(IDataPacket** packet) override
    {
        return detail::giveOut(m_domainPacket, packet);
    }
    ErrCode getData(void** address) override
    {
        OPENDAQ_PARAM_NOT_NULL(address);
        // The first call may have to compute the values and can fail. The address stays valid as
        // long as the packet does, since neither buffer is resized afterwards.
        return daqTry([&] { *address = const_cast<uint8_t*>(data()); });
    }
    // The size of the delivered values, known without computing them; with scaling it can differ
    // from getRawDataSize().
    ErrCode getDataSize(SizeT* dataSize) override
    {
        OPENDAQ_PARAM_NOT_NULL(dataSize);
        *dataSize = m_sampleCount * m_sampleSize;
        return OPENDAQ_SUCCESS;
    }
    // Gives null with a success code when there is no raw buffer, as for implicit rules or zero
    // samples.
    ErrCode getRawData(void** address) override
    {
        OPENDAQ_PARAM_NOT_NULL(address);
        *address = m_raw.empty() ? nullptr : m_raw.data();
        return OPENDAQ_SUCCESS;
    }
    ErrCode getRawDataSize(SizeT* rawDataSize) override
    {
        OPENDAQ_PARAM_NOT_NULL(rawDataSize);
        *rawDataSize = m_raw.size();
        return OPENDAQ_SUCCESS;
    }
    ErrCode getValueByIndex(IBaseObject** value, SizeT index, ITypeManager* typeManager) override
    {
        OPENDAQ_PARAM_NOT_NULL(value);
        return daqTry([&] {
            if (index >= m_sampleCount)
                throw OutOfRangeException("The sample index is past the packet's end.");
            const auto scaling = m_descriptor.getPostScaling();
            // data() holds values that are already scaled, so they have to be read in the
            // scaling's output type.
            const SampleType type = scaling.assigned() ? toSampleType(scaling.getOutputSampleType())
                                                       : m_descriptor.getSampleType();
            *value = sampleValue(m_descriptor, type, data() + index * m_sampleSize,
                                 TypeManagerPtr(typeManager))
                         .detach();
        });
    }
    ErrCode getLastValue(IBaseObject** value, ITypeManager* typeManager) override
    {
        // Checked before the subtraction, because 0 - 1 would wrap to the largest SizeT.
        if (m_sampleCount == 0)
            return makeErrorInfo(OPENDAQ_ERR_OUTOFRANGE, "The packet holds no samples.");
        return getValueByIndex(value, m_sampleCount - 1, typeManager);
    }

protected:
    // Lets go of the domain packet only; the sample buffers stay until the packet is destroyed.
    void internalDispose() override { m_domainPacket = nullptr; }

private:
    // Samples as delivered; computed once where the raw buffer is not what readers see.
    const uint8_t* data()
    {
        // Unscaled explicit samples are delivered straight from the raw buffer, without a second
        // copy.
        if (m_ruleType == DataRuleType::Explicit && !m_descriptor.getPostScaling().assigned())
            return m_raw.data();
        // Several threads may read at once; one computes and the others wait for it. If compute()
        // throws, the flag stays unset and the next read tries again.
        std::call_once(m_computeOnce, [&] { compute(); });
        return m_computed.data();
    }

    void compute()
    {
        // Filled as a local buffer and moved into m_computed at the end, so a failure leaves no
        // half-written values behind.
        std::vector<uint8_t> values(m_sampleCount * m_sampleSize);
        const SampleType type = m_descriptor.getSampleType();
        const auto rule = m_descriptor.getRule();
        if (m_ruleType == DataRuleType::Linear) {
            const auto start = ruleNumber(rule, "start");
            const auto delta = ruleNumber(rule, "delta");
            // The visitor passes a tag whose type member is the C++ type of the samples. The
            // constructor has already made sure that the sample type is numeric.
            visitNumericSampleType(type, [&](auto t) {
                fillLinear<typename decltype(t)::type>(values.data(), m_sampleCount, m_offset,
                                                       start, delta);
            });
        } else if (m_ruleType == DataRuleType::Constant) {
            visitNumericSampleType(type, [&](auto t) {
                fillConstant<typename decltype(t)::type>(values.data(), m_sampleCount, m_offset);
            });
        } else if (m_ruleType == DataRuleType::Explicit) {
            const auto scaling = m_descriptor.getPostScaling();
            const auto parameters = scaling.getParameters();
            // Read without checks because ScalingImpl refuses a linear scaling that lacks either
            // number.
            const double scale = static_cast<Float>(parameters.get("scale"));
            const double offset = static_cast<Float>(parameters.get("offset"));
            // Counts scalars and not samples, so that every element of a dimension is scaled: 10
            // samples of three Int16 values are 60 bytes and give 30.
            const SizeT count = m_raw.size() / getSampleSize(type);
            if (scaling.getOutputSampleType() == ScaledSampleType::Float32)
                scaleInto(reinterpret_cast<float*>(values.data()), type, m_raw.data(), count, scale,
                          offset);
            else
                scaleInto(reinterpret_cast<double*>(values.data()), type, m_raw.data(), count,
                          scale, offset);
        } else {
            // The constructor does not refuse such a rule, so a packet with it can exist and fails
            // when its values are read.
            throw NotSupportedException("Values of this data rule cannot be computed.");
        }
        m_computed = std::move(values);
    }

    DataDescriptorPtr m_descriptor;
    DataPacketPtr m_domainPacket;
    SizeT m_sampleCount;
    SizeT m_sampleSize = 0;
    DataRuleType m_ruleType = DataRuleType::Explicit;
    NumberPtr m_offset;
    std::vector<uint8_t> m_raw;
    // Stays empty until data() first needs it, and is guarded by m_computeOnce.
    std::vector<uint8_t> m_computed;
    std::once_flag m_computeOnce;
};

class EventPacketImpl final : public ImplementationOf<IEventPacket>
{
public:
    EventPacketImpl(IString* id, IDict* parameters)
        : m_id(id), m_parameters(detail::frozenDictCopy(parameters))
    {
        if (!m_id.assigned())
            throw ArgumentNullException("An event packet needs an id.");
    }

    ErrCode getType(PacketType* type) override
    {
        OPENDAQ_PARAM_NOT_NULL(type);
        *type = PacketType::Event;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getEventId(IString** id) override { return detail::giveOut(m_id, id); }
    ErrCode getParameters(IDict** parameters) override
    {
        return detail::giveOut(m_parameters, parameters);
    }

    // Event packets are equal when id and parameters are, even if they are separate objects.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            const auto packet = BaseObjectPtr(other).asPtrOrNull<IEventPacket>();
            *equal = packet.assigned() && packet.getEventId() == m_id &&
                             m_parameters.equals(packet.getParameters())
                         ? True
                         : False;
        });
    }

private:
    StringPtr m_id;
    DictPtr<IString, IBaseObject> m_parameters;
};

} // namespace

ErrCode createDataPacket(IDataPacket** obj, IDataDescriptor* descriptor, SizeT sampleCount,
                         INumber* offset)
{
    return createObjectChecked<IDataPacket, DataPacketImpl>(obj, nullptr, descriptor, sampleCount,
                                                            offset);
}

ErrCode createDataPacketWithDomain(IDataPacket** obj, IDataPacket* domainPacket,
                                   IDataDescriptor* descriptor, SizeT sampleCount, INumber* offset)
{
    return createObjectChecked<IDataPacket, DataPacketImpl>(obj, domainPacket, descriptor,
                                                            sampleCount, offset);
}

ErrCode createEventPacket(IEventPacket** obj, IString* id, IDict* parameters)
{
    return createObjectChecked<IEventPacket, EventPacketImpl>(obj, id, parameters);
}

DataPacketPtr DataPacket(const DataDescriptorPtr& descriptor, SizeT sampleCount,
                         const NumberPtr& offset)
{
    return DataPacketWithDomain(nullptr, descriptor, sampleCount, offset);
}

DataPacketPtr DataPacketWithDomain(const DataPacketPtr& domainPacket,
                                   const DataDescriptorPtr& descriptor, SizeT sampleCount,
                                   const NumberPtr& offset)
{
    return DataPacketPtr::adopt(createObject<IDataPacket, DataPacketImpl>(
        domainPacket.getObject(), descriptor.getObject(), sampleCount, offset.getObject()));
}

EventPacketPtr EventPacket(std::string_view id, const DictPtr<IString, IBaseObject>& parameters)
{
    return EventPacketPtr::adopt(createObject<IEventPacket, EventPacketImpl>(
        String(id).getObject(), parameters.getObject()));
}

// The dictionary built here stays local: EventPacketImpl keeps its own frozen copy of it.
EventPacketPtr DataDescriptorChangedEventPacket(const DataDescriptorPtr& dataDescriptor,
                                                const DataDescriptorPtr& domainDataDescriptor)
{
    auto parameters = Dict<IString, IBaseObject>();
    parameters.set(EventParamDataDescriptor, dataDescriptor);
    parameters.set(EventParamDomainDataDescriptor, domainDataDescriptor);
    return EventPacket(EventIdDataDescriptorChanged, parameters);
}

} // namespace daq
