/*
 * Wraps types, enumerations, structs, struct builders and the type manager in smart pointers that
 * return values and throw on errors. Getters pass a null out parameter, check the code and then
 * adopt the reference they received, in that order. Two base templates hold the readers that
 * several interfaces share, and each final class adds an adopt that returns its own class. Types
 * registered with a TypeManagerPtr are what Enumeration, Struct and StructBuilder look up by name.
 */
#pragma once

#include <coretypes/dict_ptr.h>
#include <coretypes/types.h>

namespace daq {

namespace detail {

// self must not be null; callers pass object(), which has already checked it. Ptr fixes the
// interface of the out parameter through its InterfaceType, so the getter and the resulting
// pointer class cannot disagree.
template <class Intf, class Ptr>
Ptr getObjectOut(Intf* self, ErrCode (Intf::*getter)(typename Ptr::InterfaceType**))
{
    typename Ptr::InterfaceType* value = nullptr;
    checkErrorInfo((self->*getter)(&value));
    return Ptr::adopt(value);
}

} // namespace detail

// Shared getters of every type: its name.
template <class Intf>
class TypePtrBase : public ObjectPtr<Intf>
{
public:
    using ObjectPtr<Intf>::ObjectPtr;
    // The base's copy and move are not inherited as constructors, so these two are needed for the
    // adopt functions of the derived classes.
    TypePtrBase(const ObjectPtr<Intf>& other) : ObjectPtr<Intf>(other) {}
    TypePtrBase(ObjectPtr<Intf>&& other) noexcept : ObjectPtr<Intf>(std::move(other)) {}

