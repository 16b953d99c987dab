#include "live/reading_samples.h"

#include "context/instance_access.h"
#include "growable_array.h"
#include "live/reader_groups.h"
#include "live/sample_data_map.h"
#include "signals/signal_catalogue.h"
#include "strings/f_string.h"

#include <algorithm>
#include <cmath>
#include <coretypes/exceptions.h>
#include <coretypes/json_serializer.h>
#include <cstdlib>
#include <cstring>
#include <opendaq/multi_reader.h>
#include <opendaq/sample_conversion.h>
#include <vector>

namespace {

using mossbrine::clearSignalEntry;

constexpr size_t unknownEntry = SIZE_MAX;

// Converts samples to double; sample types without a real value deliver zeros.
void toDoubles(daq::SampleType type, const void* source, double* target, size_t count)
{
    switch (type) {
    case daq::SampleType::Float32:
    case daq::SampleType::Float64:
    case daq::SampleType::UInt8:
    case daq::SampleType::Int8:
    case daq::SampleType::UInt16:
    case daq::SampleType::Int16:
    case daq::SampleType::UInt32:
    case daq::SampleType::Int32:
    case daq::SampleType::UInt64:
    case daq::SampleType::Int64:
        daq::convertSamples<double>(type, source, target, count);
        return;
    default:
        std::fill(target, target + count, 0.0);
    }
}

std::vector<daq::DataPacketPtr> dataPacketsOf(const daq::ListPtr<daq::IPacket>& packets)
{
    std::vector<daq::DataPacketPtr> data;
    for (const auto& packet : packets)
        if (packet.assigned() && packet.getType() == daq::PacketType::Data)
            data.emplace_back(packet.asPtr<daq::IDataPacket>());
    return data;
}

bool growScratch(MultiReaderSignals& group)
{
    if (group.scratch_capacity >= group.signal_count && group.value_buffers)
        return true;
    size_t capacity = group.scratch_capacity == 0 ? 8 : group.scratch_capacity;
    while (capacity < group.signal_count)
        capacity *= 2;
    auto* values = static_cast<void**>(std::realloc(group.value_buffers, capacity * sizeof(void*)));
    if (!values)
        return false;
    group.value_buffers = values;
    auto* domains =
        static_cast<void**>(std::realloc(group.domain_buffers, capacity * sizeof(void*)));
    if (!domains)
        return false;
    group.domain_buffers = domains;
    auto* indices =
        static_cast<size_t*>(std::realloc(group.entry_indices, capacity * sizeof(size_t)));
    if (!indices)
        return false;
    group.entry_indices = indices;
    for (size_t i = group.scratch_capacity; i < capacity; ++i)
        indices[i] = unknownEntry;
    group.scratch_capacity = capacity;
    return true;
}

SignalData& entryAt(const SignalDataHashMap& map, size_t index)
{
    return *map.items[index].value;
}

void clearGroupEntries(const SignalDataHashMap& map, const MultiReaderSignals& group)
{
    for (size_t i = 0; i < group.signal_count; ++i) {
        const size_t index = group.entry_indices[i];
        if (index == unknownEntry)
            continue;
        SignalData& entry = entryAt(map, index);
        if (entry.value_array.data.doubles)
            stbds_arrsetlen(entry.value_array.data.doubles, 0);
        if (entry.domain_array.data.long_longs)
            stbds_arrsetlen(entry.domain_array.data.long_longs, 0);
        entry.value_array.count = 0;
        entry.domain_array.count = 0;
        entry.linear_domain = false;
    }
}

// The entry's index is looked up once per build of the group; entries stay in place until the
// map is released, and releasing the map forgets the indices (reset_buffer).
bool locateEntries(SignalDataHashMap& map, MultiReaderSignals& group)
{
    for (size_t i = 0; i < group.signal_count; ++i) {
        size_t& index = group.entry_indices[i];
        if (index != unknownEntry && index < map.count)
            continue;
        const daq::SignalPtr signal(static_cast<daq::ISignal*>(group.signals[i]));
        const auto globalId = signal.getGlobalId();
        ptrdiff_t found = mossbrine::findEntry(map, globalId.getCharPtr());
        if (found < 0)
            found =
                mossbrine::addEntry(map, globalId.getCharPtr(), DynamicArrayTypeEnum::DM_DOUBLE);
        if (found < 0)
            return false;
        index = static_cast<size_t>(found);
    }
    return true;
}

void readArraySignal(SignalData& entry, const daq::DataDescriptorPtr& descriptor,
                     const std::vector<daq::DataPacketPtr>& packets)
{
    const auto dimension = descriptor.getDimensions().getItemAt(0);
    const auto rule = dimension.getRule();
    if (!rule.assigned() || rule.getType() == daq::DimensionRuleType::Other)
        return;
    const size_t size = dimension.getSize();
    if (!mossbrine::setDoublesLength(entry.value_array, size) ||
        !mossbrine::setDoublesLength(entry.domain_array, size)) {
        clearSignalEntry(entry);
        return;
    }
    entry.linear_domain = false;
    const auto sampleType = descriptor.getSampleType();
    for (const auto& packet : packets)
        if (packet.getSampleCount() > 0)
            toDoubles(sampleType, packet.getData(), entry.value_array.data.doubles, size);
    const auto labels = dimension.getLabels();
    const size_t labelCount = labels.assigned() ? labels.getCount() : 0;
    for (size_t i = 0; i < size; ++i) {
        double value = static_cast<double>(i);
        if (i < labelCount) {
            const auto label = labels.getItemAt(i);
            if (label.assigned() && label.supportsInterface<daq::INumber>())
                value = label.asPtr<daq::INumber>().getFloatValue();
        }
        entry.domain_array.data.doubles[i] = value;
    }
    entry.domain_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
    entry.value_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
    entry.domain_array.count = size;
    entry.value_array.count = size;
}

void readWithDomain(SignalData& entry, const daq::SignalPtr& signal,
                    const std::vector<daq::DataPacketPtr>& packets)
{
    const double scale = getDomainTickScale(signal);
    size_t total = 0;
    for (const auto& packet : packets)
        total += packet.getSampleCount();
    if (total == 0 || !mossbrine::setDoublesLength(entry.value_array, total) ||
        !mossbrine::setTicksLength(entry.domain_array, total)) {
        clearSignalEntry(entry);
        return;
    }
    size_t written = 0;
    try {
        for (const auto& packet : packets) {
            const size_t count = packet.getSampleCount();
            if (count == 0)
                continue;
            const auto domain = packet.getDomainPacket();
            if (!domain.assigned())
                throw daq::InvalidParameterException("A data packet has no domain packet.");
            toDoubles(packet.getDataDescriptor().getSampleType(), packet.getData(),
                      entry.value_array.data.doubles + written, count);
            daq::convertSamples<long long>(domain.getDataDescriptor().getSampleType(),
                                           domain.getData(),
                                           entry.domain_array.data.long_longs + written, count);
            written += count;
        }
    } catch (const std::exception&) {
        clearSignalEntry(entry);
        return;
    }
    entry.value_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
    entry.value_array.count = written;
    compressLinearDomain(&entry, entry.domain_array.data.long_longs, written, scale);
}

void readNewest(SignalData& entry, const std::vector<daq::DataPacketPtr>& packets)
{
    for (auto packet = packets.rbegin(); packet != packets.rend(); ++packet) {
        const size_t count = packet->getSampleCount();
        if (count == 0)
            continue;
        const auto type = packet->getDataDescriptor().getSampleType();
        if (!mossbrine::setDoublesLength(entry.value_array, 1))
            break;
        const size_t size = daq::getSampleSize(type);
        const auto* bytes = static_cast<const unsigned char*>(packet->getData());
        toDoubles(type, size ? bytes + (count - 1) * size : bytes, entry.value_array.data.doubles,
                  1);
        entry.value_array.count = 1;
        entry.value_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
        entry.domain_array.count = 0;
        return;
    }
    clearSignalEntry(entry);
}

// The group's signals, by the catalogue's ids, as the one error record of a group that could
// not be read; always false, the result of such a read.
bool reportFaultyGroup(const MultiReaderSignals& group, Multi_Reader_Error_List& errors)
{
    Multi_Reader_Error& error = mossbrine::arrayAppendZeroed(errors.errors);
    errors.count = mossbrine::arrayLength(errors.errors);
    error.type = Multi_Reader_Error_Enum::FAULTY_SIGNALS_ERROR;
    auto& faulty = error.error.faulty_signals;
    mossbrine::arrayReserve(faulty.signal_ids, group.signal_count);
    for (size_t i = 0; i < group.signal_count; ++i) {
        const daq::SignalPtr signal(static_cast<daq::ISignal*>(group.signals[i]));
        const auto id = ::signalUniqueIDToString(signal.getGlobalId());
        F_String& text = mossbrine::arrayAppendZeroed(faulty.signal_ids);
        faulty.count = mossbrine::arrayLength(faulty.signal_ids);
        mossbrine::setText(text, id.assigned() ? id.toStdString() : std::string());
    }
    return false;
}

} // namespace

