/*
 * Implements simple, enumeration and struct types, the enumeration and struct values made from
 * them, and the type manager that finds types by name. Types do not change once constructed, and
 * two types count as equal by kind and name alone. Struct values and builders both wrap
 * StructFields, which holds one value per field in the order of the type's field names and checks
 * each value set by name. The usual path is to register a type with a manager, create a struct or
 * builder by type name, override some defaults, and call build on a builder to get a separate
 * struct.
 */
#include "value_impls.h"

#include <coretypes/type_ptrs.h>
#include <mutex>
#include <tsl/ordered_map.h>
#include <utility>
#include <vector>

namespace daq {

namespace {

ErrCode outString(const StringPtr& value, IString** target)
{
    return writeOut(target, value.addRefAndReturn());
}

// Also adds a reference for the caller, so a getter never gives away the one the object holds.
template <class Intf, class Ptr>
ErrCode outObject(const Ptr& value, Intf** target)
{
    return writeOut(target, value.addRefAndReturn());
}

// Types are equal when they have the same kind and name; a type manager holds one per name.
template <class Intf>
ErrCode typeEquals(IBaseObject* other, const StringPtr& name, Bool* equal)
{
    OPENDAQ_PARAM_NOT_NULL(equal);
    return daqTry([&] {
        // Fields or enumerators are not compared: two struct types called "Point" with different
        // fields count as equal. A type of another kind yields no pointer here and so compares
        // unequal.
        const auto type = BaseObjectPtr(other).asPtrOrNull<Intf>();
        *equal = type.assigned() && type.getName() == name ? True : False;
    });
}

class SimpleTypeImpl final : public ImplementationOf<ISimpleType>
{
public:
    explicit SimpleTypeImpl(CoreType coreType)
        : m_coreType(coreType), m_name(String(coreTypeToString(coreType)))
    {}
    ErrCode getName(IString** typeName) override { return outString(m_name, typeName); }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, m_coreType); }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        return typeEquals<ISimpleType>(other, m_name, equal);
    }

protected:
    std::string toStdString() override { return m_name.toStdString(); }

private:
    CoreType m_coreType;
    StringPtr m_name;
};

// Keeps the enumerators in the order given. Names are unique, but several enumerators may share
// one value.
class EnumerationTypeImpl final : public ImplementationOf<IEnumerationType>
{
public:
    EnumerationTypeImpl(StringPtr name, std::vector<std::pair<std::string, Int>> enumerators)
        : m_name(std::move(name)), m_enumerators(std::move(enumerators))
    {
        // Compares each name with those before it, which takes quadratic time but needs no extra
        // container and leaves the order alone.
        for (SizeT i = 0; i < m_enumerators.size(); ++i)
            for (SizeT j = 0; j < i; ++j)
                if (m_enumerators[i].first == m_enumerators[j].first)
                    throw DuplicateItemException("The enumerator \"" + m_enumerators[i].first +
                                                 "\" is given twice.");
    }

    ErrCode getName(IString** typeName) override { return outString(m_name, typeName); }
    ErrCode getEnumeratorNames(IList** names) override
    {
        OPENDAQ_PARAM_NOT_NULL(names);
        return daqTry([&] {
            // A new list is built on each call, so a caller can change the result without touching
            // the type. detach passes the list's reference on to the caller.
            auto list = List<IString>();
            for (const auto& [enumerator, value] : m_enumerators)
                list.pushBack(String(enumerator));
            *names = list.detach();
        });
    }
    ErrCode getAsDictionary(IDict** dictionary) override
    {
        OPENDAQ_PARAM_NOT_NULL(dictionary);
        return daqTry([&] {
            auto dict = Dict<IString, IInteger>();
            for (const auto& [enumerator, value] : m_enumerators)
                dict.set(String(enumerator), Integer(value));
            *dictionary = dict.detach();
        });
    }
    ErrCode getEnumeratorIntValue(IString* name, Int* value) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(value);
        const std::string wanted = StringPtr(name).toStdString();
        // The match is exact, including letter case. If nothing matches, the out value is left
        // untouched and only the error code tells the caller.
        for (const auto& [enumerator, number] : m_enumerators) {
            if (enumerator == wanted) {
                *value = number;
                return OPENDAQ_SUCCESS;
            }
        }
        return makeErrorInfo(OPENDAQ_ERR_NOTFOUND, "The enumeration type \"" +
                                                       m_name.toStdString() +
                                                       "\" has no enumerator \"" + wanted + "\".");
    }
    ErrCode getCount(SizeT* count) override { return writeOut(count, m_enumerators.size()); }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        return typeEquals<IEnumerationType>(other, m_name, equal);
    }

    // The enumerator with this integer value, or an empty text.
    std::string nameOf(Int value) const
    {
        // When several enumerators share the value, the first one in the type's order is returned.
        for (const auto& [enumerator, number] : m_enumerators)
            if (number == value)
                return enumerator;
        return {};
    }

