/*
 * Wraps property objects and the arguments of their value events, so that C++ code works with
 * smart pointers and exceptions instead of out parameters and error codes. A call goes straight to
 * the interface, its code passes through checkErrorInfo, and a returned object is adopted without
 * an extra reference. The wrappers hold no state besides the pointer, so copies of one act on the
 * same object. The header also declares the factories and the ids used for core events.
 */
#pragma once

#include <coreobjects/property_ptr.h>

namespace daq {

// Handlers receive a plain EventArgsPtr, so they have to ask it for IPropertyValueEventArgs to
// reach the property and its values.
class PropertyValueEventArgsPtr : public ObjectPtr<IPropertyValueEventArgs>
{
public:
    using ObjectPtr<IPropertyValueEventArgs>::ObjectPtr;
    PropertyValueEventArgsPtr(const ObjectPtr<IPropertyValueEventArgs>& other)
        : ObjectPtr<IPropertyValueEventArgs>(other)
    {}
    static PropertyValueEventArgsPtr adopt(IPropertyValueEventArgs* obj)
    {
        return PropertyValueEventArgsPtr(ObjectPtr<IPropertyValueEventArgs>::adopt(obj));
    }

    PropertyPtr getProperty() const
    {
        IProperty* property = nullptr;
        checkErrorInfo(object()->getProperty(&property));
        return PropertyPtr::adopt(property);
    }
    BaseObjectPtr getValue() const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(object()->getValue(&value));
        return BaseObjectPtr::adopt(value);
    }
    void setValue(const BaseObjectPtr& value) const { checkErrorInfo(object()->setValue(value)); }
    BaseObjectPtr getOldValue() const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(object()->getOldValue(&value));
        return BaseObjectPtr::adopt(value);
    }
    PropertyEventType getPropertyEventType() const
    {
        PropertyEventType type = PropertyEventType::Update;
        checkErrorInfo(object()->getPropertyEventType(&type));
        return type;
    }
    bool getIsUpdating() const
    {
        // Bool is the interface's own type; comparing with False rather than True makes every
        // non-zero value count as true.
        Bool updating = False;
        checkErrorInfo(object()->getIsUpdating(&updating));
        return updating != False;
    }
};

template <>
struct InterfaceToSmartPtr<IPropertyValueEventArgs>
{
    using SmartPtr = PropertyValueEventArgsPtr;
};

class PropertyObjectPtr : public ObjectPtr<IPropertyObject>
{
public:
    using ObjectPtr<IPropertyObject>::ObjectPtr;
    // Inheriting the base constructors leaves out those that copy or move the base itself. These
    // two supply them, so that a plain ObjectPtr<IPropertyObject> converts to this type.
    PropertyObjectPtr(const ObjectPtr<IPropertyObject>& other) : ObjectPtr<IPropertyObject>(other)
    {}
    PropertyObjectPtr(ObjectPtr<IPropertyObject>&& other) noexcept
        : ObjectPtr<IPropertyObject>(std::move(other))
    {}
    static PropertyObjectPtr adopt(IPropertyObject* obj)
    {
        return PropertyObjectPtr(ObjectPtr<IPropertyObject>::adopt(obj));
    }

