/*
 * Builds property descriptions: the constructor checks and copies what a builder collected and
 * works out the kind of property, and getters then hand the stored parts out. The factory
 * functions at the end each fill a builder for one kind and call build(), so they share the same
 * checks. After construction only internalDispose changes a property. Its evaluators, coercer and
 * validator are stored for callers and not run here.
 */
#include <coreobjects/property_ptr.h>

namespace daq {

namespace {

template <class Ptr>
ErrCode outPtr(const Ptr& value, typename Ptr::InterfaceType** target)
{
    return writeOut(target, value.addRefAndReturn());
}

// An unassigned value means that no limit was given and stays unassigned. Otherwise `what` names
// the limit in the error, as in "The minimum of a property must be a number."
NumberPtr numberOrNull(const BaseObjectPtr& value, const char* what)
{
    if (!value.assigned())
        return NumberPtr();
    const auto number = value.asPtrOrNull<INumber>();
    if (!number.assigned())
        throw InvalidParameterException(std::string("The ") + what +
                                        " of a property must be a number.");
    return number;
}

} // namespace

class PropertyImpl final : public ImplementationOf<IProperty>
{
public:
    explicit PropertyImpl(const PropertyBuilderPtr& builder);

    ErrCode getName(IString** name) override { return outPtr(m_name, name); }
    ErrCode getDescription(IString** description) override
    {
        return outPtr(m_description, description);
    }
    ErrCode getValueType(CoreType* type) override { return writeOut(type, m_valueType); }
    ErrCode getKeyType(CoreType* type) override { return writeOut(type, m_keyType); }
    ErrCode getItemType(CoreType* type) override { return writeOut(type, m_itemType); }
    ErrCode getPropertyType(PropertyType* type) override { return writeOut(type, m_propertyType); }
    // Reports the stored flag alone. An expression set through the builder is handed out by
    // getReadOnlyEval and not taken into account here; getVisible and getVisibleEval are split the
    // same way.
    ErrCode getReadOnly(Bool* readOnly) override
    {
        return writeOut(readOnly, m_readOnly ? True : False);
    }
    ErrCode getVisible(Bool* visible) override
    {
        return writeOut(visible, m_visible ? True : False);
    }
    ErrCode getUnit(IUnit** unit) override { return outPtr(m_unit, unit); }
    ErrCode getMinValue(INumber** min) override { return outPtr(m_min, min); }
    ErrCode getMaxValue(INumber** max) override { return outPtr(m_max, max); }
    ErrCode getDefaultValue(IBaseObject** value) override { return outPtr(m_default, value); }
    ErrCode getSelectionValues(IBaseObject** values) override
    {
        return outPtr(m_selection, values);
    }
    ErrCode getSuggestedValues(IList** values) override { return outPtr(m_suggested, values); }
    ErrCode getCallableInfo(ICallableInfo** callable) override
    {
        return outPtr(m_callableInfo, callable);
    }
    ErrCode getValidator(IValidator** validator) override { return outPtr(m_validator, validator); }
    ErrCode getCoercer(ICoercer** coercer) override { return outPtr(m_coercer, coercer); }
    ErrCode getReadOnlyEval(IEvalValue** eval) override { return outPtr(m_readOnlyEval, eval); }
    ErrCode getVisibleEval(IEvalValue** eval) override { return outPtr(m_visibleEval, eval); }
    ErrCode getReferencedPropertyName(IString** name) override
    {
        return outPtr(m_referenced, name);
    }

protected:
    std::string toStdString() override { return m_name.toStdString(); }
    void internalDispose() override
    {
        // The default can be any object and the selection can contain any, so these references are
        // dropped at disposal and not kept until the property is destroyed.
        m_default = nullptr;
        m_selection = nullptr;
    }

private:
    StringPtr m_name;
    StringPtr m_description;
    CoreType m_valueType;
    CoreType m_itemType;
    CoreType m_keyType;
    PropertyType m_propertyType = ptUndefined;
    bool m_readOnly;
    bool m_visible;
    UnitPtr m_unit;
    NumberPtr m_min;
    NumberPtr m_max;
    BaseObjectPtr m_default;
    BaseObjectPtr m_selection;
    ListPtr<IBaseObject> m_suggested;
    CallableInfoPtr m_callableInfo;
    ValidatorPtr m_validator;
    CoercerPtr m_coercer;
    EvalValuePtr m_readOnlyEval;
    EvalValuePtr m_visibleEval;
    StringPtr m_referenced;
};

PropertyImpl::PropertyImpl(const PropertyBuilderPtr& b)
{
    // A dot separates the steps of a path such as `$Child.Rate`, so a name containing one could
    // not be told from a path.
    if (b.m_name.empty() || b.m_name.find('.') != std::string::npos)
        throw InvalidParameterException("A property needs a name without dots.");
    m_name = String(b.m_name);
    m_description = String(b.m_description);
    m_valueType = b.m_valueType;
    m_itemType = b.m_itemType;
    m_keyType = b.m_keyType;
    m_readOnly = b.m_readOnly;
    m_visible = b.m_visible;
    m_unit = b.m_unit;
    m_min = numberOrNull(b.m_min, "minimum");
    m_max = numberOrNull(b.m_max, "maximum");
    m_default = b.m_default;
    m_selection = b.m_selection;
    m_suggested = b.m_suggested;
    m_callableInfo = b.m_callableInfo;
    m_validator = b.m_validator;
    m_coercer = b.m_coercer;
    m_readOnlyEval = b.m_readOnlyEval;
    m_visibleEval = b.m_visibleEval;

    // A reference is finished here, before the type checks: its value type and default stay as the
    // builder had them, and ReferenceProperty sets neither.
    if (b.m_referenced) {
        m_referenced = String(*b.m_referenced);
        m_propertyType = ptReference;
        return;
    }
    // The order matters: an undefined type is first taken from the default, so a default of Int 5
    // makes the property ctInt. Only then are the two compared, without conversion: an Int 10 as
    // default of a ctFloat property is refused.
    if (m_valueType == ctUndefined && m_default.assigned())
        m_valueType = m_default.getCoreType();
    if (m_default.assigned() && m_default.getCoreType() != m_valueType)
        throw InvalidParameterException("The default value of \"" + b.m_name +
                                        "\" is not of the property's type.");
    // Comes after the inference above, so an Int default is enough to meet the integer rule. The
    // integer is an index into a list or a key of a dictionary, and the container decides between
    // ptSelection and ptSparseSelection.
    if (m_selection.assigned()) {
        if (m_valueType != ctInt)
            throw InvalidParameterException("A selection property holds an integer.");
        if (m_selection.supportsInterface<IList>())
            m_propertyType = ptSelection;
        else if (m_selection.supportsInterface<IDict>())
            m_propertyType = ptSparseSelection;
        else
            throw InvalidParameterException("Selection values are a list or a dictionary.");
        return;
    }
    if (m_valueType == ctFunc || m_valueType == ctProc) {
        if (!m_callableInfo.assigned())
            throw InvalidParameterException("A callable property needs its callable info.");
    }
    switch (m_valueType) {
    case ctBool:
    case ctInt:
    case ctFloat:
    case ctString:
    case ctList:
    case ctDict:
    case ctRatio:
    case ctProc:
    case ctObject:
    case ctFunc:
    case ctStruct:
    case ctEnumeration:
        // The cast keeps the number, so it relies on PropertyType giving these kinds the same
        // numeric values as CoreType. A type may join the list only if that holds for it too.
        m_propertyType = static_cast<PropertyType>(m_valueType);
        break;
    default:
        // Reached, for instance, when neither a type nor a default was given.
        m_propertyType = ptUndefined;
        break;
    }
}

// The constructor's checks run at this point, so a bad name or a mismatched default shows up in
// build(). The builder is left unchanged and can build again.
PropertyPtr PropertyBuilderPtr::build() const
{
    return PropertyPtr::adopt(createObject<IProperty, PropertyImpl>(*this));
}

PropertyPtr BoolProperty(std::string_view name, bool defaultValue, bool visible)
{
    return PropertyBuilder(name, ctBool).setDefaultValue(defaultValue).setVisible(visible).build();
}

PropertyPtr IntProperty(std::string_view name, Int defaultValue, bool visible)
{
    return PropertyBuilder(name, ctInt).setDefaultValue(defaultValue).setVisible(visible).build();
}

// The parameter type does the conversion: an argument of 10 becomes 10.0 before it is boxed and so
// passes the constructor's type comparison, where a boxed Int would not.
PropertyPtr FloatProperty(std::string_view name, Float defaultValue, bool visible)
{
    return PropertyBuilder(name, ctFloat).setDefaultValue(defaultValue).setVisible(visible).build();
}

PropertyPtr StringProperty(std::string_view name, std::string_view defaultValue, bool visible)
{
    return PropertyBuilder(name, ctString)
        .setDefaultValue(String(defaultValue))
        .setVisible(visible)
        .build();
}

PropertyPtr RatioProperty(std::string_view name, const RatioPtr& defaultValue, bool visible)
{
    return PropertyBuilder(name, ctRatio).setDefaultValue(defaultValue).setVisible(visible).build();
}

PropertyPtr ListProperty(std::string_view name, const ListPtr<IBaseObject>& defaultValue,
                         bool visible)
{
    // The first element alone decides the item type, which stays ctUndefined for an empty or
    // unassigned list.
    CoreType itemType = ctUndefined;
    if (defaultValue.assigned() && !defaultValue.empty())
        itemType = defaultValue.getItemAt(0).getCoreType();
    return PropertyBuilder(name, ctList)
        .setDefaultValue(defaultValue)
        .setItemType(itemType)
        .setVisible(visible)
        .build();
}

PropertyPtr DictProperty(std::string_view name,
                         const DictPtr<IBaseObject, IBaseObject>& defaultValue, bool visible)
{
    CoreType keyType = ctUndefined;
    CoreType itemType = ctUndefined;
    // Reading item 0 needs at least one entry, hence the count check; the first key and the first
    // value decide the two types.
    if (defaultValue.assigned() && defaultValue.getCount() > 0) {
        keyType = defaultValue.getKeyList().getItemAt(0).getCoreType();
        itemType = defaultValue.getValueList().getItemAt(0).getCoreType();
    }
    return PropertyBuilder(name, ctDict)
        .setDefaultValue(defaultValue)
        .setKeyType(keyType)
        .setItemType(itemType)
        .setVisible(visible)
        .build();
}

PropertyPtr ObjectProperty(std::string_view name, const BaseObjectPtr& defaultValue)
{
    return PropertyBuilder(name, ctObject).setDefaultValue(defaultValue).build();
}

// The property holds the index and not the item: with a list of Low and High, 1 stands for High.
PropertyPtr SelectionProperty(std::string_view name, const ListPtr<IBaseObject>& selectionValues,
                              Int defaultIndex, bool visible)
{
    return PropertyBuilder(name, ctInt)
        .setSelectionValues(selectionValues)
        .setDefaultValue(defaultIndex)
        .setVisible(visible)
        .build();
}

// Here the default is a key and not a position: with 10 for Low and 20 for High, the property
// holds 20 for High.
PropertyPtr SparseSelectionProperty(std::string_view name,
                                    const DictPtr<IInteger, IBaseObject>& selectionValues,
                                    Int defaultKey, bool visible)
{
    return PropertyBuilder(name, ctInt)
        .setSelectionValues(selectionValues)
        .setDefaultValue(defaultKey)
        .setVisible(visible)
        .build();
}

PropertyPtr StructProperty(std::string_view name, const StructPtr& defaultValue, bool visible)
{
    return PropertyBuilder(name, ctStruct)
        .setDefaultValue(defaultValue)
        .setVisible(visible)
        .build();
}

PropertyPtr EnumerationProperty(std::string_view name, const EnumerationPtr& defaultValue,
                                bool visible)
{
    return PropertyBuilder(name, ctEnumeration)
        .setDefaultValue(defaultValue)
        .setVisible(visible)
        .build();
}

PropertyPtr FunctionProperty(std::string_view name, const CallableInfoPtr& callableInfo,
                             bool visible)
{
    // Info whose return type is undefined makes a procedure. Missing info gives ctFunc, which the
    // constructor then refuses.
    const CoreType type =
        callableInfo.assigned() && callableInfo.getReturnType() == ctUndefined ? ctProc : ctFunc;
    return PropertyBuilder(name, type).setCallableInfo(callableInfo).setVisible(visible).build();
}

// The target is kept by name and not looked up here, so it need not exist yet.
PropertyPtr ReferenceProperty(std::string_view name, std::string_view referencedProperty)
{
    return PropertyBuilder(name).setReferencedProperty(referencedProperty).build();
}

} // namespace daq
