#pragma once

#include <coretypes/dict_ptr.h>
#include <opendaq/data_rule.h>

namespace daq {

// Shared getters of data and dimension rules.
template <class Intf, class RuleType>
class RulePtrBase : public ObjectPtr<Intf>
{
public:
    using ObjectPtr<Intf>::ObjectPtr;
    RulePtrBase(const ObjectPtr<Intf>& other) : ObjectPtr<Intf>(other) {}
    RulePtrBase(ObjectPtr<Intf>&& other) noexcept : ObjectPtr<Intf>(std::move(other)) {}

    RuleType getType() const
    {
        RuleType type{};
        checkErrorInfo(this->object()->getType(&type));
        return type;
    }
    DictPtr<IString, IBaseObject> getParameters() const
    {
        IDict* parameters = nullptr;
        checkErrorInfo(this->object()->getParameters(&parameters));
        return DictPtr<IString, IBaseObject>::adopt(parameters);
    }
};

class DataRulePtr : public RulePtrBase<IDataRule, DataRuleType>
{
public:
    using RulePtrBase::RulePtrBase;
    static DataRulePtr adopt(IDataRule* obj)
    {
        return DataRulePtr(ObjectPtr<IDataRule>::adopt(obj));
    }
};

template <>
struct InterfaceToSmartPtr<IDataRule>
{
    using SmartPtr = DataRulePtr;
};

class DimensionRulePtr : public RulePtrBase<IDimensionRule, DimensionRuleType>
{
public:
    using RulePtrBase::RulePtrBase;
    static DimensionRulePtr adopt(IDimensionRule* obj)
    {
        return DimensionRulePtr(ObjectPtr<IDimensionRule>::adopt(obj));
    }
};

template <>
struct InterfaceToSmartPtr<IDimensionRule>
{
    using SmartPtr = DimensionRulePtr;
};

// Raw factory: parameters are copied and frozen.
ErrCode createDataRule(IDataRule** obj, DataRuleType type, IDict* parameters);
ErrCode createDimensionRule(IDimensionRule** obj, DimensionRuleType type, IDict* parameters);

// value(i) = start + delta * i, both numbers.
DataRulePtr LinearDataRule(const NumberPtr& delta, const NumberPtr& start);
// The value is the packet's offset.
DataRulePtr ConstantDataRule();
DataRulePtr ExplicitDataRule();
// Explicit samples with the expected spacing of a domain; both must be numbers.
DataRulePtr ExplicitDomainDataRule(const NumberPtr& minExpectedDelta,
                                   const NumberPtr& maxExpectedDelta);
DataRulePtr DataRule(DataRuleType type, const DictPtr<IString, IBaseObject>& parameters);

DimensionRulePtr LinearDimensionRule(const NumberPtr& delta, const NumberPtr& start, SizeT size);
DimensionRulePtr LogarithmicDimensionRule(const NumberPtr& delta, const NumberPtr& start,
                                          const NumberPtr& base, SizeT size);
DimensionRulePtr ListDimensionRule(const ListPtr<IBaseObject>& labels);
DimensionRulePtr DimensionRule(DimensionRuleType type,
                               const DictPtr<IString, IBaseObject>& parameters);

} // namespace daq
