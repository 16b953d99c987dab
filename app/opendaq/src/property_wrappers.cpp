// Operations of the property model's wrappers.
#include "operation_forms.h"
#include "quorvanem/opendaq/wrappers.h"

namespace opendaq {

using namespace detail;

namespace detail {

// Texts, lists and booleans are refused; a boolean is an alternative of its own, so true does not
// count as 1. Null passes, which lets minValue() and maxValue() answer for a property without a
// limit.
PlainValue numberForm(PlainValue value, const char* where)
{
    if (value.isNull() || std::holds_alternative<std::int64_t>(value) ||
        std::holds_alternative<double>(value))
        return value;
    throw TypeError(std::string(where) + " gave a value that is not a number");
}

// Null and an empty dictionary stay apart: the first gives an empty optional, the second an
// optional holding an empty map.
std::optional<PlainMap> dictionaryForm(PlainValue value, const char* where)
{
    if (value.isNull())
        return std::nullopt;
    if (auto* map = std::get_if<PlainMap>(&value))
        return std::move(*map);
    throw TypeError(std::string(where) + " gave a value that is not a dictionary");
}

} // namespace detail

// ---- PropertyObject ------------------------------------------------------------------------

PlainValue PropertyObject::getPropertyValue(const QString& name) const
{
    // fetchByName releases the cell only when the call fails; on success its reference goes
    // straight to fromDaq.
    return fromDaq(fetchByName(*this, bindings().daqPropertyObject_getPropertyValue, name),
                   runtime());
}

std::shared_ptr<Property> PropertyObject::getProperty(const QString& name) const
{
    // A null cell from a successful call becomes a null pointer, while a failing code throws
    // inside fetchByName before optionalForm runs.
    return optionalForm<Property>(
        *this, fetchByName(*this, bindings().daqPropertyObject_getProperty, name));
}

std::vector<std::shared_ptr<Property>> PropertyObject::visibleProperties() const
{
    return drainDaqList<Property>(fetch(*this, bindings().daqPropertyObject_getVisibleProperties),
                                  runtime());
}

// ---- Property ------------------------------------------------------------------------------

std::optional<QString> Property::name() const
{
    return textForm(*this, fetch(*this, bindings().daqProperty_getName));
}

CoreType Property::valueType() const
{
    // fetch yields the raw 32 bits of an enumeration cell, so a number the headers lack reaches
    // coreTypeFromValue unchanged and is judged there.
    return coreTypeFromValue(fetch(*this, bindings().daqProperty_getValueType));
}

CoreType Property::keyType() const
{
    return coreTypeFromValue(fetch(*this, bindings().daqProperty_getKeyType));
}

CoreType Property::itemType() const
{
    return coreTypeFromValue(fetch(*this, bindings().daqProperty_getItemType));
}

PropertyType Property::propertyType() const
{
    return propertyTypeFromValue(fetch(*this, bindings().daqProperty_getPropertyType));
}

bool Property::readOnly() const
{
    return fetch(*this, bindings().daqProperty_getReadOnly) != 0;
}

std::shared_ptr<Unit> Property::unit() const
{
    return optionalForm<Unit>(*this, fetch(*this, bindings().daqProperty_getUnit));
}

PlainValue Property::minValue() const
{
    // Bound once so that the function called and the name in a TypeError cannot drift apart.
    auto& getter = bindings().daqProperty_getMinValue;
    return numberForm(fromDaq(fetch(*this, getter), runtime()), getter.name());
}

PlainValue Property::maxValue() const
{
    auto& getter = bindings().daqProperty_getMaxValue;
    return numberForm(fromDaq(fetch(*this, getter), runtime()), getter.name());
}

// No kind is enforced here, unlike in minValue(): the result is whatever fromDaq makes of the
// cell, null included.
PlainValue Property::defaultValue() const
{
    return fromDaq(fetch(*this, bindings().daqProperty_getDefaultValue), runtime());
}

PlainList Property::suggestedValues() const
{
    // Items come back as plain values and not as one wrapper class, so the list can mix kinds.
    return drainDaqListDynamic(fetch(*this, bindings().daqProperty_getSuggestedValues), runtime());
}

// Stays a PlainValue because the shape is not checked; callers have to look whether they got a
// list, a map or something else.
PlainValue Property::selectionValues() const
{
    return fromDaq(fetch(*this, bindings().daqProperty_getSelectionValues), runtime());
}

// Null when the getter succeeds without writing an object.
std::shared_ptr<CallableInfo> Property::callableInfo() const
{
    return optionalForm<CallableInfo>(*this, fetch(*this, bindings().daqProperty_getCallableInfo));
}

// ---- Unit, callable descriptions -----------------------------------------------------------

std::int64_t Unit::id() const
{
    return fetch(*this, bindings().daqUnit_getId);
}

std::optional<QString> Unit::symbol() const
{
    return textForm(*this, fetch(*this, bindings().daqUnit_getSymbol));
}

std::optional<QString> Unit::name() const
{
    return textForm(*this, fetch(*this, bindings().daqUnit_getName));
}

std::optional<QString> Unit::quantity() const
{
    return textForm(*this, fetch(*this, bindings().daqUnit_getQuantity));
}

CoreType CallableInfo::returnType() const
{
    return coreTypeFromValue(fetch(*this, bindings().daqCallableInfo_getReturnType));
}

std::vector<std::shared_ptr<ArgumentInfo>> CallableInfo::arguments() const
{
    return drainDaqList<ArgumentInfo>(fetch(*this, bindings().daqCallableInfo_getArguments),
                                      runtime());
}

bool CallableInfo::isConst() const
{
    return fetch(*this, bindings().daqCallableInfo_isConst) != 0;
}

std::optional<QString> ArgumentInfo::name() const
{
    return textForm(*this, fetch(*this, bindings().daqArgumentInfo_getName));
}

CoreType ArgumentInfo::type() const
{
    return coreTypeFromValue(fetch(*this, bindings().daqArgumentInfo_getType));
}

CoreType ArgumentInfo::itemType() const
{
    return coreTypeFromValue(fetch(*this, bindings().daqArgumentInfo_getItemType));
}

CoreType ArgumentInfo::keyType() const
{
    return coreTypeFromValue(fetch(*this, bindings().daqArgumentInfo_getKeyType));
}

// ---- Functions and procedures --------------------------------------------------------------

PlainValue DaqFunction::call(const PlainValue& arguments) const
{
    // fetch does not fit, because the argument stands between the handle and the result cell, so
    // its steps are repeated here. checkAlive() runs before the conversion, and the Reference
    // releases the converted arguments whether the call succeeds or throws.
    checkAlive();
    const Reference argument(*runtime(), toDaq(arguments, runtime()));
    void* result = nullptr;
    const auto code = bindings().daqFunction_call(as<daqFunction>(), argument.get(), &result);
    if (daqFailed(code)) {
        // Has to exist before check throws: unwinding then releases a result that the failing call
        // wrote. On success the result skips this branch and passes to fromDaq.
        const Reference stray(*runtime(), result);
        check(code, "daqFunction_call");
    }
    return fromDaq(result, runtime());
}

void DaqProcedure::dispatch(const PlainValue& arguments) const
{
    checkAlive();
    // There is no result cell to clean up; the converted arguments are still released when check
    // throws.
    const Reference argument(*runtime(), toDaq(arguments, runtime()));
    check(bindings().daqProcedure_dispatch(as<daqProcedure>(), argument.get()),
          "daqProcedure_dispatch");
}

// ---- Enumerations and types ----------------------------------------------------------------

std::optional<QString> Enumeration::value() const
{
    return textForm(*this, fetch(*this, bindings().daqEnumeration_getValue));
}

std::shared_ptr<EnumerationType> Enumeration::enumerationType() const
{
    return optionalForm<EnumerationType>(
        *this, fetch(*this, bindings().daqEnumeration_getEnumerationType));
}

std::optional<QString> DaqType::name() const
{
    return textForm(*this, fetch(*this, bindings().daqType_getName));
}

std::optional<PlainMap> EnumerationType::asDictionary() const
{
    auto& getter = bindings().daqEnumerationType_getAsDictionary;
    // fetch throws on a failing code, fromDaq converts the cell, and dictionaryForm rejects what
    // is not a map under the getter's name; a null dictionary gives an empty optional.
    return dictionaryForm(fromDaq(fetch(*this, getter), runtime()), getter.name());
}

} // namespace opendaq
