#pragma once

#include <opendaq/data_descriptor.h>
#include <opendaq/dimension_ptr.h>

namespace daq {

class DataDescriptorPtr;

// Declared first: lists of struct fields below hold descriptors.
template <>
struct InterfaceToSmartPtr<IDataDescriptor>
{
    using SmartPtr = DataDescriptorPtr;
};

// Getters shared by a descriptor and its builder.
template <class Intf>
class DataDescriptorPtrBase : public ObjectPtr<Intf>
{
public:
    using ObjectPtr<Intf>::ObjectPtr;
    DataDescriptorPtrBase(const ObjectPtr<Intf>& other) : ObjectPtr<Intf>(other) {}
    DataDescriptorPtrBase(ObjectPtr<Intf>&& other) noexcept : ObjectPtr<Intf>(std::move(other)) {}

    StringPtr getName() const { return get<StringPtr>(&Intf::getName); }
    SampleType getSampleType() const
    {
        SampleType type{};
        checkErrorInfo(this->object()->getSampleType(&type));
        return type;
    }
    ListPtr<IDimension> getDimensions() const
    {
        return get<ListPtr<IDimension>>(&Intf::getDimensions);
    }
    UnitPtr getUnit() const { return get<UnitPtr>(&Intf::getUnit); }
    RangePtr getValueRange() const { return get<RangePtr>(&Intf::getValueRange); }
    DataRulePtr getRule() const { return get<DataRulePtr>(&Intf::getRule); }
    StringPtr getOrigin() const { return get<StringPtr>(&Intf::getOrigin); }
    RatioPtr getTickResolution() const { return get<RatioPtr>(&Intf::getTickResolution); }
    ScalingPtr getPostScaling() const { return get<ScalingPtr>(&Intf::getPostScaling); }
    ListPtr<IDataDescriptor> getStructFields() const
    {
        return get<ListPtr<IDataDescriptor>>(&Intf::getStructFields);
    }
    DictPtr<IString, IString> getMetadata() const
    {
        return get<DictPtr<IString, IString>>(&Intf::getMetadata);
    }

private:
    template <class Ptr>
    Ptr get(ErrCode (Intf::*getter)(typename Ptr::InterfaceType**)) const
    {
        return detail::getObjectOut<Intf, Ptr>(this->object(), getter);
    }
};

class DataDescriptorPtr : public DataDescriptorPtrBase<IDataDescriptor>
{
public:
    using DataDescriptorPtrBase::DataDescriptorPtrBase;
    static DataDescriptorPtr adopt(IDataDescriptor* obj)
    {
        return DataDescriptorPtr(ObjectPtr<IDataDescriptor>::adopt(obj));
    }
    SizeT getSampleSize() const
    {
        SizeT size = 0;
        checkErrorInfo(object()->getSampleSize(&size));
        return size;
    }
    SizeT getRawSampleSize() const
    {
        SizeT size = 0;
        checkErrorInfo(object()->getRawSampleSize(&size));
        return size;
    }
};

/*
 * Setters chain: DataDescriptorBuilder().setName("v").setSampleType(SampleType::Float64).build().
 * build() refuses (InvalidParameterException) a Struct sample without fields, fields on another
 * sample type, and a post scaling whose input type is not the sample type.
 */
class DataDescriptorBuilderPtr : public DataDescriptorPtrBase<IDataDescriptorBuilder>
{
public:
    using DataDescriptorPtrBase::DataDescriptorPtrBase;
    static DataDescriptorBuilderPtr adopt(IDataDescriptorBuilder* obj)
    {
        return DataDescriptorBuilderPtr(ObjectPtr<IDataDescriptorBuilder>::adopt(obj));
    }

    DataDescriptorPtr build() const
    {
        IDataDescriptor* descriptor = nullptr;
        checkErrorInfo(object()->build(&descriptor));
        return DataDescriptorPtr::adopt(descriptor);
    }

    const DataDescriptorBuilderPtr& setName(const StringPtr& name) const
    {
        return set(&IDataDescriptorBuilder::setName, name.getObject());
    }
    const DataDescriptorBuilderPtr& setSampleType(SampleType type) const
    {
        checkErrorInfo(object()->setSampleType(type));
        return *this;
    }
    const DataDescriptorBuilderPtr& setDimensions(const ListPtr<IDimension>& dimensions) const
    {
        return set(&IDataDescriptorBuilder::setDimensions, dimensions.getObject());
    }
    const DataDescriptorBuilderPtr& setUnit(const UnitPtr& unit) const
    {
        return set(&IDataDescriptorBuilder::setUnit, unit.getObject());
    }
    const DataDescriptorBuilderPtr& setValueRange(const RangePtr& range) const
    {
        return set(&IDataDescriptorBuilder::setValueRange, range.getObject());
    }
    const DataDescriptorBuilderPtr& setRule(const DataRulePtr& rule) const
    {
        return set(&IDataDescriptorBuilder::setRule, rule.getObject());
    }
    const DataDescriptorBuilderPtr& setOrigin(const StringPtr& origin) const
    {
        return set(&IDataDescriptorBuilder::setOrigin, origin.getObject());
    }
    const DataDescriptorBuilderPtr& setTickResolution(const RatioPtr& resolution) const
    {
        return set(&IDataDescriptorBuilder::setTickResolution, resolution.getObject());
    }
    const DataDescriptorBuilderPtr& setPostScaling(const ScalingPtr& scaling) const
    {
        return set(&IDataDescriptorBuilder::setPostScaling, scaling.getObject());
    }
    const DataDescriptorBuilderPtr& setStructFields(const ListPtr<IDataDescriptor>& fields) const
    {
        return set(&IDataDescriptorBuilder::setStructFields, fields.getObject());
    }
    const DataDescriptorBuilderPtr& setMetadata(const DictPtr<IString, IString>& metadata) const
    {
        return set(&IDataDescriptorBuilder::setMetadata, metadata.getObject());
    }

private:
    template <class Arg>
    const DataDescriptorBuilderPtr& set(ErrCode (IDataDescriptorBuilder::*setter)(Arg*),
                                        Arg* value) const
    {
        checkErrorInfo((object()->*setter)(value));
        return *this;
    }
};

template <>
struct InterfaceToSmartPtr<IDataDescriptorBuilder>
{
    using SmartPtr = DataDescriptorBuilderPtr;
};

ErrCode createDataDescriptorBuilder(IDataDescriptorBuilder** obj);
ErrCode createDataDescriptorBuilderFromExisting(IDataDescriptorBuilder** obj,
                                                IDataDescriptor* descriptor);

DataDescriptorBuilderPtr DataDescriptorBuilder();
// A builder holding every part of descriptor, to make a changed copy.
DataDescriptorBuilderPtr DataDescriptorBuilderCopy(const DataDescriptorPtr& descriptor);

} // namespace daq