double getDomainTickScale(const daq::SignalPtr& signal)
{
    const auto domain = signal.getDomainSignal();
    if (!domain.assigned())
        throw daq::InvalidParameterException("The signal has no domain signal.");
    const auto descriptor = domain.getDescriptor();
    if (!descriptor.assigned())
        throw daq::InvalidParameterException("The domain signal has no descriptor.");
    auto resolution = descriptor.getTickResolution();
    if (!resolution.assigned())
        throw daq::InvalidParameterException("The domain has no tick resolution.");
    // Only a domain in seconds is scaled to microseconds. A domain without unit (or symbol) keeps
    // its bare ticks: failing here would fail every read of the group, and fetch_data would then
    // rebuild all readers on every call, so that no requested signal ever delivered.
    const auto unit = descriptor.getUnit();
    const auto symbol = unit.assigned() ? unit.getSymbol() : daq::StringPtr();
    if (symbol.assigned() && symbol == "s")
        resolution = (resolution * 1000000).simplify();
    return resolution.toDouble();
}

bool compressLinearDomain(SignalData* entry, long long* ticks, size_t count, double tickScale)
{
    entry->linear_domain = false;
    entry->domain_start = 0;
    entry->domain_delta = 0;
    // A linear domain carries the tag of the tick array it came from.
    entry->domain_array.data_type = DynamicArrayTypeEnum::DM_LONG_LONG;
    if (count == 0 || !ticks) {
        if (entry->domain_array.data.long_longs)
            stbds_arrsetlen(entry->domain_array.data.long_longs, 0);
        entry->domain_array.count = 0;
        entry->linear_domain = true;
        return true;
    }
    const long long step = count >= 2 ? ticks[1] - ticks[0] : 0;
    // The steps are compared in blocks without an exit inside, so that the compiler can
    // vectorise the scan (a poll checks every tick); an uneven block ends it early.
    constexpr size_t block = 256;
    bool linear = true;
    for (size_t begin = 1; begin < count && linear; begin += block) {
        const size_t end = std::min(count, begin + block);
        using Bits = unsigned long long;
        Bits uneven = 0;
        for (size_t i = begin; i < end; ++i)
            uneven |= (Bits(ticks[i]) - Bits(ticks[i - 1])) ^ Bits(step);
        linear = uneven == 0;
    }
    if (linear) {
        entry->linear_domain = true;
        entry->domain_start = static_cast<double>(ticks[0]) * tickScale;
        entry->domain_delta = static_cast<double>(step) * tickScale;
        stbds_arrsetlen(entry->domain_array.data.long_longs, 0);
        entry->domain_array.count = 0;
        return true;
    }
    entry->domain_array.count = count;
    // Scaled times stay integers while every one is whole; otherwise (a scale below 1) they
    // become doubles in the same storage, so that no time collapses onto its neighbour.
    constexpr double int64Limit = 9.2e18;
    bool whole = true;
    for (size_t i = 0; i < count && whole; ++i) {
        const double time = static_cast<double>(ticks[i]) * tickScale;
        whole = std::trunc(time) == time && std::fabs(time) < int64Limit;
    }
    if (whole) {
        for (size_t i = 0; i < count; ++i)
            ticks[i] = static_cast<long long>(static_cast<double>(ticks[i]) * tickScale);
        return false;
    }
    static_assert(sizeof(double) == sizeof(long long));
    for (size_t i = 0; i < count; ++i) {
        const double time = static_cast<double>(ticks[i]) * tickScale;
        std::memcpy(&ticks[i], &time, sizeof time);
    }
    entry->domain_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
    return false;
}