protected:
    std::string toStdString() override { return m_name.toStdString(); }

private:
    StringPtr m_name;
    std::vector<std::pair<std::string, Int>> m_enumerators;
};

// An enumerator name paired with its type. The number is looked up once at construction and can be
// kept, because the type's enumerators never change.
class EnumerationImpl final : public ImplementationOf<IEnumeration, ICoreType>
{
public:
    // The type must be assigned, since the body calls it at once. The factory functions check this
    // before they create the object.
    EnumerationImpl(EnumerationTypePtr type, StringPtr value)
        : m_type(std::move(type)), m_value(std::move(value))
    {
        Int number = 0;
        const ErrCode code = m_type->getEnumeratorIntValue(m_value, &number);
        if (OPENDAQ_FAILED(code)) {
            // The lookup has already recorded its own error. It is cleared so that only the
            // exception below, which names the value and the type, describes the failure.
            clearErrorInfo();
            throw InvalidParameterException("\"" + m_value.toStdString() +
                                            "\" is not an enumerator of \"" +
                                            m_type.getName().toStdString() + "\".");
        }
        m_number = number;
    }

    ErrCode getEnumerationType(IEnumerationType** type) override { return outObject(m_type, type); }
    ErrCode getValue(IString** value) override { return outString(m_value, value); }
    ErrCode getIntValue(Int* value) override { return writeOut(value, m_number); }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctEnumeration); }
    ErrCode getHashCode(SizeT* hashCode) override
    {
        // Equal texts from different enumeration types share a hash, and equals separates them by
        // type name.
        return writeOut(hashCode, m_value.getHashCode());
    }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            // The numbers are not compared. The value's name and the type's name decide.
            const auto enumeration = BaseObjectPtr(other).asPtrOrNull<IEnumeration>();
            *equal = enumeration.assigned() && enumeration.getValue() == m_value &&
                             enumeration.getEnumerationType().getName() == m_type.getName()
                         ? True
                         : False;
        });
    }

protected:
    std::string toStdString() override { return m_value.toStdString(); }

private:
    EnumerationTypePtr m_type;
    StringPtr m_value;
    Int m_number = 0;
};

// Holds three lists with one entry per field: names, default values and types. Index i refers to
// the same field in each of them, which StructFields depends on.
class StructTypeImpl final : public ImplementationOf<IStructType>
{
public:
    StructTypeImpl(StringPtr name, ListPtr<IString> names, ListPtr<IBaseObject> defaults,
                   ListPtr<IType> types)
        : m_name(std::move(name)), m_names(std::move(names)), m_types(std::move(types))
    {
        // Defaults may be left out, but names and types may not. This must be checked before the
        // counts are read.
        if (!m_names.assigned() || !m_types.assigned())
            throw ArgumentNullException("A struct type needs its field names and types.");
        const SizeT count = m_names.getCount();
        if (m_types.getCount() != count || (defaults.assigned() && defaults.getCount() != count))
            throw InvalidParameterException(
                "The field names, default values and types of a struct type must match.");
        m_defaults = List<IBaseObject>();
        // Missing defaults become one null per field, so the list always has as many entries as
        // there are names. Two fields without defaults give two nulls.
        for (SizeT i = 0; i < count; ++i)
            m_defaults.pushBack(defaults.assigned() ? defaults.getItemAt(i) : BaseObjectPtr());
        // The getters hand out these very lists, so they are frozen to keep callers from changing
        // the type. The names and types lists are the ones passed in, not copies, so whoever
        // passed them can no longer change them either. The defaults were copied into a new list,
        // so the caller's own list is not frozen.
        m_names.as<IFreezable>()->freeze();
        m_types.as<IFreezable>()->freeze();
        m_defaults.as<IFreezable>()->freeze();
    }

