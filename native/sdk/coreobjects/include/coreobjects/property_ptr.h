/*
 * Reads finished property descriptions and collects the settings for new ones. PropertyPtr
 * forwards its getters to an immutable IProperty, mostly through three private helpers that differ
 * in the kind of out parameter. PropertyBuilderPtr stores settings in plain fields through chained
 * setters, which check nothing, so their order does not matter and inconsistencies come up in
 * build(). As build() is const, one builder can be adjusted and built again. The free functions at
 * the end are shorthands for common kinds of property.
 */
#pragma once

#include <coreobjects/property.h>

namespace daq {

class PropertyPtr : public ObjectPtr<IProperty>
{
public:
    using ObjectPtr<IProperty>::ObjectPtr;
    // Needed besides the inherited constructors, since inheriting does not bring in the base's own
    // copy and move constructors.
    PropertyPtr(const ObjectPtr<IProperty>& other) : ObjectPtr<IProperty>(other) {}
    PropertyPtr(ObjectPtr<IProperty>&& other) noexcept : ObjectPtr<IProperty>(std::move(other)) {}
    static PropertyPtr adopt(IProperty* obj)
    {
        return PropertyPtr(ObjectPtr<IProperty>::adopt(obj));
    }

    StringPtr getName() const { return out<StringPtr>(&IProperty::getName); }
    StringPtr getDescription() const { return out<StringPtr>(&IProperty::getDescription); }
    CoreType getValueType() const { return type(&IProperty::getValueType); }
    CoreType getKeyType() const { return type(&IProperty::getKeyType); }
    CoreType getItemType() const { return type(&IProperty::getItemType); }
    // Written out because the type() helper takes only getters that yield a CoreType, and
    // PropertyType is a different enum.
    PropertyType getPropertyType() const
    {
        PropertyType value = ptUndefined;
        checkErrorInfo(object()->getPropertyType(&value));
        return value;
    }
    bool getReadOnly() const { return flag(&IProperty::getReadOnly); }
    bool getVisible() const { return flag(&IProperty::getVisible); }
    UnitPtr getUnit() const { return out<UnitPtr>(&IProperty::getUnit); }
    NumberPtr getMinValue() const { return out<NumberPtr>(&IProperty::getMinValue); }
    NumberPtr getMaxValue() const { return out<NumberPtr>(&IProperty::getMaxValue); }
    BaseObjectPtr getDefaultValue() const
    {
        return out<BaseObjectPtr>(&IProperty::getDefaultValue);
    }
    BaseObjectPtr getSelectionValues() const
    {
        return out<BaseObjectPtr>(&IProperty::getSelectionValues);
    }
    ListPtr<IBaseObject> getSuggestedValues() const
    {
        return out<ListPtr<IBaseObject>>(&IProperty::getSuggestedValues);
    }
    CallableInfoPtr getCallableInfo() const
    {
        return out<CallableInfoPtr>(&IProperty::getCallableInfo);
    }
    ValidatorPtr getValidator() const { return out<ValidatorPtr>(&IProperty::getValidator); }
    CoercerPtr getCoercer() const { return out<CoercerPtr>(&IProperty::getCoercer); }
    // Null when the flag does not follow an expression, so test the result with assigned() before
    // evaluating it. When it is assigned, the fixed flag from getReadOnly is not the final answer
    // for an owning object.
    EvalValuePtr getReadOnlyEval() const { return out<EvalValuePtr>(&IProperty::getReadOnlyEval); }
    EvalValuePtr getVisibleEval() const { return out<EvalValuePtr>(&IProperty::getVisibleEval); }
    StringPtr getReferencedPropertyName() const
    {
        return out<StringPtr>(&IProperty::getReferencedPropertyName);
    }

private:
    // Turns a getter with an object out parameter into a returned wrapper. Ptr cannot be deduced
    // from the argument, so each caller names it, and the getter must write exactly that wrapper's
    // interface: out<StringPtr>(&IProperty::getUnit) does not compile.
    template <class Ptr>
    Ptr out(ErrCode (IProperty::*getter)(typename Ptr::InterfaceType**)) const
    {
        typename Ptr::InterfaceType* value = nullptr;
        checkErrorInfo((object()->*getter)(&value));
        // The getter passed on an owned reference; adopt keeps it without adding another, so the
        // count stays balanced.
        return Ptr::adopt(value);
    }
    // Same idea for getters that write a CoreType: a plain value with no reference to adopt.
    CoreType type(ErrCode (IProperty::*getter)(CoreType*)) const
    {
        CoreType value = ctUndefined;
        checkErrorInfo((object()->*getter)(&value));
        return value;
    }
    bool flag(ErrCode (IProperty::*getter)(Bool*)) const
    {
        Bool value = False;
        checkErrorInfo((object()->*getter)(&value));
        return value != False;
    }
};

template <>
struct InterfaceToSmartPtr<IProperty>
{
    using SmartPtr = PropertyPtr;
};

// Declared only so that the builder can name it as a friend; its definition stays out of this
// header.
class PropertyImpl;

// Collects a property's description and builds it; a value, not an SDK object.
class PropertyBuilderPtr
{
public:
    // Copies the name, so the text behind the string_view need not outlive the call. The same
    // holds for the description and the referenced name.
    PropertyBuilderPtr(std::string_view name, CoreType valueType)
        : m_name(name), m_valueType(valueType)
    {}