namespace mossbrine {

GroupRead beginGroupRead(AppContext* context, SignalDataHashMap& map, MultiReaderSignals& group,
                         Multi_Reader_Error_List& errors)
{
    if (group.signal_count == 0) {
        errors = Multi_Reader_Error_List{};
        return {false, true, 0};
    }
    if (!group.tick_scale_known) {
        group.tick_scale =
            getDomainTickScale(daq::SignalPtr(static_cast<daq::ISignal*>(group.signals[0])));
        group.tick_scale_known = true;
    }

    size_t available = 0;
    bool invalidated = false;
    {
        const std::lock_guard lock(readersMutex);
        if (!group.reader)
            throw daq::InvalidParameterException("The reader group has no reader.");
        const daq::MultiReaderPtr reader(static_cast<daq::IMultiReader*>(group.reader));
        daq::SizeT none = 0;
        const auto status = reader.read(nullptr, &none, 0);
        const auto readStatus =
            status.assigned() ? status.getReadStatus() : daq::ReadStatus::Unknown;
        if (readStatus == daq::ReadStatus::Event && group.synchronized_once)
            context->readers_reset_pending = true;
        // A reader that failed (a rate it cannot align) stays failed: only new readers help.
        invalidated = readStatus == daq::ReadStatus::Fail;
        if (invalidated) {
            context->readers_reset_pending = true;
        } else if (reader.getIsSynchronized()) {
            available = reader.getAvailableCount();
            group.synchronized_once = true;
        } else if (group.synchronized_once) {
            context->readers_reset_pending = true;
        }
    }

    if (!growScratch(group) || !locateEntries(map, group))
        return {false, true, 0};
    if (invalidated) {
        clearGroupEntries(map, group);
        return {reportFaultyGroup(group, errors), true, 0};
    }
    if (available == 0) {
        clearGroupEntries(map, group);
        return {true, true, 0};
    }
    return {true, false, available};
}

bool finishGroupRead(AppContext* context, SignalDataHashMap& map, MultiReaderSignals& group,
                     Multi_Reader_Error_List& errors, size_t available, double* block,
                     size_t blockOffset, const SampleBlockSink* sink)
{
    const bool inBlock = block != nullptr && sink != nullptr && sink->placed != nullptr;
    for (size_t i = 0; i < group.signal_count; ++i) {
        SignalData& entry = entryAt(map, group.entry_indices[i]);
        if (!setTicksLength(entry.domain_array, available))
            return false;
        if (inBlock) {
            // The map keeps no copy: its storage stays as it was, empty.
            if (entry.value_array.data.doubles)
                stbds_arrsetlen(entry.value_array.data.doubles, 0);
            entry.value_array.count = 0;
            group.value_buffers[i] = block + blockOffset + i * available;
        } else {
            if (!setDoublesLength(entry.value_array, available))
                return false;
            group.value_buffers[i] = entry.value_array.data.doubles;
        }
        group.domain_buffers[i] = entry.domain_array.data.long_longs;
    }

    const daq::MultiReaderPtr reader(static_cast<daq::IMultiReader*>(group.reader));
    daq::SizeT read = available;
    const auto status = reader.readWithDomain(group.value_buffers, group.domain_buffers, &read, 0);
    if (status.assigned() && status.getReadStatus() != daq::ReadStatus::Ok) {
        if (status.getReadStatus() == daq::ReadStatus::Fail)
            context->readers_reset_pending = true;
        clearGroupEntries(map, group);
        return reportFaultyGroup(group, errors);
    }
    // The times stay relative to the domain's origin, so a missing or unreadable origin does not
    // keep the samples from the app.
    for (size_t i = 0; i < group.signal_count; ++i) {
        SignalData& entry = entryAt(map, group.entry_indices[i]);
        if (inBlock) {
            sink->placed(sink->user, group.entry_indices[i], blockOffset + i * available, read);
        } else {
            stbds_arrsetlen(entry.value_array.data.doubles, read);
            entry.value_array.count = read;
        }
        stbds_arrsetlen(entry.domain_array.data.long_longs, read);
        entry.value_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
        compressLinearDomain(&entry, entry.domain_array.data.long_longs, read, group.tick_scale);
    }
    return true;
}

} // namespace mossbrine

