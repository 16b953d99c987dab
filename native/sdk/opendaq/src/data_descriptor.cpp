/*
 * Describes the samples of a signal through a mutable builder and an immutable descriptor that
 * share one struct of parts. The builder's setters check and copy the lists and dictionaries they
 * receive, and build() checks how the parts fit together before it passes a copy of them to a new
 * descriptor. The descriptor freezes its containers and works out its byte sizes once, in the
 * constructor. A builder can also start from an existing descriptor, whose parts it reads through
 * the public getters, so a variant is made without touching the source.
 */
#include "object_helpers.h"

#include <opendaq/data_descriptor_ptr.h>

namespace daq {

namespace {

// Every part of a descriptor; the builder edits one, the descriptor keeps a frozen one.
struct DescriptorParts
{
    // Kept as an empty text and not null, since getHashCode() and toStdString() call into it
    // without a check.
    StringPtr name = String("");
    SampleType sampleType = SampleType::Undefined;
    // The containers start empty, not null, because the descriptor's constructor freezes them
    // unconditionally.
    ListPtr<IBaseObject> dimensions = List<IBaseObject>();
    UnitPtr unit;
    RangePtr valueRange;
    // setRule(nullptr) comes back to this same default, so a data packet can ask the rule for its
    // type without a null check.
    DataRulePtr rule = ExplicitDataRule();
    StringPtr origin;
    RatioPtr tickResolution;
    ScalingPtr postScaling;
    ListPtr<IBaseObject> structFields = List<IBaseObject>();
    DictPtr<IString, IBaseObject> metadata = Dict<IString, IBaseObject>();
};

// Copies the list and throws at the first item that is null or lacks the interface itemId. A null
// list counts as an empty one. Only the list is new; the items are passed on as they are. The code
// that later calls asPtr on the items relies on this check.
ListPtr<IBaseObject> checkedList(IList* items, const IntfID& itemId, const char* what)
{
    auto copy = List<IBaseObject>();
    if (items == nullptr)
        return copy;
    for (const auto& item : ListPtr<IBaseObject>(items)) {
        // Only the result code of the query matters; the pointer it yields is not used.
        void* intf = nullptr;
        if (!item.assigned() || OPENDAQ_FAILED(item->borrowInterface(itemId, &intf))) {
            // Drops error info the failed query may have left behind, so that the exception below
            // is the one error reported.
            clearErrorInfo();
            throw InvalidParameterException(std::string("Every item of the ") + what +
                                            " must be given and of the right kind.");
        }
        copy.pushBack(item);
    }
    return copy;
}

// Copies the dictionary and insists on texts for values as well as keys, although the result is
// typed for general objects. Null gives an empty dictionary.
DictPtr<IString, IBaseObject> checkedMetadata(IDict* metadata)
{
    auto copy = Dict<IString, IBaseObject>();
    if (metadata == nullptr)
        return copy;
    // Read with untyped keys, so that a key of the wrong kind can be detected and reported instead
    // of being assumed a text.
    const auto dict = DictPtr<IBaseObject, IBaseObject>(metadata);
    for (const auto& key : dict.getKeyList()) {
        const auto value = dict.get(key);
        if (!key.supportsInterface<IString>() || !value.supportsInterface<IString>())
            throw InvalidParameterException("Metadata keys and values must be texts.");
        copy.set(key.asPtr<IString>(), value);
    }
    return copy;
}

SizeT elementCount(const ListPtr<IBaseObject>& dimensions)
{
    // Starts at 1 so that a sample without dimensions counts as one element. Sizes 3 and 4 give
    // 12, and a single dimension of size 0 makes the whole count 0.
    SizeT count = 1;
    for (const auto& dimension : dimensions)
        count *= dimension.asPtr<IDimension>().getSize();
    return count;
}

// Adds the fields' raw sizes without padding, so a 4-byte field followed by an 8-byte one takes 12
// bytes. elementValue() in packets.cpp steps through the fields by the same sizes, so both must
// change together. A field's own dimensions are already part of its raw size.
SizeT structSize(const ListPtr<IBaseObject>& fields)
{
    SizeT size = 0;
    for (const auto& field : fields)
        size += field.asPtr<IDataDescriptor>().getRawSampleSize();
    return size;
}

class DataDescriptorImpl final : public ImplementationOf<IDataDescriptor>
{
public:
    explicit DataDescriptorImpl(DescriptorParts parts) : m_parts(std::move(parts))
    {
        // Freezing acts on the very containers passed in, so the caller must hand over containers
        // of its own; build() makes fresh copies for this reason.
        checkErrorInfo(m_parts.dimensions.as<IFreezable>()->freeze());
        checkErrorInfo(m_parts.structFields.as<IFreezable>()->freeze());
        checkErrorInfo(m_parts.metadata.as<IFreezable>()->freeze());
        const SizeT elements = elementCount(m_parts.dimensions);
        const SizeT scalarRaw = m_parts.sampleType == SampleType::Struct
                                    ? structSize(m_parts.structFields)
                                    : daq::getSampleSize(m_parts.sampleType);
        m_rawSampleSize = scalarRaw * elements;
        // With scaling, readers get values of the output type, so this size can differ from the
        // stored one. Two-byte samples with dimensions 3 and 4 take 2 * 12 = 24 raw bytes, but 8 *
        // 12 = 96 once scaled to Float64.
        m_sampleSize =
            m_parts.postScaling.assigned()
                ? daq::getSampleSize(toSampleType(m_parts.postScaling.getOutputSampleType())) *
                      elements
                : m_rawSampleSize;
    }

