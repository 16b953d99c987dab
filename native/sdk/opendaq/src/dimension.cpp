/*
 * Implements the dimensions of a sample and the scaling applied to stored values. A dimension
 * expands its rule into a list of labels while it is being constructed, so an unusable rule fails
 * at creation and not at a later read. A scaling only describes a conversion: its constructor
 * checks the types and parameters, and data packets do the arithmetic. Both are immutable and are
 * compared by what defines them.
 */
#include "object_helpers.h"

#include <cmath>
#include <opendaq/dimension_ptr.h>

namespace daq {

namespace {

// Throws when the key is absent, so code after a call to this can fetch the same key without
// asking again.
double parameterAsFloat(const DictPtr<IString, IBaseObject>& parameters, const char* name)
{
    if (!parameters.hasKey(name))
        throw InvalidParameterException(std::string("The dimension rule lacks \"") + name + "\".");
    return static_cast<Float>(parameters.get(name));
}

SizeT sizeParameter(const DictPtr<IString, IBaseObject>& parameters)
{
    const double size = parameterAsFloat(parameters, "size");
    // Tested before the cast, because converting a negative floating-point number to an unsigned
    // type is undefined. A fraction is cut off, so 4.7 becomes 4.
    if (size < 0)
        throw InvalidParameterException("A dimension's size cannot be negative.");
    return static_cast<SizeT>(size);
}

// Labels as the rule describes them.
ListPtr<IBaseObject> labelsOf(const DimensionRulePtr& rule)
{
    const auto parameters = rule.getParameters();
    auto labels = List<IBaseObject>();
    switch (rule.getType()) {
    case DimensionRuleType::Linear: {
        const SizeT size = sizeParameter(parameters);
        const double delta = parameterAsFloat(parameters, "delta");
        const double start = parameterAsFloat(parameters, "start");
        // Labels are Integer objects only if both parameters are. Start 1 with delta 0.5 gives the
        // floats 1.0, 1.5, 2.0. The two lookups rely on parameterAsFloat() having found the keys
        // above.
        const bool integral = parameters.get("delta").getCoreType() == ctInt &&
                              parameters.get("start").getCoreType() == ctInt;
        for (SizeT i = 0; i < size; ++i) {
            // Worked out from the index instead of by repeated addition, so rounding errors do not
            // pile up. Start 10 and delta 5 give 10, 15, 20.
            const double label = start + delta * static_cast<double>(i);
            labels.pushBack(integral ? NumberPtr(static_cast<Int>(label)) : NumberPtr(label));
        }
        break;
    }
    case DimensionRuleType::Logarithmic: {
        const SizeT size = sizeParameter(parameters);
        const double delta = parameterAsFloat(parameters, "delta");
        const double start = parameterAsFloat(parameters, "start");
        const double base = parameterAsFloat(parameters, "base");
        // Base 2, start 0 and delta 1 give 1, 2, 4, 8. These labels are floats even where they are
        // whole.
        for (SizeT i = 0; i < size; ++i)
            labels.pushBack(NumberPtr(std::pow(base, start + delta * static_cast<double>(i))));
        break;
    }
    case DimensionRuleType::List: {
        if (!parameters.hasKey("list"))
            throw InvalidParameterException("The dimension rule lacks \"list\".");
        // A value that is not a list comes back as null here, which allows an error that names the
        // parameter.
        const auto list = parameters.get("list").asPtrOrNull<IList>();
        if (!list.assigned())
            throw InvalidParameterException("The \"list\" of a dimension rule must be a list.");
        // The labels go into a new list, so the freeze below does not touch the list held by the
        // rule.
        for (const auto& label : list)
            labels.pushBack(label);
        break;
    }
    // Other rule types do not say which labels there are, so no dimension can be made from them.
    default:
        throw InvalidParameterException("A dimension needs a linear, logarithmic or list rule.");
    }
    // getLabels() gives out this same list, and a caller who could change it would change the
    // dimension's size.
    checkErrorInfo(labels.as<IFreezable>()->freeze());
    return labels;
}

class DimensionImpl final : public ImplementationOf<IDimension>
{
public:
    DimensionImpl(IDimensionRule* rule, IUnit* unit, IString* name)
        : m_rule(rule), m_unit(unit), m_name(name != nullptr ? StringPtr(name) : String(""))
    {
        // Must come before labelsOf(), which calls into the rule at once.
        if (!m_rule.assigned())
            throw ArgumentNullException("A dimension needs a rule.");
        m_labels = labelsOf(m_rule);
    }

    ErrCode getName(IString** name) override { return detail::giveOut(m_name, name); }
    ErrCode getSize(SizeT* size) override
    {
        OPENDAQ_PARAM_NOT_NULL(size);
        // Counts the labels instead of reading "size", because a list rule has no such parameter.
        return daqTry([&] { *size = m_labels.getCount(); });
    }
    ErrCode getLabels(IList** labels) override { return detail::giveOut(m_labels, labels); }
    ErrCode getUnit(IUnit** unit) override { return detail::giveOut(m_unit, unit); }
    ErrCode getRule(IDimensionRule** rule) override { return detail::giveOut(m_rule, rule); }