    StringPtr getClassName() const
    {
        IString* name = nullptr;
        checkErrorInfo(object()->getClassName(&name));
        return StringPtr::adopt(name);
    }
    void addProperty(const PropertyPtr& property) const
    {
        checkErrorInfo(object()->addProperty(property));
    }
    void removeProperty(const StringPtr& name) const
    {
        checkErrorInfo(object()->removeProperty(name));
    }
    bool hasProperty(const StringPtr& name) const
    {
        Bool has = False;
        checkErrorInfo(object()->hasProperty(name, &has));
        return has != False;
    }
    PropertyPtr getProperty(const StringPtr& name) const
    {
        IProperty* property = nullptr;
        checkErrorInfo(object()->getProperty(name, &property));
        return PropertyPtr::adopt(property);
    }
    BaseObjectPtr getPropertyValue(const StringPtr& name) const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(object()->getPropertyValue(name, &value));
        return BaseObjectPtr::adopt(value);
    }
    // Returns the code, so that callers can tell a write from an ignored one.
    ErrCode setPropertyValue(const StringPtr& name, const BaseObjectPtr& value) const
    {
        // OPENDAQ_IGNORED is not a failure, so it gets through checkErrorInfo to the caller, while
        // a refused write, such as one to a read-only property, throws.
        return checkErrorInfo(object()->setPropertyValue(name, value));
    }
    // Lifts only the read-only check. A frozen object, a value that does not convert or one the
    // validator rejects is still refused.
    ErrCode setProtectedPropertyValue(const StringPtr& name, const BaseObjectPtr& value) const
    {
        return checkErrorInfo(object()->setProtectedPropertyValue(name, value));
    }
    // Returns nothing, unlike the setters, so a success code other than plain success is lost
    // here.
    void clearPropertyValue(const StringPtr& name) const
    {
        checkErrorInfo(object()->clearPropertyValue(name));
    }
    // For a sparse selection over {10: "Low", 20: "High"} that holds 20, getPropertyValue returns
    // 20 and this returns "High".
    BaseObjectPtr getPropertySelectionValue(const StringPtr& name) const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(object()->getPropertySelectionValue(name, &value));
        return BaseObjectPtr::adopt(value);
    }
    // Visibility can follow an expression over sibling properties, so the list may be different
    // after one of them is written; fetch it again instead of keeping it.
    ListPtr<IProperty> getVisibleProperties() const
    {
        IList* list = nullptr;
        checkErrorInfo(object()->getVisibleProperties(&list));
        return ListPtr<IProperty>::adopt(list);
    }
    ListPtr<IProperty> getAllProperties() const
    {
        IList* list = nullptr;
        checkErrorInfo(object()->getAllProperties(&list));
        return ListPtr<IProperty>::adopt(list);
    }
    EventPtr getOnPropertyValueWrite(const StringPtr& name) const
    {
        IEvent* event = nullptr;
        checkErrorInfo(object()->getOnPropertyValueWrite(name, &event));
        return EventPtr::adopt(event);
    }
    EventPtr getOnPropertyValueRead(const StringPtr& name) const
    {
        IEvent* event = nullptr;
        checkErrorInfo(object()->getOnPropertyValueRead(name, &event));
        return EventPtr::adopt(event);
    }
    EventPtr getOnEndUpdate() const
    {
        IEvent* event = nullptr;
        checkErrorInfo(object()->getOnEndUpdate(&event));
        return EventPtr::adopt(event);
    }
    // Every call needs a matching endUpdate, also when a write in between throws, because nothing
    // here closes the batch by itself. Batches nest: after two beginUpdate calls, the first
    // endUpdate raises nothing and the second raises the end-update event.
    void beginUpdate() const { checkErrorInfo(object()->beginUpdate()); }
    void endUpdate() const { checkErrorInfo(object()->endUpdate()); }
    // Freezing belongs to a separate interface, so the object is first asked for IFreezable. Later
    // writes then fail with the FROZEN error, protected ones included.
    void freeze() const { checkErrorInfo(as<IFreezable>()->freeze()); }
};

template <>
struct InterfaceToSmartPtr<IPropertyObject>
{
    using SmartPtr = PropertyObjectPtr;
};

// Reports failure as an ErrCode for callers that work with the raw interface; the overloads below
// return a ready wrapper.
ErrCode createPropertyObject(IPropertyObject** obj);
PropertyObjectPtr PropertyObject();
PropertyObjectPtr PropertyObject(std::string_view className);

// A core-event hook's packed event ([id, name, parameters]) seen from one level up: the name
// of the object property it passed through goes in front of the "Path" parameter.
void prependCoreEventPath(const BaseObjectPtr& packed, const std::string& segment);

// Core event ids raised through the core-event hook.
enum CoreEventId : Int
{
    // The id travels as a plain Int at the front of the packed event, so changing a number here
    // changes what listeners have to compare against.
    CoreEventIdPropertyValueChanged = 0,
    CoreEventIdPropertyObjectUpdateEnd = 10,
    CoreEventIdPropertyAdded = 20,
    CoreEventIdPropertyRemoved = 30,
};

} // namespace daq