    ErrCode getName(IString** typeName) override { return outString(m_name, typeName); }
    ErrCode getFieldNames(IList** names) override { return outObject(m_names, names); }
    ErrCode getFieldDefaultValues(IList** defaultValues) override
    {
        return outObject(m_defaults, defaultValues);
    }
    ErrCode getFieldTypes(IList** types) override { return outObject(m_types, types); }
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        return typeEquals<IStructType>(other, m_name, equal);
    }

protected:
    std::string toStdString() override { return m_name.toStdString(); }

private:
    StringPtr m_name;
    ListPtr<IString> m_names;
    ListPtr<IBaseObject> m_defaults;
    ListPtr<IType> m_types;
};

// Null fits every field; otherwise the value must be of the field's type.
void checkFieldValue(const StringPtr& field, const TypePtr& type, const BaseObjectPtr& value)
{
    // A field without a type is not checked either, as there is nothing to check against.
    if (!value.assigned() || !type.assigned())
        return;
    bool fits = true;
    if (const auto simple = type.asPtrOrNull<ISimpleType>(); simple.assigned()) {
        const CoreType expected = simple.getCoreType();
        // Object and undefined fields take any value. Otherwise the core type must match exactly,
        // with no conversion: an integer 3 does not fit a float field, because it reports ctInt.
        fits = expected == ctObject || expected == ctUndefined || value.getCoreType() == expected;
    } else if (type.supportsInterface<IStructType>()) {
        const auto structValue = value.asPtrOrNull<IStruct>();
        // Struct and enumeration values are matched by type name, the same rule that typeEquals
        // uses. A type of none of the three kinds tested here accepts any value.
        fits = structValue.assigned() && structValue.getStructType().getName() == type.getName();
    } else if (type.supportsInterface<IEnumerationType>()) {
        const auto enumeration = value.asPtrOrNull<IEnumeration>();
        fits =
            enumeration.assigned() && enumeration.getEnumerationType().getName() == type.getName();
    }
    if (!fits)
        throw InvalidTypeException("The value of field \"" + field.toStdString() +
                                   "\" is not of type \"" + type.getName().toStdString() + "\".");
}

// The fields of a struct or builder: the type and one value per field, in the type's order.
class StructFields
{
public:
    // The names are read from m_type, not from the parameter, which has already been moved from.
    // This needs m_type to be declared before m_names. The caller must pass one value per field.
    StructFields(StructTypePtr type, std::vector<BaseObjectPtr> values)
        : m_type(std::move(type)), m_names(m_type.getFieldNames()), m_values(std::move(values))
    {}