    ErrCode getName(IString** name) override { return detail::giveOut(m_parts.name, name); }
    ErrCode getSampleType(SampleType* sampleType) override
    {
        OPENDAQ_PARAM_NOT_NULL(sampleType);
        *sampleType = m_parts.sampleType;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getDimensions(IList** dimensions) override
    {
        return detail::giveOut(m_parts.dimensions, dimensions);
    }
    ErrCode getUnit(IUnit** unit) override { return detail::giveOut(m_parts.unit, unit); }
    ErrCode getValueRange(IRange** range) override
    {
        return detail::giveOut(m_parts.valueRange, range);
    }
    ErrCode getRule(IDataRule** rule) override { return detail::giveOut(m_parts.rule, rule); }
    ErrCode getOrigin(IString** origin) override { return detail::giveOut(m_parts.origin, origin); }
    ErrCode getTickResolution(IRatio** resolution) override
    {
        return detail::giveOut(m_parts.tickResolution, resolution);
    }
    ErrCode getPostScaling(IScaling** scaling) override
    {
        return detail::giveOut(m_parts.postScaling, scaling);
    }
    ErrCode getStructFields(IList** fields) override
    {
        return detail::giveOut(m_parts.structFields, fields);
    }
    ErrCode getMetadata(IDict** metadata) override
    {
        return detail::giveOut(m_parts.metadata, metadata);
    }
    ErrCode getSampleSize(SizeT* size) override
    {
        OPENDAQ_PARAM_NOT_NULL(size);
        *size = m_sampleSize;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getRawSampleSize(SizeT* size) override
    {
        OPENDAQ_PARAM_NOT_NULL(size);
        *size = m_rawSampleSize;
        return OPENDAQ_SUCCESS;
    }

    // Uses only the name and the sample type. Both also take part in equals(), so equal
    // descriptors get equal hashes; a part that equals() ignores must not be added here.
    ErrCode getHashCode(SizeT* hashCode) override
    {
        OPENDAQ_PARAM_NOT_NULL(hashCode);
        return daqTry([&] {
            *hashCode = m_parts.name.getHashCode() ^
                        (std::hash<uint32_t>{}(static_cast<uint32_t>(m_parts.sampleType)) << 1);
        });
    }

    // Works through the interface and not the class, so another implementation of IDataDescriptor
    // can be equal too. An object without that interface is unequal, not an error.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            const auto that = BaseObjectPtr(other).asPtrOrNull<IDataDescriptor>();
            *equal = that.assigned() && equalParts(that) ? True : False;
        });
    }

protected:
    std::string toStdString() override
    {
        return "DataDescriptor \"" + m_parts.name.toStdString() + "\" (" +
               sampleTypeToString(m_parts.sampleType) + ")";
    }

private:
    // Leaves out the two sizes because they follow from the sample type, dimensions, fields and
    // scaling. A new member of DescriptorParts must be added here, or descriptors differing only
    // in it would count as equal.
    bool equalParts(const DataDescriptorPtr& that) const
    {
        using detail::sameValue;
        return that.getName() == m_parts.name && that.getSampleType() == m_parts.sampleType &&
               sameValue(that.getDimensions(), m_parts.dimensions) &&
               sameValue(that.getUnit(), m_parts.unit) &&
               sameValue(that.getValueRange(), m_parts.valueRange) &&
               sameValue(that.getRule(), m_parts.rule) && that.getOrigin() == m_parts.origin &&
               sameValue(that.getTickResolution(), m_parts.tickResolution) &&
               sameValue(that.getPostScaling(), m_parts.postScaling) &&
               sameValue(that.getStructFields(), m_parts.structFields) &&
               sameValue(that.getMetadata(), m_parts.metadata);
    }