bool processMultipleSignals(AppContext* context, SignalDataHashMap* map, MultiReaderSignals& group,
                            Multi_Reader_Error_List* errors)
{
    const auto begun = mossbrine::beginGroupRead(context, *map, group, *errors);
    if (begun.done)
        return begun.ok;
    return mossbrine::finishGroupRead(context, *map, group, *errors, begun.available, nullptr, 0,
                                      nullptr);
}

void processStructSignal(AppContext* context, SignalDataHashMap* map, const SignalInfo& info,
                         const daq::SignalPtr& signal, const daq::PacketReaderPtr& reader)
{
    const auto globalId = signal.getGlobalId();
    ptrdiff_t index = mossbrine::findEntry(*map, globalId.getCharPtr());
    if (index < 0)
        index = mossbrine::addEntry(*map, globalId.getCharPtr(), DynamicArrayTypeEnum::DM_NONE);
    if (index < 0)
        return;
    SignalData& entry = entryAt(*map, static_cast<size_t>(index));
    if (entry.value_array.data_type != DynamicArrayTypeEnum::DM_STRING) {
        free_dynamic_array_contents(&entry.value_array);
        entry.value_array.data_type = DynamicArrayTypeEnum::DM_STRING;
    }
    if (entry.domain_array.data_type != DynamicArrayTypeEnum::DM_NONE) {
        free_dynamic_array_contents(&entry.domain_array);
        entry.domain_array.data_type = DynamicArrayTypeEnum::DM_NONE;
    }
    // Only the samples of this call are delivered: texts of an earlier read would reach the app
    // a second time.
    mossbrine::clearTexts(entry.value_array);
    entry.domain_array.count = 0;
    (void)info;
    if (!reader.assigned() || reader.getAvailableCount() == 0)
        return;

    const auto packets = dataPacketsOf(reader.readAll());
    if (signal.getDescriptor().getDimensions().getCount() > 0)
        return;
    const auto typeManager = mossbrine::instanceOf(*context).getContext().getTypeManager();
    size_t total = 0;
    for (const auto& packet : packets)
        total += packet.getSampleCount();
    size_t skip = total > mossbrine::maxStructTexts ? total - mossbrine::maxStructTexts : 0;
    for (const auto& packet : packets) {
        const size_t count = packet.getSampleCount();
        for (size_t i = 0; i < count; ++i) {
            if (skip > 0) {
                --skip;
                continue;
            }
            try {
                const auto value = packet.getValueByIndex(i, typeManager);
                if (!value.assigned())
                    continue;
                char* text = strdup(daq::toJsonString(value).c_str());
                if (!text)
                    continue;
                stbds_arrput(entry.value_array.data.strings, text);
            } catch (const std::exception&) {
                // A sample that cannot be written as JSON is left out.
            }
        }
    }
    entry.value_array.count = mossbrine::arrayLength(entry.value_array.data.strings);
    entry.domain_array.count = 0;
}