    // Returns the number of fields when the name is unknown, and callers test for that instead of
    // catching an exception. With fields x and y, "y" gives 1 and "z" gives 2. A null name throws.
    SizeT indexOf(IString* name) const
    {
        if (name == nullptr)
            throw ArgumentNullException("A field name must be given.");
        const auto wanted = StringPtr(name);
        const SizeT count = m_names.getCount();
        for (SizeT i = 0; i < count; ++i)
            if (m_names.getItemAt(i) == wanted)
                return i;
        return count;
    }
    // Used for reading, where an unknown field counts as not found. The set method reports the
    // same case as an invalid parameter.
    SizeT requireIndex(IString* name) const
    {
        const SizeT index = indexOf(name);
        if (index == m_values.size())
            throw NotFoundException("The struct type \"" + m_type.getName().toStdString() +
                                    "\" has no field \"" + StringPtr(name).toStdString() + "\".");
        return index;
    }
    void set(IString* name, IBaseObject* value)
    {
        const SizeT index = indexOf(name);
        if (index == m_values.size())
            throw InvalidParameterException("The struct type \"" + m_type.getName().toStdString() +
                                            "\" has no field \"" + StringPtr(name).toStdString() +
                                            "\".");
        // Checked before storing, so a value of the wrong type leaves the field as it was.
        checkFieldValue(m_names.getItemAt(index), m_type.getFieldTypes().getItemAt(index), value);
        m_values[index] = value;
    }
    // The list is new on each call, but its entries are the same value objects that the fields
    // hold.
    ListPtr<IBaseObject> valueList() const
    {
        auto list = List<IBaseObject>();
        for (const auto& value : m_values)
            list.pushBack(value);
        return list;
    }
    DictPtr<IString, IBaseObject> dictionary() const
    {
        auto dict = Dict<IString, IBaseObject>();
        for (SizeT i = 0; i < m_values.size(); ++i)
            dict.set(m_names.getItemAt(i), m_values[i]);
        return dict;
    }

    const StructTypePtr& type() const { return m_type; }
    const ListPtr<IString>& names() const { return m_names; }
    std::vector<BaseObjectPtr>& values() { return m_values; }
    const std::vector<BaseObjectPtr>& values() const { return m_values; }

private:
    StructTypePtr m_type;
    ListPtr<IString> m_names;
    std::vector<BaseObjectPtr> m_values;
};

// Copies the defaults into a vector of its own, so setting fields later does not reach the type's
// frozen list.
std::vector<BaseObjectPtr> defaultsOf(const StructTypePtr& type)
{
    std::vector<BaseObjectPtr> values;
    for (const auto& value : type.getFieldDefaultValues())
        values.push_back(value);
    return values;
}

// The reading half shared by StructImpl and StructBuilderImpl, which differ only in Intf and in
// what they add. Both therefore report ctStruct as their core type.
template <class Intf>
class StructReaderImpl : public ImplementationOf<Intf, ICoreType>
{
public:
    explicit StructReaderImpl(StructFields fields) : m_fields(std::move(fields)) {}

    ErrCode getStructType(IStructType** type) override { return outObject(m_fields.type(), type); }
    ErrCode getFieldNames(IList** names) override { return outObject(m_fields.names(), names); }
    ErrCode getFieldValues(IList** values) override
    {
        OPENDAQ_PARAM_NOT_NULL(values);
        return daqTry([&] { *values = m_fields.valueList().detach(); });
    }
    ErrCode get(IString* name, IBaseObject** field) override
    {
        OPENDAQ_PARAM_NOT_NULL(field);
        // An unknown name throws in requireIndex, so the out pointer is written only when the
        // field exists.
        return daqTry(
            [&] { *field = m_fields.values()[m_fields.requireIndex(name)].addRefAndReturn(); });
    }
    ErrCode hasField(IString* name, Bool* contains) override
    {
        OPENDAQ_PARAM_NOT_NULL(contains);
        // Here an unknown name is a regular answer, False, and not an error. A null name still
        // throws in indexOf.
        return daqTry(
            [&] { *contains = m_fields.indexOf(name) < m_fields.values().size() ? True : False; });
    }
    ErrCode getAsDictionary(IDict** dictionary) override
    {
        OPENDAQ_PARAM_NOT_NULL(dictionary);
        return daqTry([&] { *dictionary = m_fields.dictionary().detach(); });
    }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctStruct); }

protected:
    std::string toStdString() override
    {
        return m_fields.type().getName().toStdString() + m_fields.dictionary().toString();
    }

    StructFields m_fields;
};