    PropertyBuilderPtr& setDescription(std::string_view description)
    {
        m_description = description;
        return *this;
    }
    PropertyBuilderPtr& setItemType(CoreType type)
    {
        m_itemType = type;
        return *this;
    }
    PropertyBuilderPtr& setKeyType(CoreType type)
    {
        m_keyType = type;
        return *this;
    }
    // Sets the fixed flag. The overload that takes an expression writes a separate field, so
    // calling one does not undo the other.
    PropertyBuilderPtr& setReadOnly(bool readOnly)
    {
        m_readOnly = readOnly;
        return *this;
    }
    PropertyBuilderPtr& setVisible(bool visible)
    {
        m_visible = visible;
        return *this;
    }
    // Flags that follow sibling properties of the owning object, e.g. EvalValue("$Mode == 1").
    PropertyBuilderPtr& setReadOnly(const EvalValuePtr& readOnly)
    {
        m_readOnlyEval = readOnly;
        return *this;
    }
    PropertyBuilderPtr& setVisible(const EvalValuePtr& visible)
    {
        m_visibleEval = visible;
        return *this;
    }
    PropertyBuilderPtr& setUnit(const UnitPtr& unit)
    {
        m_unit = unit;
        return *this;
    }
    // Accepts any object at this point, although the finished property hands the limit out as a
    // number through getMinValue.
    PropertyBuilderPtr& setMinValue(const BaseObjectPtr& min)
    {
        m_min = min;
        return *this;
    }
    PropertyBuilderPtr& setMaxValue(const BaseObjectPtr& max)
    {
        m_max = max;
        return *this;
    }
    // Stored without comparing it to the value type, which may not match; build() is where that is
    // refused.
    PropertyBuilderPtr& setDefaultValue(const BaseObjectPtr& value)
    {
        m_default = value;
        return *this;
    }
    PropertyBuilderPtr& setSelectionValues(const BaseObjectPtr& values)
    {
        m_selection = values;
        return *this;
    }
    PropertyBuilderPtr& setSuggestedValues(const ListPtr<IBaseObject>& values)
    {
        m_suggested = values;
        return *this;
    }
    // Describes the arguments and return type of a function or procedure property; the callable
    // itself is not part of this setting.
    PropertyBuilderPtr& setCallableInfo(const CallableInfoPtr& info)
    {
        m_callableInfo = info;
        return *this;
    }
    PropertyBuilderPtr& setValidator(const ValidatorPtr& validator)
    {
        m_validator = validator;
        return *this;
    }
    PropertyBuilderPtr& setCoercer(const CoercerPtr& coercer)
    {
        m_coercer = coercer;
        return *this;
    }
    // Takes a name and not a property, so nothing at this point checks that the sibling exists.
    PropertyBuilderPtr& setReferencedProperty(std::string_view name)
    {
        m_referenced = std::string(name);
        return *this;
    }

