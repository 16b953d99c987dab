#pragma once

#include <coreobjects/callable_info.h>
#include <coreobjects/coercer.h>
#include <coreobjects/eval_value.h>
#include <coreobjects/event.h>
#include <coreobjects/validator.h>
#include <optional>

namespace daq {

// Kinds of properties; the numbers cross the C bindings unchanged (9 and 11 are unused).
enum PropertyType : uint32_t
{
    ptBool = 0,
    ptInt = 1,
    ptFloat = 2,
    ptString = 3,
    ptList = 4,
    ptDict = 5,
    ptRatio = 6,
    ptProcedure = 7,
    ptObject = 8,
    ptFunction = 10,
    ptStruct = 12,
    ptEnumeration = 13,
    ptReference = 0x1000,
    ptIndexSelection = 0x1001,
    ptSelection = 0x1002,
    ptSparseSelection = 0x1003,
    ptUndefined = 0xFFFF,
};

enum class PropertyEventType : uint32_t
{
    Update = 0,
    Clear = 1,
    Read = 2,
};

// The description of one property: immutable once built.
struct IProperty : IBaseObject
{
    DAQ_INTERFACE(IProperty, IBaseObject)
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode getDescription(IString** description) = 0;
    virtual ErrCode getValueType(CoreType* type) = 0;
    virtual ErrCode getKeyType(CoreType* type) = 0;
    virtual ErrCode getItemType(CoreType* type) = 0;
    virtual ErrCode getPropertyType(PropertyType* type) = 0;
    // The fixed flags; a property whose flag follows an expression reports its default here.
    virtual ErrCode getReadOnly(Bool* readOnly) = 0;
    virtual ErrCode getVisible(Bool* visible) = 0;
    // Expressions over sibling properties that decide the flags in their owning object, or null.
    virtual ErrCode getReadOnlyEval(IEvalValue** eval) = 0;
    virtual ErrCode getVisibleEval(IEvalValue** eval) = 0;
    virtual ErrCode getUnit(IUnit** unit) = 0;
    virtual ErrCode getMinValue(INumber** min) = 0;
    virtual ErrCode getMaxValue(INumber** max) = 0;
    virtual ErrCode getDefaultValue(IBaseObject** value) = 0;
    // A list (values chosen by index) or a dictionary (values chosen by key).
    virtual ErrCode getSelectionValues(IBaseObject** values) = 0;
    virtual ErrCode getSuggestedValues(IList** values) = 0;
    virtual ErrCode getCallableInfo(ICallableInfo** callable) = 0;
    virtual ErrCode getValidator(IValidator** validator) = 0;
    virtual ErrCode getCoercer(ICoercer** coercer) = 0;
    // For a reference property: the name of the sibling property it stands for.
    virtual ErrCode getReferencedPropertyName(IString** name) = 0;
};

struct IPropertyValueEventArgs : IEventArgs
{
    DAQ_INTERFACE(IPropertyValueEventArgs, IEventArgs)
    virtual ErrCode getProperty(IProperty** property) = 0;
    virtual ErrCode getValue(IBaseObject** value) = 0;
    // A write handler may replace the value being written; a read handler the value read.
    virtual ErrCode setValue(IBaseObject* value) = 0;
    virtual ErrCode getOldValue(IBaseObject** value) = 0;
    virtual ErrCode getPropertyEventType(PropertyEventType* type) = 0;
    virtual ErrCode getIsUpdating(Bool* isUpdating) = 0;
};

/*
 * Named, typed values. Names may be dotted paths into child property objects
 * ("TransportLayers.Tcp.Port"). A write checks, in order: the property exists (NOTFOUND), the
 * object is not frozen (FROZEN), the property is writable (ACCESSDENIED, unless protected), the
 * value converts to the value type (CONVERSIONFAILED; INVALIDTYPE for wrong items or keys), the
 * coercer can rewrite it and its result converts too (COERCE_FAILED), a
 * selection index or key exists (OUTOFRANGE), the validator accepts it (COERCE_FAILED); numbers
 * are then clamped to min and max. Writing the value already held returns OPENDAQ_IGNORED and
 * raises nothing.
 */
struct IPropertyObject : IBaseObject
{
    DAQ_INTERFACE(IPropertyObject, IBaseObject)
    virtual ErrCode getClassName(IString** className) = 0;
    virtual ErrCode addProperty(IProperty* property) = 0;
    virtual ErrCode removeProperty(IString* name) = 0;
    virtual ErrCode hasProperty(IString* name, Bool* hasProperty) = 0;
    virtual ErrCode getProperty(IString* name, IProperty** property) = 0;
    virtual ErrCode getPropertyValue(IString* name, IBaseObject** value) = 0;
    virtual ErrCode setPropertyValue(IString* name, IBaseObject* value) = 0;
    virtual ErrCode setProtectedPropertyValue(IString* name, IBaseObject* value) = 0;
    virtual ErrCode clearPropertyValue(IString* name) = 0;
    // The chosen entry of a selection property's values.
    virtual ErrCode getPropertySelectionValue(IString* name, IBaseObject** value) = 0;
    virtual ErrCode getVisibleProperties(IList** properties) = 0;
    virtual ErrCode getAllProperties(IList** properties) = 0;
    virtual ErrCode getOnPropertyValueWrite(IString* name, IEvent** event) = 0;
    virtual ErrCode getOnPropertyValueRead(IString* name, IEvent** event) = 0;
    // Brackets a batch of writes: their events report is-updating, and the outermost endUpdate
    // raises the end-update event once.
    virtual ErrCode beginUpdate() = 0;
    virtual ErrCode endUpdate() = 0;
    virtual ErrCode getOnEndUpdate(IEvent** event) = 0;
};

// The hook through which an owning component forwards property changes as core events.
// The trigger procedure receives a list: event id (Int), event name, parameters (Dict).
struct IPropertyObjectInternal : IBaseObject
{
    DAQ_INTERFACE(IPropertyObjectInternal, IBaseObject)
    virtual ErrCode setCoreEventTrigger(IProcedure* trigger) = 0;
};

} // namespace daq