// Adds only equality to the reader and offers no way to set a field, so the set of values is fixed
// once it is built.
class StructImpl final : public StructReaderImpl<IStruct>
{
public:
    using StructReaderImpl<IStruct>::StructReaderImpl;

    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            *equal = False;
            // The result is False until the type names are found equal, so the early return below
            // already gives the right answer. Only then are the values compared as lists.
            const auto otherStruct = BaseObjectPtr(other).asPtrOrNull<IStruct>();
            if (!otherStruct.assigned() ||
                !(otherStruct.getStructType().getName() == m_fields.type().getName()))
                return;
            *equal = otherStruct.getFieldValues().equals(m_fields.valueList()) ? True : False;
        });
    }
};

// Each change goes through StructFields::set, so the builder holds type-checked values at every
// step and build needs no check of its own.
class StructBuilderImpl final : public StructReaderImpl<IStructBuilder>
{
public:
    using StructReaderImpl<IStructBuilder>::StructReaderImpl;

    ErrCode build(IStruct** struct_) override
    {
        OPENDAQ_PARAM_NOT_NULL(struct_);
        // The fields are copied into the new struct, so the builder can be changed and built again
        // without altering structs it made earlier. The copy shares the value objects themselves.
        return daqTry([&] { *struct_ = createObject<IStruct, StructImpl>(m_fields); });
    }
    ErrCode setFieldValues(IList* values) override
    {
        OPENDAQ_PARAM_NOT_NULL(values);
        return daqTry([&] {
            const auto list = ListPtr<IBaseObject>(values);
            if (list.getCount() != m_fields.values().size())
                throw InvalidParameterException("One value per field is needed.");
            // Works on a copy so that the change is all or nothing. If the third of three values
            // has the wrong type, set throws and the builder keeps its old three.
            StructFields updated = m_fields;
            for (SizeT i = 0; i < list.getCount(); ++i)
                updated.set(m_fields.names().getItemAt(i), list.getItemAt(i));
            m_fields = std::move(updated);
        });
    }
    ErrCode set(IString* name, IBaseObject* field) override
    {
        return daqTry([&] { m_fields.set(name, field); });
    }
};

// A registry of types keyed by name. The mutex guards m_types in each method, so one manager can
// be used from several threads.
class TypeManagerImpl final : public ImplementationOf<ITypeManager>
{
public:
    ErrCode addType(IType* type) override
    {
        OPENDAQ_PARAM_NOT_NULL(type);
        return daqTry([&]() -> ErrCode {
            // The name is read before locking, so no call into the type object is made for it
            // while the mutex is held.
            const auto name = TypePtr(type).getName().toStdString();
            std::lock_guard lock(m_mutex);
            // The test and the insertion share one lock, so two threads cannot both register the
            // same name. The name alone is the key, so a struct type and an enumeration type
            // cannot share one.
            if (m_types.count(name) != 0)
                return makeErrorInfo(OPENDAQ_ERR_ALREADYEXISTS,
                                     "The type \"" + name + "\" is already registered.");
            m_types.emplace(name, TypePtr(type));
            return OPENDAQ_SUCCESS;
        });
    }
    ErrCode removeType(IString* name) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        return daqTry([&]() -> ErrCode {
            const auto key = StringPtr(name).toStdString();
            std::lock_guard lock(m_mutex);
            // erase returns the number of entries removed, which makes a separate lookup
            // unnecessary. Values that already use the type keep their own reference to it.
            if (m_types.erase(key) == 0)
                return notFound(key);
            return OPENDAQ_SUCCESS;
        });
    }
    ErrCode getType(IString* name, IType** type) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(type);
        return daqTry([&]() -> ErrCode {
            const auto key = StringPtr(name).toStdString();
            std::lock_guard lock(m_mutex);
            // The caller's reference is added while the lock is still held, so a removeType on
            // another thread cannot release the type between finding it and returning it.
            const auto it = m_types.find(key);
            if (it == m_types.end())
                return notFound(key);
            *type = it->second.addRefAndReturn();
            return OPENDAQ_SUCCESS;
        });
    }
    ErrCode getTypes(IList** types) override
    {
        OPENDAQ_PARAM_NOT_NULL(types);
        return daqTry([&] {
            auto list = List<IType>();
            std::lock_guard lock(m_mutex);
            // ordered_map iterates in insertion order, so types come out in the order they were
            // registered.
            for (const auto& [name, type] : m_types)
                list.pushBack(type);
            *types = list.detach();
        });
    }
    ErrCode hasType(IString* name, Bool* hasType) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(hasType);
        return daqTry([&] {
            const auto key = StringPtr(name).toStdString();
            std::lock_guard lock(m_mutex);
            *hasType = m_types.count(key) != 0 ? True : False;
        });
    }

