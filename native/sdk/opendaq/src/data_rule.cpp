/*
 * Provides the rules by which sample values and dimension labels are described, as immutable pairs
 * of a type and a parameter dictionary, both kinds made from one template. The helpers for
 * particular rules check their arguments, store them under fixed keys and call the general
 * DataRule() or DimensionRule(). Nothing is calculated here: data packets and dimensions look the
 * parameters up by the same key names, so a key must be renamed on both sides.
 */
#include "object_helpers.h"

#include <opendaq/data_rule_ptr.h>

namespace daq {

namespace {

template <class Intf, class RuleType>
class RuleImpl final : public ImplementationOf<Intf>
{
public:
    // The copy is never null, as a null dictionary becomes an empty one. equals() depends on this
    // when it calls into m_parameters.
    RuleImpl(RuleType type, IDict* parameters)
        : m_type(type), m_parameters(detail::frozenDictCopy(parameters))
    {}

    ErrCode getType(RuleType* type) override
    {
        OPENDAQ_PARAM_NOT_NULL(type);
        *type = m_type;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getParameters(IDict** parameters) override
    {
        return detail::giveOut(m_parameters, parameters);
    }

    // Hashes the type alone, which agrees with equals(). Two linear rules with different steps
    // share a hash and are told apart by equals().
    ErrCode getHashCode(SizeT* hashCode) override
    {
        OPENDAQ_PARAM_NOT_NULL(hashCode);
        *hashCode = std::hash<uint32_t>{}(static_cast<uint32_t>(m_type));
        return OPENDAQ_SUCCESS;
    }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            const auto rule = BaseObjectPtr(other).asPtrOrNull<Intf>();
            *equal = False;
            if (!rule.assigned())
                return;
            RuleType type{};
            checkErrorInfo(rule->getType(&type));
            IDict* parameters = nullptr;
            checkErrorInfo(rule->getParameters(&parameters));
            // getParameters() hands over a new reference, and adopting it makes sure it is
            // released when the comparison ends.
            const auto otherParameters = BaseObjectPtr::adopt(parameters);
            *equal = type == m_type && m_parameters.equals(otherParameters) ? True : False;
        });
    }

private:
    RuleType m_type;
    DictPtr<IString, IBaseObject> m_parameters;
};

using DataRuleImpl = RuleImpl<IDataRule, DataRuleType>;
using DimensionRuleImpl = RuleImpl<IDimensionRule, DimensionRuleType>;

// The pointer type already stands for a number, so only a missing one has to be caught.
void requireNumber(const NumberPtr& value, const char* name)
{
    if (!value.assigned())
        throw InvalidParameterException(std::string("The rule parameter \"") + name +
                                        "\" must be a number.");
}

DictPtr<IString, IBaseObject>
parameters(std::initializer_list<std::pair<const char*, BaseObjectPtr>> items)
{
    auto dict = Dict<IString, IBaseObject>();
    for (const auto& [name, value] : items)
        dict.set(name, value);
    return dict;
}

} // namespace

ErrCode createDataRule(IDataRule** obj, DataRuleType type, IDict* parameters)
{
    return createObjectChecked<IDataRule, DataRuleImpl>(obj, type, parameters);
}

ErrCode createDimensionRule(IDimensionRule** obj, DimensionRuleType type, IDict* parameters)
{
    return createObjectChecked<IDimensionRule, DimensionRuleImpl>(obj, type, parameters);
}

// Does not check whether the parameters suit the type. A linear rule without "delta" is created
// here and fails only when a packet computes its values.
DataRulePtr DataRule(DataRuleType type, const DictPtr<IString, IBaseObject>& parameters)
{
    return DataRulePtr::adopt(createObject<IDataRule, DataRuleImpl>(type, parameters.getObject()));
}

DataRulePtr LinearDataRule(const NumberPtr& delta, const NumberPtr& start)
{
    requireNumber(delta, "delta");
    requireNumber(start, "start");
    // Sample i has the value offset + start + delta * i, with the offset coming from the packet.
    // Start 10, delta 5 and offset 100 give 110, 115, 120.
    return DataRule(DataRuleType::Linear, parameters({{"delta", delta}, {"start", start}}));
}

// Needs no parameters because packets take the constant value from their offset.
DataRulePtr ConstantDataRule()
{
    return DataRule(DataRuleType::Constant, nullptr);
}

DataRulePtr ExplicitDataRule()
{
    return DataRule(DataRuleType::Explicit, nullptr);
}

// Still an explicit rule; packets do not read the two limits when they deliver values. Because
// parameters are compared, it is not equal to a plain ExplicitDataRule().
DataRulePtr ExplicitDomainDataRule(const NumberPtr& minExpectedDelta,
                                   const NumberPtr& maxExpectedDelta)
{
    requireNumber(minExpectedDelta, "minExpectedDelta");
    requireNumber(maxExpectedDelta, "maxExpectedDelta");
    return DataRule(DataRuleType::Explicit, parameters({{"minExpectedDelta", minExpectedDelta},
                                                        {"maxExpectedDelta", maxExpectedDelta}}));
}

DimensionRulePtr DimensionRule(DimensionRuleType type,
                               const DictPtr<IString, IBaseObject>& parameters)
{
    return DimensionRulePtr::adopt(
        createObject<IDimensionRule, DimensionRuleImpl>(type, parameters.getObject()));
}

DimensionRulePtr LinearDimensionRule(const NumberPtr& delta, const NumberPtr& start, SizeT size)
{
    requireNumber(delta, "delta");
    requireNumber(start, "start");
    // The size is stored as a signed Integer object and read back by labelsOf(). Start 0, delta 2
    // and size 4 describe the labels 0, 2, 4, 6.
    return DimensionRule(
        DimensionRuleType::Linear,
        parameters({{"delta", delta}, {"start", start}, {"size", static_cast<Int>(size)}}));
}

DimensionRulePtr LogarithmicDimensionRule(const NumberPtr& delta, const NumberPtr& start,
                                          const NumberPtr& base, SizeT size)
{
    requireNumber(delta, "delta");
    requireNumber(start, "start");
    requireNumber(base, "base");
    // Label i is base to the power of start + delta * i, so base 10, start 0, delta 1 and size 3
    // describe 1, 10, 100.
    return DimensionRule(DimensionRuleType::Logarithmic,
                         parameters({{"delta", delta},
                                     {"start", start},
                                     {"base", base},
                                     {"size", static_cast<Int>(size)}}));
}

// Null is refused, but an empty list is accepted and leads to a dimension of size 0.
DimensionRulePtr ListDimensionRule(const ListPtr<IBaseObject>& labels)
{
    if (!labels.assigned())
        throw InvalidParameterException("A list dimension rule needs its labels.");
    return DimensionRule(DimensionRuleType::List, parameters({{"list", labels}}));
}

} // namespace daq