    // InvalidParameterException for an inconsistent description (e.g. a default of another type).
    PropertyPtr build() const;

private:
    // The builder has no getters, so friendship is how PropertyImpl can reach the fields below;
    // renaming one may break it.
    friend class PropertyImpl;

    std::string m_name;
    CoreType m_valueType;
    std::string m_description;
    // ctUndefined means that no item type was given; the key type below works the same way.
    CoreType m_itemType = ctUndefined;
    CoreType m_keyType = ctUndefined;
    bool m_readOnly = false;
    bool m_visible = true;
    // Copying a builder copies this pointer and those below, not their objects, so both builders
    // then refer to the same unit, default value and lists.
    UnitPtr m_unit;
    BaseObjectPtr m_min;
    BaseObjectPtr m_max;
    BaseObjectPtr m_default;
    BaseObjectPtr m_selection;
    ListPtr<IBaseObject> m_suggested;
    CallableInfoPtr m_callableInfo;
    ValidatorPtr m_validator;
    CoercerPtr m_coercer;
    EvalValuePtr m_readOnlyEval;
    EvalValuePtr m_visibleEval;
    // Optional, so that a reference that was never set stays distinct from one set to an empty
    // name.
    std::optional<std::string> m_referenced;
};

// Starts a chain such as PropertyBuilder("Gain", ctFloat).setReadOnly(true).build(). The setters
// return a reference to this temporary, which is gone at the end of the statement, so store the
// builder itself in a variable when it is needed longer.
inline PropertyBuilderPtr PropertyBuilder(std::string_view name, CoreType valueType = ctUndefined)
{
    return PropertyBuilderPtr(name, valueType);
}

// These shorthands cover the name, the default and mostly the visibility. Limits, a unit, a
// validator or a coercer need the builder, because a finished property cannot be changed.
PropertyPtr BoolProperty(std::string_view name, bool defaultValue, bool visible = true);
PropertyPtr IntProperty(std::string_view name, Int defaultValue, bool visible = true);
PropertyPtr FloatProperty(std::string_view name, Float defaultValue, bool visible = true);
PropertyPtr StringProperty(std::string_view name, std::string_view defaultValue,
                           bool visible = true);
PropertyPtr RatioProperty(std::string_view name, const RatioPtr& defaultValue, bool visible = true);
PropertyPtr ListProperty(std::string_view name, const ListPtr<IBaseObject>& defaultValue,
                         bool visible = true);
PropertyPtr DictProperty(std::string_view name,
                         const DictPtr<IBaseObject, IBaseObject>& defaultValue,
                         bool visible = true);
// Has no visible parameter, unlike its neighbours; the builder can set the flag.
PropertyPtr ObjectProperty(std::string_view name, const BaseObjectPtr& defaultValue);
// An integer index into a list of values.
PropertyPtr SelectionProperty(std::string_view name, const ListPtr<IBaseObject>& selectionValues,
                              Int defaultIndex, bool visible = true);
// An integer key into a dictionary of values.
PropertyPtr SparseSelectionProperty(std::string_view name,
                                    const DictPtr<IInteger, IBaseObject>& selectionValues,
                                    Int defaultKey, bool visible = true);
PropertyPtr StructProperty(std::string_view name, const StructPtr& defaultValue,
                           bool visible = true);
PropertyPtr EnumerationProperty(std::string_view name, const EnumerationPtr& defaultValue,
                                bool visible = true);
// A function (return type given) or procedure (ctUndefined return type) property.
PropertyPtr FunctionProperty(std::string_view name, const CallableInfoPtr& callableInfo,
                             bool visible = true);
// Needs only the two names: the new property stands for the sibling called referencedProperty, so
// there is no default value to give.
PropertyPtr ReferenceProperty(std::string_view name, std::string_view referencedProperty);

} // namespace daq