void processSignalInfo(AppContext* context, SignalDataHashMap* map, const SignalInfo& info)
{
    const daq::SignalPtr signal(static_cast<daq::ISignal*>(info.signal));
    const auto descriptor = signal.getDescriptor();
    if (!descriptor.assigned())
        return;
    daq::SampleType sampleType = daq::SampleType::Invalid;
    try {
        sampleType = descriptor.getSampleType();
    } catch (const daq::DaqException&) {
    }
    const daq::PacketReaderPtr reader(static_cast<daq::IPacketReader*>(info.packet_reader));
    if (sampleType == daq::SampleType::Struct) {
        processStructSignal(context, map, info, signal, reader);
        return;
    }

    const auto globalId = signal.getGlobalId();
    const bool hasDomain = signal.getDomainSignal().assigned();
    const ptrdiff_t index = mossbrine::findEntry(*map, globalId.getCharPtr());
    if (index < 0) {
        mossbrine::addEntry(*map, globalId.getCharPtr(),
                            hasDomain ? DynamicArrayTypeEnum::DM_LONG_LONG
                                      : DynamicArrayTypeEnum::DM_NONE);
        return;
    }
    SignalData& entry = entryAt(*map, static_cast<size_t>(index));
    if (entry.value_array.data_type == DynamicArrayTypeEnum::DM_STRING) {
        free_dynamic_array_contents(&entry.value_array);
        entry.value_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
    }
    const auto dimensions = descriptor.getDimensions();
    const bool isArray = dimensions.getCount() > 0;
    const auto domainType = entry.domain_array.data_type;
    // An array signal's domain holds its labels as doubles, which fits with or without a domain
    // signal; resetting it here would skip every second read.
    if (!isArray) {
        if (hasDomain && domainType == DynamicArrayTypeEnum::DM_NONE) {
            mossbrine::addEntry(*map, globalId.getCharPtr(), DynamicArrayTypeEnum::DM_LONG_LONG);
            return;
        }
        if (!hasDomain && domainType == DynamicArrayTypeEnum::DM_DOUBLE) {
            mossbrine::addEntry(*map, globalId.getCharPtr(), DynamicArrayTypeEnum::DM_NONE);
            return;
        }
    }
    if (!reader.assigned())
        throw daq::InvalidParameterException("The signal has no packet reader.");
    if (reader.getAvailableCount() == 0) {
        clearSignalEntry(entry);
        return;
    }
    const auto packets = dataPacketsOf(reader.readAll());
    if (isArray)
        readArraySignal(entry, descriptor, packets);
    else if (hasDomain)
        readWithDomain(entry, signal, packets);
    else
        readNewest(entry, packets);
}