    DescriptorParts m_parts;
    // Bytes of one sample as readers see it, with all its dimensions.
    SizeT m_sampleSize = 0;
    // Bytes of one sample as stored, before any scaling.
    SizeT m_rawSampleSize = 0;
};

// Setters look at one part at a time, and rules between parts wait for build(). The setters can
// therefore be called in any order, passing through combinations that would not be valid as a
// descriptor.
class DataDescriptorBuilderImpl final : public ImplementationOf<IDataDescriptorBuilder>
{
public:
    DataDescriptorBuilderImpl() = default;
    explicit DataDescriptorBuilderImpl(IDataDescriptor* from)
    {
        if (from == nullptr)
            throw ArgumentNullException("A descriptor to copy must be given.");
        const DataDescriptorPtr source(from);
        m_parts.name = source.getName();
        m_parts.sampleType = source.getSampleType();
        // A built descriptor gives out frozen lists; the copy is a new list that belongs to this
        // builder alone.
        m_parts.dimensions = checkedList(source.getDimensions(), IDimension::Id, "dimensions");
        m_parts.unit = source.getUnit();
        m_parts.valueRange = source.getValueRange();
        m_parts.rule = source.getRule();
        m_parts.origin = source.getOrigin();
        m_parts.tickResolution = source.getTickResolution();
        m_parts.postScaling = source.getPostScaling();
        m_parts.structFields =
            checkedList(source.getStructFields(), IDataDescriptor::Id, "struct fields");
        m_parts.metadata = checkedMetadata(source.getMetadata());
    }

    // Copies the parts instead of moving them, so the builder stays usable and can build again.
    // Later setters do not reach descriptors already built.
    ErrCode build(IDataDescriptor** descriptor) override
    {
        OPENDAQ_PARAM_NOT_NULL(descriptor);
        return daqTry([&] {
            // Throws before the output is written, so on failure the caller's pointer keeps its
            // old value.
            validate();
            // Copies the smart pointers only; the containers are still the builder's own until
            // they are replaced below.
            DescriptorParts parts = m_parts;
            // getDimensions() gives out the builder's own list, so its content may have changed
            // since it was set and is checked again. Without a new list, the descriptor's
            // constructor would freeze the one the builder still uses.
            parts.dimensions = checkedList(m_parts.dimensions, IDimension::Id, "dimensions");
            parts.structFields =
                checkedList(m_parts.structFields, IDataDescriptor::Id, "struct fields");
            parts.metadata = checkedMetadata(m_parts.metadata);
            *descriptor = createObject<IDataDescriptor, DataDescriptorImpl>(std::move(parts));
        });
    }

