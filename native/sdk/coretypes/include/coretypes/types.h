#pragma once

#include <coretypes/containers.h>
#include <coretypes/scalars.h>

namespace daq {

// A named type, registered in a type manager.
struct IType : IBaseObject
{
    DAQ_INTERFACE(IType, IBaseObject)
    virtual ErrCode getName(IString** typeName) = 0;
};

// The type of a plain core-type value; its name is the core type's name.
struct ISimpleType : IType
{
    DAQ_INTERFACE(ISimpleType, IType)
    virtual ErrCode getCoreType(CoreType* coreType) = 0;
};

// Named enumerators with integer values.
struct IEnumerationType : IType
{
    DAQ_INTERFACE(IEnumerationType, IType)
    virtual ErrCode getEnumeratorNames(IList** names) = 0;
    // Enumerator name to integer value, in declaration order.
    virtual ErrCode getAsDictionary(IDict** dictionary) = 0;
    virtual ErrCode getEnumeratorIntValue(IString* name, Int* value) = 0;
    virtual ErrCode getCount(SizeT* count) = 0;
};

struct IEnumeration : IBaseObject
{
    DAQ_INTERFACE(IEnumeration, IBaseObject)
    virtual ErrCode getEnumerationType(IEnumerationType** type) = 0;
    virtual ErrCode getValue(IString** value) = 0;
    virtual ErrCode getIntValue(Int* value) = 0;
};

// Field names with their types and default values.
struct IStructType : IType
{
    DAQ_INTERFACE(IStructType, IType)
    virtual ErrCode getFieldNames(IList** names) = 0;
    virtual ErrCode getFieldDefaultValues(IList** defaultValues) = 0;
    virtual ErrCode getFieldTypes(IList** types) = 0;
};

// An immutable record of a registered struct type.
struct IStruct : IBaseObject
{
    DAQ_INTERFACE(IStruct, IBaseObject)
    virtual ErrCode getStructType(IStructType** type) = 0;
    virtual ErrCode getFieldNames(IList** names) = 0;
    virtual ErrCode getFieldValues(IList** values) = 0;
    virtual ErrCode get(IString* name, IBaseObject** field) = 0;
    virtual ErrCode getAsDictionary(IDict** dictionary) = 0;
    virtual ErrCode hasField(IString* name, Bool* contains) = 0;
};

// Builds a struct field by field, starting from the type's defaults or a struct's values.
struct IStructBuilder : IBaseObject
{
    DAQ_INTERFACE(IStructBuilder, IBaseObject)
    virtual ErrCode build(IStruct** struct_) = 0;
    virtual ErrCode getStructType(IStructType** type) = 0;
    virtual ErrCode getFieldNames(IList** names) = 0;
    virtual ErrCode setFieldValues(IList* values) = 0;
    virtual ErrCode getFieldValues(IList** values) = 0;
    virtual ErrCode set(IString* name, IBaseObject* field) = 0;
    virtual ErrCode get(IString* name, IBaseObject** field) = 0;
    virtual ErrCode hasField(IString* name, Bool* contains) = 0;
    virtual ErrCode getAsDictionary(IDict** dictionary) = 0;
};

// The registry of struct and enumeration types by name; thread-safe.
struct ITypeManager : IBaseObject
{
    DAQ_INTERFACE(ITypeManager, IBaseObject)
    virtual ErrCode addType(IType* type) = 0;
    virtual ErrCode removeType(IString* name) = 0;
    virtual ErrCode getType(IString* name, IType** type) = 0;
    virtual ErrCode getTypes(IList** types) = 0;
    virtual ErrCode hasType(IString* name, Bool* hasType) = 0;
};

} // namespace daq