    // this-> is required because object() belongs to a base that depends on Intf and is not found
    // by plain lookup.
    StringPtr getName() const
    {
        IString* name = nullptr;
        checkErrorInfo(this->object()->getName(&name));
        return StringPtr::adopt(name);
    }
};

class TypePtr : public TypePtrBase<IType>
{
public:
    using TypePtrBase<IType>::TypePtrBase;
    // Hides ObjectPtr's adopt, which would return the plain base. The temporary is moved from, so
    // the reference count stays as it was.
    static TypePtr adopt(IType* obj) { return TypePtr(ObjectPtr<IType>::adopt(obj)); }
};

// Must stand before the first use of ListPtr<IType>, as in StructTypePtr::getFieldTypes, because
// the item class is fixed when that list class is instantiated. Without it the items would lack
// getName.
template <>
struct InterfaceToSmartPtr<IType>
{
    using SmartPtr = TypePtr;
};

class SimpleTypePtr : public TypePtrBase<ISimpleType>
{
public:
    using TypePtrBase<ISimpleType>::TypePtrBase;
    static SimpleTypePtr adopt(ISimpleType* obj)
    {
        return SimpleTypePtr(ObjectPtr<ISimpleType>::adopt(obj));
    }
    // Hides ObjectPtr::getCoreType and asks ISimpleType instead of ICoreType. Neither is virtual,
    // so the static type of the pointer decides: through an ObjectPtr<ISimpleType> the base
    // version runs.
    CoreType getCoreType() const
    {
        CoreType type = ctUndefined;
        checkErrorInfo(object()->getCoreType(&type));
        return type;
    }
};

template <>
struct InterfaceToSmartPtr<ISimpleType>
{
    using SmartPtr = SimpleTypePtr;
};

// Reports failure as a code and gives the new type through obj, while SimpleType below returns a
// smart pointer.
ErrCode createSimpleType(ISimpleType** obj, CoreType coreType);
SimpleTypePtr SimpleType(CoreType coreType);

class EnumerationTypePtr : public TypePtrBase<IEnumerationType>
{
public:
    using TypePtrBase<IEnumerationType>::TypePtrBase;
    static EnumerationTypePtr adopt(IEnumerationType* obj)
    {
        return EnumerationTypePtr(ObjectPtr<IEnumerationType>::adopt(obj));
    }
    // The item type is stated here, not checked: a list with other items would be noticed only
    // when an item is read.
    ListPtr<IString> getEnumeratorNames() const
    {
        IList* names = nullptr;
        checkErrorInfo(object()->getEnumeratorNames(&names));
        return ListPtr<IString>::adopt(names);
    }
    DictPtr<IString, IInteger> getAsDictionary() const
    {
        IDict* dict = nullptr;
        checkErrorInfo(object()->getAsDictionary(&dict));
        return DictPtr<IString, IInteger>::adopt(dict);
    }
    // name converts to IString* by itself, so an unassigned StringPtr reaches the interface as
    // null instead of throwing here.
    Int getEnumeratorIntValue(const StringPtr& name) const
    {
        Int value = 0;
        checkErrorInfo(object()->getEnumeratorIntValue(name, &value));
        return value;
    }
    SizeT getCount() const
    {
        SizeT count = 0;
        checkErrorInfo(object()->getCount(&count));
        return count;
    }
};

template <>
struct InterfaceToSmartPtr<IEnumerationType>
{
    using SmartPtr = EnumerationTypePtr;
};

// Enumerators numbered from firstValue on.
EnumerationTypePtr EnumerationType(std::string_view name, const ListPtr<IString>& enumeratorNames,
                                   Int firstValue = 0);
// Enumerators with explicit values, in the dictionary's order.
EnumerationTypePtr EnumerationTypeWithValues(std::string_view name,
                                             const DictPtr<IString, IInteger>& enumerators);

// A single enumerator value, readable as its text through getValue or as its number through
// getIntValue, together with the type it belongs to.
class EnumerationPtr : public ObjectPtr<IEnumeration>
{
public:
    using ObjectPtr<IEnumeration>::ObjectPtr;
    EnumerationPtr(const ObjectPtr<IEnumeration>& other) : ObjectPtr<IEnumeration>(other) {}
    EnumerationPtr(ObjectPtr<IEnumeration>&& other) noexcept
        : ObjectPtr<IEnumeration>(std::move(other))
    {}
    static EnumerationPtr adopt(IEnumeration* obj)
    {
        return EnumerationPtr(ObjectPtr<IEnumeration>::adopt(obj));
    }
    EnumerationTypePtr getEnumerationType() const
    {
        // The template arguments are spelled out because Ptr appears only in the return type and
        // as a nested name, from which it cannot be deduced.
        return detail::getObjectOut<IEnumeration, EnumerationTypePtr>(
            object(), &IEnumeration::getEnumerationType);
    }
    StringPtr getValue() const
    {
        return detail::getObjectOut<IEnumeration, StringPtr>(object(), &IEnumeration::getValue);
    }
    Int getIntValue() const
    {
        Int value = 0;
        checkErrorInfo(object()->getIntValue(&value));
        return value;
    }
};

template <>
struct InterfaceToSmartPtr<IEnumeration>
{
    using SmartPtr = EnumerationPtr;
};

class StructTypePtr : public TypePtrBase<IStructType>
{
public:
    using TypePtrBase<IStructType>::TypePtrBase;
    static StructTypePtr adopt(IStructType* obj)
    {
        return StructTypePtr(ObjectPtr<IStructType>::adopt(obj));
    }
    ListPtr<IString> getFieldNames() const { return list<IString>(&IStructType::getFieldNames); }
    ListPtr<IBaseObject> getFieldDefaultValues() const
    {
        return list<IBaseObject>(&IStructType::getFieldDefaultValues);
    }
    ListPtr<IType> getFieldTypes() const { return list<IType>(&IStructType::getFieldTypes); }

private:
    // One helper serves the three list getters, which differ only in the member called and in how
    // the items are seen.
    template <class Item>
    ListPtr<Item> list(ErrCode (IStructType::*getter)(IList**)) const
    {
        IList* items = nullptr;
        checkErrorInfo((object()->*getter)(&items));
        return ListPtr<Item>::adopt(items);
    }
};

// Lets TypePtr::asPtr<IStructType>() return a StructTypePtr with the field getters.
template <>
struct InterfaceToSmartPtr<IStructType>
{
    using SmartPtr = StructTypePtr;
};

// Default values may be unassigned: the fields then default to null.
StructTypePtr StructType(std::string_view name, const ListPtr<IString>& fieldNames,
                         const ListPtr<IBaseObject>& defaultValues,
                         const ListPtr<IType>& fieldTypes);
StructTypePtr StructType(std::string_view name, const ListPtr<IString>& fieldNames,
                         const ListPtr<IType>& fieldTypes);

// Shared readers of a struct and a struct builder.
template <class Intf>
class StructPtrBase : public ObjectPtr<Intf>
{
public:
    using ObjectPtr<Intf>::ObjectPtr;
    // Intf needs no common base for these readers: a member is compiled only when used, and then
    // Intf must declare a method of that name and signature.
    StructPtrBase(const ObjectPtr<Intf>& other) : ObjectPtr<Intf>(other) {}
    StructPtrBase(ObjectPtr<Intf>&& other) noexcept : ObjectPtr<Intf>(std::move(other)) {}