    ErrCode setName(IString* name) override
    {
        m_parts.name = name != nullptr ? StringPtr(name) : String("");
        return OPENDAQ_SUCCESS;
    }
    ErrCode getName(IString** name) override { return detail::giveOut(m_parts.name, name); }
    ErrCode setSampleType(SampleType sampleType) override
    {
        // The cast makes the comparison unsigned, so a negative value turns into a large one and
        // is refused as well.
        if (static_cast<uint32_t>(sampleType) >= SampleTypeCount)
            return makeErrorInfo(OPENDAQ_ERR_INVALIDPARAMETER, "Unknown sample type.");
        m_parts.sampleType = sampleType;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getSampleType(SampleType* sampleType) override
    {
        OPENDAQ_PARAM_NOT_NULL(sampleType);
        *sampleType = m_parts.sampleType;
        return OPENDAQ_SUCCESS;
    }
    // Null removes all dimensions. The assignment happens only after the check has passed, so a
    // refused list leaves the previous one in place.
    ErrCode setDimensions(IList* dimensions) override
    {
        return daqTry(
            [&] { m_parts.dimensions = checkedList(dimensions, IDimension::Id, "dimensions"); });
    }
    ErrCode getDimensions(IList** dimensions) override
    {
        return detail::giveOut(m_parts.dimensions, dimensions);
    }
    ErrCode setUnit(IUnit* unit) override { return assign(m_parts.unit, unit); }
    ErrCode getUnit(IUnit** unit) override { return detail::giveOut(m_parts.unit, unit); }
    ErrCode setValueRange(IRange* range) override { return assign(m_parts.valueRange, range); }
    ErrCode getValueRange(IRange** range) override
    {
        return detail::giveOut(m_parts.valueRange, range);
    }
    ErrCode setRule(IDataRule* rule) override
    {
        return daqTry(
            [&] { m_parts.rule = rule != nullptr ? DataRulePtr(rule) : ExplicitDataRule(); });
    }
    ErrCode getRule(IDataRule** rule) override { return detail::giveOut(m_parts.rule, rule); }
    ErrCode setOrigin(IString* origin) override { return assign(m_parts.origin, origin); }
    ErrCode getOrigin(IString** origin) override { return detail::giveOut(m_parts.origin, origin); }
    ErrCode setTickResolution(IRatio* resolution) override
    {
        return assign(m_parts.tickResolution, resolution);
    }
    ErrCode getTickResolution(IRatio** resolution) override
    {
        return detail::giveOut(m_parts.tickResolution, resolution);
    }
    ErrCode setPostScaling(IScaling* scaling) override
    {
        return assign(m_parts.postScaling, scaling);
    }
    ErrCode getPostScaling(IScaling** scaling) override
    {
        return detail::giveOut(m_parts.postScaling, scaling);
    }
    // Accepted whatever the sample type is at this moment; validate() settles whether the two go
    // together.
    ErrCode setStructFields(IList* fields) override
    {
        return daqTry([&] {
            m_parts.structFields = checkedList(fields, IDataDescriptor::Id, "struct fields");
        });
    }
    ErrCode getStructFields(IList** fields) override
    {
        return detail::giveOut(m_parts.structFields, fields);
    }
    // Replaces the metadata as a whole; entries set earlier are not merged in.
    ErrCode setMetadata(IDict* metadata) override
    {
        return daqTry([&] { m_parts.metadata = checkedMetadata(metadata); });
    }
    ErrCode getMetadata(IDict** metadata) override
    {
        return detail::giveOut(m_parts.metadata, metadata);
    }

private:
    // For the optional parts, where null simply clears the part.
    template <class Ptr, class Intf>
    static ErrCode assign(Ptr& target, Intf* value)
    {
        target = Ptr(value);
        return OPENDAQ_SUCCESS;
    }

    // Checks the rules that involve more than one part. Fields and the Struct type must come
    // together, since the size of a struct is taken from its fields alone.
    void validate() const
    {
        const bool isStruct = m_parts.sampleType == SampleType::Struct;
        if (isStruct && m_parts.structFields.empty())
            throw InvalidParameterException("A Struct sample needs its fields.");
        if (!isStruct && !m_parts.structFields.empty())
            throw InvalidParameterException("Only a Struct sample has fields.");
        // Packets convert the stored samples by the descriptor's sample type before scaling them.
        // A scaling made for Int16 input is therefore refused on an Int32 descriptor.
        if (m_parts.postScaling.assigned() &&
            m_parts.postScaling.getInputSampleType() != m_parts.sampleType)
            throw InvalidParameterException(
                "The post scaling's input type must be the sample type.");
    }

    DescriptorParts m_parts;
};

} // namespace

ErrCode createDataDescriptorBuilder(IDataDescriptorBuilder** obj)
{
    return createObjectChecked<IDataDescriptorBuilder, DataDescriptorBuilderImpl>(obj);
}

ErrCode createDataDescriptorBuilderFromExisting(IDataDescriptorBuilder** obj,
                                                IDataDescriptor* descriptor)
{
    return createObjectChecked<IDataDescriptorBuilder, DataDescriptorBuilderImpl>(obj, descriptor);
}

DataDescriptorBuilderPtr DataDescriptorBuilder()
{
    // createObject returns a reference that is already counted; adopt takes it over without adding
    // another, which would keep the object alive for good.
    return DataDescriptorBuilderPtr::adopt(
        createObject<IDataDescriptorBuilder, DataDescriptorBuilderImpl>());
}

DataDescriptorBuilderPtr DataDescriptorBuilderCopy(const DataDescriptorPtr& descriptor)
{
    return DataDescriptorBuilderPtr::adopt(
        createObject<IDataDescriptorBuilder, DataDescriptorBuilderImpl>(descriptor.getObject()));
}

} // namespace daq
