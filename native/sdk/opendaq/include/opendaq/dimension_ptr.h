#pragma once

#include <coretypes/measurement_ptrs.h>
#include <coretypes/type_ptrs.h>
#include <opendaq/data_rule_ptr.h>
#include <opendaq/dimension.h>

namespace daq {

class DimensionPtr : public ObjectPtr<IDimension>
{
public:
    using ObjectPtr<IDimension>::ObjectPtr;
    DimensionPtr(const ObjectPtr<IDimension>& other) : ObjectPtr<IDimension>(other) {}
    DimensionPtr(ObjectPtr<IDimension>&& other) noexcept : ObjectPtr<IDimension>(std::move(other))
    {}
    static DimensionPtr adopt(IDimension* obj)
    {
        return DimensionPtr(ObjectPtr<IDimension>::adopt(obj));
    }

    StringPtr getName() const
    {
        return detail::getObjectOut<IDimension, StringPtr>(object(), &IDimension::getName);
    }
    SizeT getSize() const
    {
        SizeT size = 0;
        checkErrorInfo(object()->getSize(&size));
        return size;
    }
    ListPtr<IBaseObject> getLabels() const
    {
        return detail::getObjectOut<IDimension, ListPtr<IBaseObject>>(object(),
                                                                      &IDimension::getLabels);
    }
    UnitPtr getUnit() const
    {
        return detail::getObjectOut<IDimension, UnitPtr>(object(), &IDimension::getUnit);
    }
    DimensionRulePtr getRule() const
    {
        return detail::getObjectOut<IDimension, DimensionRulePtr>(object(), &IDimension::getRule);
    }
};

template <>
struct InterfaceToSmartPtr<IDimension>
{
    using SmartPtr = DimensionPtr;
};

// InvalidParameterException for a rule that does not give a size and labels.
ErrCode createDimension(IDimension** obj, IDimensionRule* rule, IUnit* unit, IString* name);
DimensionPtr Dimension(const DimensionRulePtr& rule, const UnitPtr& unit = nullptr,
                       std::string_view name = "");

class ScalingPtr : public RulePtrBase<IScaling, ScalingType>
{
public:
    using RulePtrBase::RulePtrBase;
    static ScalingPtr adopt(IScaling* obj) { return ScalingPtr(ObjectPtr<IScaling>::adopt(obj)); }

    SampleType getInputSampleType() const
    {
        SampleType type{};
        checkErrorInfo(object()->getInputSampleType(&type));
        return type;
    }
    ScaledSampleType getOutputSampleType() const
    {
        ScaledSampleType type{};
        checkErrorInfo(object()->getOutputSampleType(&type));
        return type;
    }
};

template <>
struct InterfaceToSmartPtr<IScaling>
{
    using SmartPtr = ScalingPtr;
};

ErrCode createScaling(IScaling** obj, SampleType inputType, ScaledSampleType outputType,
                      ScalingType type, IDict* parameters);
// output = raw * scale + offset. InvalidParameterException for a non-numeric input type or an
// invalid output type.
ScalingPtr LinearScaling(const NumberPtr& scale, const NumberPtr& offset,
                         SampleType inputType = SampleType::Float64,
                         ScaledSampleType outputType = ScaledSampleType::Float64);

} // namespace daq