    StructTypePtr getStructType() const
    {
        IStructType* type = nullptr;
        checkErrorInfo(this->object()->getStructType(&type));
        return StructTypePtr::adopt(type);
    }
    ListPtr<IString> getFieldNames() const
    {
        IList* names = nullptr;
        checkErrorInfo(this->object()->getFieldNames(&names));
        return ListPtr<IString>::adopt(names);
    }
    ListPtr<IBaseObject> getFieldValues() const
    {
        IList* values = nullptr;
        checkErrorInfo(this->object()->getFieldValues(&values));
        return ListPtr<IBaseObject>::adopt(values);
    }
    // NotFoundException for a field the type lacks.
    BaseObjectPtr get(const StringPtr& name) const
    {
        // A field that holds null gives an unassigned pointer, so null and a missing field stay
        // distinguishable.
        IBaseObject* value = nullptr;
        checkErrorInfo(this->object()->get(name, &value));
        return BaseObjectPtr::adopt(value);
    }
    // Asks without an exception for an unknown name, unlike get. The Bool is compared with False,
    // so any other value counts as true.
    bool hasField(const StringPtr& name) const
    {
        Bool has = False;
        checkErrorInfo(this->object()->hasField(name, &has));
        return has != False;
    }
    DictPtr<IString, IBaseObject> getAsDictionary() const
    {
        IDict* dict = nullptr;
        checkErrorInfo(this->object()->getAsDictionary(&dict));
        return DictPtr<IString, IBaseObject>::adopt(dict);
    }
};

class StructPtr : public StructPtrBase<IStruct>
{
public:
    using StructPtrBase<IStruct>::StructPtrBase;
    static StructPtr adopt(IStruct* obj) { return StructPtr(ObjectPtr<IStruct>::adopt(obj)); }
};

template <>
struct InterfaceToSmartPtr<IStruct>
{
    using SmartPtr = StructPtr;
};

// Offers the same readers as StructPtr, so fields can be looked at between set calls, before build
// gives the struct.
class StructBuilderPtr : public StructPtrBase<IStructBuilder>
{
public:
    using StructPtrBase<IStructBuilder>::StructPtrBase;
    static StructBuilderPtr adopt(IStructBuilder* obj)
    {
        return StructBuilderPtr(ObjectPtr<IStructBuilder>::adopt(obj));
    }
    // InvalidParameterException for an unknown field, InvalidTypeException for a value of
    // another type than the field's.
    const StructBuilderPtr& set(const StringPtr& name, const BaseObjectPtr& value) const
    {
        // value converts to a raw pointer, so an unassigned one is passed on as null; plain values
        // such as 1.5 have already become objects.
        checkErrorInfo(object()->set(name, value));
        // Returns this same pointer for chaining. On a temporary builder the reference lasts only
        // to the end of the full expression, so finish with build() there or keep the builder in a
        // variable.
        return *this;
    }
    StructPtr build() const
    {
        IStruct* result = nullptr;
        checkErrorInfo(object()->build(&result));
        return StructPtr::adopt(result);
    }
};

template <>
struct InterfaceToSmartPtr<IStructBuilder>
{
    using SmartPtr = StructBuilderPtr;
};

// Being const applies to the pointer, not to the manager: addType and removeType change the shared
// object through a const TypeManagerPtr, and the change shows through every pointer to it.
class TypeManagerPtr : public ObjectPtr<ITypeManager>
{
public:
    using ObjectPtr<ITypeManager>::ObjectPtr;
    TypeManagerPtr(const ObjectPtr<ITypeManager>& other) : ObjectPtr<ITypeManager>(other) {}
    TypeManagerPtr(ObjectPtr<ITypeManager>&& other) noexcept
        : ObjectPtr<ITypeManager>(std::move(other))
    {}
    static TypeManagerPtr adopt(ITypeManager* obj)
    {
        return TypeManagerPtr(ObjectPtr<ITypeManager>::adopt(obj));
    }

    // AlreadyExistsException for a name that is taken.
    void addType(const ObjectPtr<IType>& type) const { checkErrorInfo(object()->addType(type)); }
    void removeType(const StringPtr& name) const { checkErrorInfo(object()->removeType(name)); }
    // NotFoundException for an unknown name.
    TypePtr getType(const StringPtr& name) const
    {
        // The result is seen as a general type; asPtr<IStructType>() or asPtr<IEnumerationType>()
        // leads to the specific one and throws if the type is of another kind.
        IType* type = nullptr;
        checkErrorInfo(object()->getType(name, &type));
        return TypePtr::adopt(type);
    }
    ListPtr<IType> getTypes() const
    {
        IList* types = nullptr;
        checkErrorInfo(object()->getTypes(&types));
        return ListPtr<IType>::adopt(types);
    }
    bool hasType(const StringPtr& name) const
    {
        Bool has = False;
        // Only the answer to the question comes back as false; a failing call throws.
        checkErrorInfo(object()->hasType(name, &has));
        return has != False;
    }
};

template <>
struct InterfaceToSmartPtr<ITypeManager>
{
    using SmartPtr = TypeManagerPtr;
};

TypeManagerPtr TypeManager();

// The enumerator value of the type registered under typeName; NotFoundException for an unknown
// type, InvalidParameterException for an unknown enumerator.
EnumerationPtr Enumeration(std::string_view typeName, std::string_view value,
                           const TypeManagerPtr& typeManager);
// These two take the type itself, so no type manager is needed.
EnumerationPtr EnumerationWithType(const EnumerationTypePtr& type, std::string_view value);
EnumerationPtr EnumerationWithIntValue(const EnumerationTypePtr& type, Int value);

// A struct of the type registered under name; fields left out take their defaults.
StructPtr Struct(std::string_view name, const DictPtr<IString, IBaseObject>& fields,
                 const TypeManagerPtr& typeManager);
// Takes a type name and the manager to find it in, while the overload below starts from an
// existing struct.
StructBuilderPtr StructBuilder(std::string_view name, const TypeManagerPtr& typeManager);
StructBuilderPtr StructBuilder(const StructPtr& fromStruct);

} // namespace daq