    // The labels are not compared, since they follow from the rule. Two rules of different types
    // are unequal even if they yield the same labels.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            const auto dimension = BaseObjectPtr(other).asPtrOrNull<IDimension>();
            *equal = dimension.assigned() && dimension.getName() == m_name &&
                             detail::sameValue(dimension.getUnit(), m_unit) &&
                             detail::sameValue(dimension.getRule(), m_rule)
                         ? True
                         : False;
        });
    }

private:
    DimensionRulePtr m_rule;
    UnitPtr m_unit;
    StringPtr m_name;
    // Filled once from m_rule in the constructor and frozen; it has to be assigned before
    // getSize() is used.
    ListPtr<IBaseObject> m_labels;
};

class ScalingImpl final : public ImplementationOf<IScaling>
{
public:
    // The parameters are copied before they are checked, so the checks apply to the frozen copy
    // that is kept and cannot be undone through the caller's dictionary.
    ScalingImpl(SampleType inputType, ScaledSampleType outputType, ScalingType type,
                IDict* parameters)
        : m_inputType(inputType), m_outputType(outputType), m_type(type),
          m_parameters(detail::frozenDictCopy(parameters))
    {
        if (!isNumericSampleType(inputType))
            throw InvalidParameterException("A scaling's input must be a numeric sample type.");
        // Catches output values for which toSampleType() finds no matching sample type.
        if (toSampleType(outputType) == SampleType::Invalid)
            throw InvalidParameterException("A scaling's output must be Float32 or Float64.");
        if (type == ScalingType::Linear) {
            // Data packets read both entries without testing for them, so a missing or non-numeric
            // one has to be stopped here.
            for (const char* name : {"scale", "offset"})
                if (!m_parameters.hasKey(name) ||
                    !m_parameters.get(name).supportsInterface<INumber>())
                    throw InvalidParameterException(std::string("A linear scaling needs \"") +
                                                    name + "\" as a number.");
        }
    }

    ErrCode getInputSampleType(SampleType* type) override { return out(m_inputType, type); }
    ErrCode getOutputSampleType(ScaledSampleType* type) override { return out(m_outputType, type); }
    ErrCode getType(ScalingType* type) override { return out(m_type, type); }
    ErrCode getParameters(IDict** parameters) override
    {
        return detail::giveOut(m_parameters, parameters);
    }

    // Compares the types and the parameters through the interface, so it also works with another
    // implementation of IScaling.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            const auto scaling = BaseObjectPtr(other).asPtrOrNull<IScaling>();
            *equal = scaling.assigned() && scaling.getInputSampleType() == m_inputType &&
                             scaling.getOutputSampleType() == m_outputType &&
                             scaling.getType() == m_type &&
                             m_parameters.equals(scaling.getParameters())
                         ? True
                         : False;
        });
    }

private:
    // Shared by the getters of plain values; each gets the same null check on its target.
    template <class V>
    static ErrCode out(V value, V* target)
    {
        OPENDAQ_PARAM_NOT_NULL(target);
        *target = value;
        return OPENDAQ_SUCCESS;
    }

    SampleType m_inputType;
    ScaledSampleType m_outputType;
    ScalingType m_type;
    DictPtr<IString, IBaseObject> m_parameters;
};

} // namespace

ErrCode createDimension(IDimension** obj, IDimensionRule* rule, IUnit* unit, IString* name)
{
    return createObjectChecked<IDimension, DimensionImpl>(obj, rule, unit, name);
}

DimensionPtr Dimension(const DimensionRulePtr& rule, const UnitPtr& unit, std::string_view name)
{
    // The temporary name lives until the whole expression ends, and by then the constructor has
    // stored its own StringPtr.
    return DimensionPtr::adopt(createObject<IDimension, DimensionImpl>(
        rule.getObject(), unit.getObject(), String(name).getObject()));
}

ErrCode createScaling(IScaling** obj, SampleType inputType, ScaledSampleType outputType,
                      ScalingType type, IDict* parameters)
{
    return createObjectChecked<IScaling, ScalingImpl>(obj, inputType, outputType, type, parameters);
}

// A stored value becomes value * scale + offset, so with scale 0.5 and offset 10 a stored 4 is
// delivered as 12.
ScalingPtr LinearScaling(const NumberPtr& scale, const NumberPtr& offset, SampleType inputType,
                         ScaledSampleType outputType)
{
    auto parameters = Dict<IString, IBaseObject>();
    parameters.set("scale", scale);
    parameters.set("offset", offset);
    return ScalingPtr::adopt(createObject<IScaling, ScalingImpl>(
        inputType, outputType, ScalingType::Linear, parameters.getObject()));
}

} // namespace daq