protected:
    void internalDispose() override
    {
        // Drops the manager's references to its types when the manager is disposed of. Types that
        // are still used elsewhere live on.
        std::lock_guard lock(m_mutex);
        m_types.clear();
    }

private:
    static ErrCode notFound(const std::string& name)
    {
        return makeErrorInfo(OPENDAQ_ERR_NOTFOUND, "The type \"" + name + "\" is not registered.");
    }

    std::mutex m_mutex;
    // erase on this map keeps the order of the remaining entries, at the cost of time that grows
    // with their number.
    tsl::ordered_map<std::string, TypePtr> m_types;
};

// Finds the type behind a struct or builder created by name. A name registered for another kind,
// such as an enumeration type, gives InvalidTypeException.
StructTypePtr registeredStructType(std::string_view name, const TypeManagerPtr& typeManager)
{
    if (!typeManager.assigned())
        throw ArgumentNullException("A type manager is needed to find struct types.");
    const auto type = typeManager.getType(String(name)).asPtrOrNull<IStructType>();
    if (!type.assigned())
        throw InvalidTypeException("The type \"" + std::string(name) + "\" is not a struct type.");
    return type;
}

} // namespace

ErrCode createSimpleType(ISimpleType** obj, CoreType coreType)
{
    return createObjectChecked<ISimpleType, SimpleTypeImpl>(obj, coreType);
}

SimpleTypePtr SimpleType(CoreType coreType)
{
    return SimpleTypePtr::adopt(createObject<ISimpleType, SimpleTypeImpl>(coreType));
}

EnumerationTypePtr EnumerationType(std::string_view name, const ListPtr<IString>& enumeratorNames,
                                   Int firstValue)
{
    std::vector<std::pair<std::string, Int>> enumerators;
    Int value = firstValue;
    // Values count up from firstValue in list order: three names with a first value of 5 get 5, 6
    // and 7.
    for (const auto& enumerator : enumeratorNames)
        enumerators.emplace_back(enumerator.toStdString(), value++);
    return EnumerationTypePtr::adopt(
        createObject<IEnumerationType, EnumerationTypeImpl>(String(name), std::move(enumerators)));
}

EnumerationTypePtr EnumerationTypeWithValues(std::string_view name,
                                             const DictPtr<IString, IInteger>& enumerators)
{
    std::vector<std::pair<std::string, Int>> entries;
    const auto names = enumerators.getKeyList();
    const auto values = enumerators.getValueList();
    // Pairs key i with value i, so it relies on the dictionary returning both lists in the same
    // order.
    for (SizeT i = 0; i < names.getCount(); ++i)
        entries.emplace_back(names.getItemAt(i).toStdString(), values.getItemAt(i).getValue());
    return EnumerationTypePtr::adopt(
        createObject<IEnumerationType, EnumerationTypeImpl>(String(name), std::move(entries)));
}

// The other two enumeration factories end here, and the EnumerationImpl constructor then checks
// that the value is an enumerator of the type.
EnumerationPtr EnumerationWithType(const EnumerationTypePtr& type, std::string_view value)
{
    if (!type.assigned())
        throw ArgumentNullException("An enumeration needs its type.");
    return EnumerationPtr::adopt(createObject<IEnumeration, EnumerationImpl>(type, String(value)));
}

EnumerationPtr EnumerationWithIntValue(const EnumerationTypePtr& type, Int value)
{
    if (!type.assigned())
        throw ArgumentNullException("An enumeration needs its type.");
    // nameOf belongs to the class and not to the interface, so the implementation has to be
    // reached by a cast. A type implemented by another class gives null and is reported like a
    // value that was not found.
    const auto* impl = dynamic_cast<const EnumerationTypeImpl*>(type.getObject());
    const std::string name = impl != nullptr ? impl->nameOf(value) : std::string();
    // nameOf returns an empty text when no enumerator has the value.
    if (name.empty())
        throw InvalidParameterException("No enumerator of \"" + type.getName().toStdString() +
                                        "\" has the value " + std::to_string(value) + ".");
    return EnumerationWithType(type, name);
}

EnumerationPtr Enumeration(std::string_view typeName, std::string_view value,
                           const TypeManagerPtr& typeManager)
{
    if (!typeManager.assigned())
        throw ArgumentNullException("A type manager is needed to find enumeration types.");
    const auto type = typeManager.getType(String(typeName)).asPtrOrNull<IEnumerationType>();
    // The name is registered, but for a type of another kind.
    if (!type.assigned())
        throw InvalidTypeException("The type \"" + std::string(typeName) +
                                   "\" is not an enumeration type.");
    return EnumerationWithType(type, value);
}

StructTypePtr StructType(std::string_view name, const ListPtr<IString>& fieldNames,
                         const ListPtr<IBaseObject>& defaultValues,
                         const ListPtr<IType>& fieldTypes)
{
    return StructTypePtr::adopt(createObject<IStructType, StructTypeImpl>(
        String(name), fieldNames, defaultValues, fieldTypes));
}

StructTypePtr StructType(std::string_view name, const ListPtr<IString>& fieldNames,
                         const ListPtr<IType>& fieldTypes)
{
    // The unassigned defaults list makes StructTypeImpl use null for every field.
    return StructType(name, fieldNames, ListPtr<IBaseObject>(), fieldTypes);
}

StructPtr Struct(std::string_view name, const DictPtr<IString, IBaseObject>& fields,
                 const TypeManagerPtr& typeManager)
{
    const auto type = registeredStructType(name, typeManager);
    // Starts from the defaults, and the given fields then replace them by name. With defaults x =
    // 1 and y = 2, passing only y = 5 gives 1 and 5. An unknown name or a value of the wrong type
    // throws, and no struct is created.
    StructFields values(type, defaultsOf(type));
    // An unassigned dictionary is allowed and leaves all fields at their defaults.
    if (fields.assigned()) {
        const auto names = fields.getKeyList();
        const auto fieldValues = fields.getValueList();
        for (SizeT i = 0; i < names.getCount(); ++i)
            values.set(names.getItemAt(i), fieldValues.getItemAt(i));
    }
    return StructPtr::adopt(createObject<IStruct, StructImpl>(std::move(values)));
}

StructBuilderPtr StructBuilder(std::string_view name, const TypeManagerPtr& typeManager)
{
    const auto type = registeredStructType(name, typeManager);
    // The builder starts with the type's defaults, so calling build straight away gives the same
    // values as Struct without any fields.
    return StructBuilderPtr::adopt(
        createObject<IStructBuilder, StructBuilderImpl>(StructFields(type, defaultsOf(type))));
}

StructBuilderPtr StructBuilder(const StructPtr& fromStruct)
{
    if (!fromStruct.assigned())
        throw ArgumentNullException("A struct to start from must be given.");
    std::vector<BaseObjectPtr> values;
    // getFieldValues returns one value per field in the type's order, which is what StructFields
    // expects. The values go into a new vector, so setting fields on the builder leaves the source
    // struct unchanged.
    for (const auto& value : fromStruct.getFieldValues())
        values.push_back(value);
    return StructBuilderPtr::adopt(createObject<IStructBuilder, StructBuilderImpl>(
        StructFields(fromStruct.getStructType(), std::move(values))));
}

TypeManagerPtr TypeManager()
{
    // Each call gives a new, empty manager. Types registered with one are not visible in another.
    return TypeManagerPtr::adopt(createObject<ITypeManager, TypeManagerImpl>());
}

} // namespace daq
