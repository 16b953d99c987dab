/*
 * Declares the interfaces of a component tree and the smart pointers through which callers use
 * them. An interface method returns an error code and writes its result to an out parameter; the
 * matching pointer method calls it, passes the code to checkErrorInfo and adopts the returned
 * reference. Folders are components too, so ids, tags, statuses, attributes and properties work
 * the same way at each level of the tree. An interface, its pointer class and its
 * InterfaceToSmartPtr specialization belong together: adopt looks the pointer class up by
 * interface, so the specialization must precede the first use that instantiates it.
 */
#pragma once

#include <coretypes/function_ptr.h>
#include <coretypes/list_ptr.h>
#include <opendaq/context.h>

namespace daq {

struct IComponent;

// A component's tags; adding and removing raise TagsChanged {"Tags": list}.
struct ITags : IBaseObject
{
    DAQ_INTERFACE(ITags, IBaseObject)
    virtual ErrCode getList(IList** tags) = 0;
    virtual ErrCode contains(IString* name, Bool* value) = 0;
    virtual ErrCode add(IString* name) = 0;
    virtual ErrCode remove(IString* name) = 0;
};

// Named statuses whose values are enumerations, each with a message. Setting one raises
// StatusChanged {<status name>: value, "Message": message}.
struct IComponentStatusContainer : IBaseObject
{
    DAQ_INTERFACE(IComponentStatusContainer, IBaseObject)
    virtual ErrCode getStatus(IString* name, IEnumeration** value) = 0;
    virtual ErrCode getStatusMessage(IString* name, IString** message) = 0;
    virtual ErrCode getStatuses(IDict** statuses) = 0;
    virtual ErrCode addStatus(IString* name, IEnumeration* initialValue) = 0;
    virtual ErrCode setStatusWithMessage(IString* name, IEnumeration* value, IString* message) = 0;
};

// Decides which components a search returns and whether it descends below a component.
struct ISearchFilter : IBaseObject
{
    DAQ_INTERFACE(ISearchFilter, IBaseObject)
    virtual ErrCode acceptsComponent(IComponent* component, Bool* accepts) = 0;
    // Asked separately from acceptsComponent: a search may descend below a component it does not
    // return, so a filter can reject a folder and still find an item inside it.
    virtual ErrCode visitChildren(IComponent* component, Bool* visit) = 0;
};

// A node of the tree that is also a property object. Its local id is one segment of a path, so it
// must not be empty or contain "/".
struct IComponent : IPropertyObject
{
    DAQ_INTERFACE(IComponent, IPropertyObject)
    virtual ErrCode getLocalId(IString** localId) = 0;
    // "/" + the local ids from the root down ("/root/Dev/IO/AI/ch0").
    virtual ErrCode getGlobalId(IString** globalId) = 0;
    virtual ErrCode getActive(Bool* active) = 0;
    // Setting the value it already has, or setting it while "Active" is locked, returns
    // OPENDAQ_IGNORED and raises no event.
    virtual ErrCode setActive(Bool active) = 0;
    virtual ErrCode getContext(IContext** context) = 0;
    // Gives null for the root, and for a component that was itself taken out of its folder.
    virtual ErrCode getParent(IComponent** parent) = 0;
    virtual ErrCode getName(IString** name) = 0;
    // The name starts as the local id but is independent of it afterwards: renaming changes
    // neither the local nor the global id.
    virtual ErrCode setName(IString* name) = 0;
    virtual ErrCode getDescription(IString** description) = 0;
    virtual ErrCode setDescription(IString* description) = 0;
    virtual ErrCode getTags(ITags** tags) = 0;
    virtual ErrCode getVisible(Bool* visible) = 0;
    virtual ErrCode setVisible(Bool visible) = 0;
    // Attributes ("Name", "Description", "Active", "Visible") whose setters are ignored.
    virtual ErrCode getLockedAttributes(IList** attributes) = 0;
    // Locks are not counted: locking a name twice still takes one unlock to free it.
    virtual ErrCode lockAttributes(IList* attributes) = 0;
    virtual ErrCode unlockAttributes(IList* attributes) = 0;
    // Carries the events of this component alone; the same events also go to the core event of the
    // context, if there is one.
    virtual ErrCode getOnComponentCoreEvent(IEvent** event) = 0;
    virtual ErrCode getStatusContainer(IComponentStatusContainer** container) = 0;
    // A relative id ("IO/AI/ch0") below this component or a global one ("/root/IO/AI/ch0").
    // An id that names nothing (also "/") gives null, not an error.
    virtual ErrCode findComponent(IString* id, IComponent** component) = 0;
};

// How the tree manages its components; not for users of the tree.
struct IComponentPrivate : IBaseObject
{
    DAQ_INTERFACE(IComponentPrivate, IBaseObject)
    // Marks this component and everything below it removed: later calls fail with
    // OPENDAQ_ERR_COMPONENT_REMOVED.
    virtual ErrCode remove() = 0;
    virtual ErrCode isRemoved(Bool* removed) = 0;
    // Raises a core event from this component through its own and its context's event.
    virtual ErrCode triggerComponentCoreEvent(ICoreEventArgs* args) = 0;
};

struct IFolder : IComponent
{
    DAQ_INTERFACE(IFolder, IComponent)
    // Items the filter accepts; a null filter lists the visible direct items.
    virtual ErrCode getItems(IList** items, ISearchFilter* searchFilter) = 0;
    // Counts invisible items too, so a folder can be non-empty while getItems with a null filter
    // returns an empty list.
    virtual ErrCode isEmpty(Bool* empty) = 0;
    virtual ErrCode hasItem(IString* localId, Bool* value) = 0;
    // A missing id is an error here, unlike in findComponent; ask hasItem first when the item may
    // be absent.
    virtual ErrCode getItem(IString* localId, IComponent** item) = 0;
};

struct IFolderConfig : IFolder
{
    DAQ_INTERFACE(IFolderConfig, IFolder)
    // Raises ComponentAdded {"Component": item} from the folder.
    virtual ErrCode addItem(IComponent* item) = 0;
    // Raises ComponentRemoved {"Id": local id} from the folder and invalidates the item.
    virtual ErrCode removeItem(IComponent* item) = 0;
    virtual ErrCode removeItemWithLocalId(IString* localId) = 0;
    // Removes the items one by one, so listeners get a ComponentRemoved event for each.
    virtual ErrCode clear() = 0;
};

class TagsPtr : public ObjectPtr<ITags>
{
public:
    using ObjectPtr<ITags>::ObjectPtr;
    // Inherited constructors do not cover construction from the base type itself, which adopt
    // needs.
    TagsPtr(const ObjectPtr<ITags>& other) : ObjectPtr<ITags>(other) {}
    static TagsPtr adopt(ITags* obj) { return TagsPtr(ObjectPtr<ITags>::adopt(obj)); }
    ListPtr<IString> getList() const
    {
        IList* list = nullptr;
        checkErrorInfo(object()->getList(&list));
        // The callee hands over one reference in list. Adopting takes over exactly that one;
        // adding another here would keep the list alive forever.
        return ListPtr<IString>::adopt(list);
    }
    bool contains(const StringPtr& name) const
    {
        Bool value = False;
        checkErrorInfo(object()->contains(name, &value));
        // Any value other than False counts as true.
        return value != False;
    }
    void add(const StringPtr& name) const { checkErrorInfo(object()->add(name)); }
    void remove(const StringPtr& name) const { checkErrorInfo(object()->remove(name)); }
};

// Makes generic code that knows only ITags hand out TagsPtr, with its convenience methods, instead
// of a plain ObjectPtr.
template <>
struct InterfaceToSmartPtr<ITags>
{
    using SmartPtr = TagsPtr;
};

class ComponentStatusContainerPtr : public ObjectPtr<IComponentStatusContainer>
{
public:
    using ObjectPtr<IComponentStatusContainer>::ObjectPtr;
    ComponentStatusContainerPtr(const ObjectPtr<IComponentStatusContainer>& other)
        : ObjectPtr<IComponentStatusContainer>(other)
    {}
    static ComponentStatusContainerPtr adopt(IComponentStatusContainer* obj)
    {
        return ComponentStatusContainerPtr(ObjectPtr<IComponentStatusContainer>::adopt(obj));
    }
    EnumerationPtr getStatus(const StringPtr& name) const
    {
        IEnumeration* value = nullptr;
        checkErrorInfo(object()->getStatus(name, &value));
        return EnumerationPtr::adopt(value);
    }
    StringPtr getStatusMessage(const StringPtr& name) const
    {
        IString* message = nullptr;
        checkErrorInfo(object()->getStatusMessage(name, &message));
        return StringPtr::adopt(message);
    }
    DictPtr<IString, IEnumeration> getStatuses() const
    {
        IDict* statuses = nullptr;
        checkErrorInfo(object()->getStatuses(&statuses));
        return DictPtr<IString, IEnumeration>::adopt(statuses);
    }
    void addStatus(const StringPtr& name, const EnumerationPtr& initialValue) const
    {
        checkErrorInfo(object()->addStatus(name, initialValue));
    }
    void setStatus(const StringPtr& name, const EnumerationPtr& value,
                   const StringPtr& message = "") const
    {
        checkErrorInfo(object()->setStatusWithMessage(name, value, message));
    }
};

template <>
struct InterfaceToSmartPtr<IComponentStatusContainer>
{
    using SmartPtr = ComponentStatusContainerPtr;
};

using SearchFilterPtr = ObjectPtr<ISearchFilter>;

// The getters every component pointer shares.
template <class Intf>
class ComponentPtrBase : public PropertyObjectPtr
{
public:
    using InterfaceType = Intf;
    ComponentPtrBase() = default;
    // Gives nullptr an overload of its own, so "no component" can be returned or passed without a
    // cast.
    ComponentPtrBase(std::nullptr_t) {}
    // The base class stores the pointer as IPropertyObject. self() and the conversions cast it
    // back down to Intf without a check, so nothing but an Intf may ever be stored here.
    ComponentPtrBase(Intf* object) : PropertyObjectPtr(static_cast<IPropertyObject*>(object)) {}
    ComponentPtrBase(const ObjectPtr<Intf>& other) : ComponentPtrBase(other.getObject()) {}

    // Takes over a reference the caller already owns and returns the pointer class registered for
    // Intf, not this base class.
    static auto adopt(Intf* obj)
    {
        using Ptr = typename InterfaceToSmartPtr<Intf>::SmartPtr;
        Ptr ptr(obj);
        // Constructing ptr added a reference, so the caller's one is given back: a count of 1 goes
        // to 2 and returns to 1. A null object has no count to adjust.
        if (obj != nullptr)
            obj->releaseRef();
        return ptr;
    }
    // Goes through self(), so using an unassigned pointer throws instead of dereferencing null.
    Intf* operator->() const { return self(); }
    // Does not check for null: an unassigned pointer converts to a null argument, which is how "no
    // parent" or "no context" reaches an interface call.
    operator Intf*() const noexcept { return static_cast<Intf*>(getObject()); }
    // Leaves this pointer unassigned and passes its reference on; the receiver has to release it.
    Intf* detach() noexcept { return static_cast<Intf*>(PropertyObjectPtr::detach()); }
    // Adds a reference for the receiver while this pointer keeps its own, as an out parameter
    // needs.
    Intf* addRefAndReturn() const
    {
        return static_cast<Intf*>(PropertyObjectPtr::addRefAndReturn());
    }
    // For typed lists and events, which take the plain pointer of their item interface.
    operator ObjectPtr<IComponent>() const
    {
        // The stored type is the property interface, so the pointer first goes down to Intf and
        // from there up to IComponent.
        return ObjectPtr<IComponent>(static_cast<IComponent*>(static_cast<Intf*>(getObject())));
    }

    StringPtr getLocalId() const { return str(&IComponent::getLocalId); }
    StringPtr getGlobalId() const { return str(&IComponent::getGlobalId); }
    StringPtr getName() const { return str(&IComponent::getName); }
    StringPtr getDescription() const { return str(&IComponent::getDescription); }
    void setName(const StringPtr& name) const { checkErrorInfo(self()->setName(name)); }
    void setDescription(const StringPtr& text) const
    {
        checkErrorInfo(self()->setDescription(text));
    }
    bool getActive() const { return flag(&IComponent::getActive); }
    void setActive(bool active) const { checkErrorInfo(self()->setActive(active)); }
    bool getVisible() const { return flag(&IComponent::getVisible); }
    void setVisible(bool visible) const { checkErrorInfo(self()->setVisible(visible)); }
    ContextPtr getContext() const
    {
        IContext* context = nullptr;
        checkErrorInfo(self()->getContext(&context));
        return ContextPtr::adopt(context);
    }
    // The result is a ComponentPtr, which is not declared yet at this point. The body therefore
    // follows that class, and because the return type is deduced, it must be seen before the first
    // call.
    auto getParent() const;
    TagsPtr getTags() const
    {
        ITags* tags = nullptr;
        checkErrorInfo(self()->getTags(&tags));
        return TagsPtr::adopt(tags);
    }
    ListPtr<IString> getLockedAttributes() const
    {
        IList* list = nullptr;
        checkErrorInfo(self()->getLockedAttributes(&list));
        return ListPtr<IString>::adopt(list);
    }
    void lockAttributes(const ListPtr<IString>& names) const
    {
        checkErrorInfo(self()->lockAttributes(names));
    }
    void unlockAttributes(const ListPtr<IString>& names) const
    {
        checkErrorInfo(self()->unlockAttributes(names));
    }
    EventPtr getOnComponentCoreEvent() const
    {
        IEvent* event = nullptr;
        checkErrorInfo(self()->getOnComponentCoreEvent(&event));
        return EventPtr::adopt(event);
    }
    ComponentStatusContainerPtr getStatusContainer() const
    {
        IComponentStatusContainer* container = nullptr;
        checkErrorInfo(self()->getStatusContainer(&container));
        return ComponentStatusContainerPtr::adopt(container);
    }
    auto findComponent(const StringPtr& id) const;

protected:
    // The one null check behind the calls of this class and of the folder pointers; they should
    // reach the object through it rather than through getObject().
    Intf* self() const
    {
        if (getObject() == nullptr)
            throw InvalidParameterException("The object is not assigned.");
        return static_cast<Intf*>(getObject());
    }

private:
    // Shared by the string getters. Calling through a member pointer is still a virtual call, so
    // overrides in the implementing class are reached.
    StringPtr str(ErrCode (IComponent::*getter)(IString**)) const
    {
        IString* value = nullptr;
        checkErrorInfo((self()->*getter)(&value));
        return StringPtr::adopt(value);
    }
    // The Bool counterpart of str(); the value starts as False so that it is defined before the
    // call.
    bool flag(ErrCode (IComponent::*getter)(Bool*)) const
    {
        Bool value = False;
        checkErrorInfo((self()->*getter)(&value));
        return value != False;
    }
};

class ComponentPtr : public ComponentPtrBase<IComponent>
{
public:
    using ComponentPtrBase<IComponent>::ComponentPtrBase;
    // Lets a folder pointer, or one for another interface derived from IComponent, be passed where
    // a component is expected. The constraint keeps unrelated interfaces out of overload
    // resolution, and an unassigned pointer stays unassigned.
    template <class Other>
    requires(std::is_base_of_v<IComponent, Other>)
        ComponentPtr(const ComponentPtrBase<Other>& other)
        : ComponentPtrBase<IComponent>(static_cast<IComponent*>(static_cast<Other*>(other)))
    {}
};

// Has to stand before the two definitions below, whose call to ComponentPtr::adopt looks it up.
template <>
struct InterfaceToSmartPtr<IComponent>
{
    using SmartPtr = ComponentPtr;
};

template <class Intf>
auto ComponentPtrBase<Intf>::getParent() const
{
    IComponent* parent = nullptr;
    checkErrorInfo(self()->getParent(&parent));
    // At the root the interface writes null, and adopting null gives an unassigned pointer; loops
    // that climb the tree end on that.
    return ComponentPtr::adopt(parent);
}

// Test the result with assigned() before using it: when the id names nothing the pointer is
// unassigned, and a call on it throws in self().
template <class Intf>
auto ComponentPtrBase<Intf>::findComponent(const StringPtr& id) const
{
    IComponent* found = nullptr;
    checkErrorInfo(self()->findComponent(id, &found));
    return ComponentPtr::adopt(found);
}

// The base class depends on the template parameter, so its members have to be named through this->
// to be found.
template <class Intf>
class FolderPtrBase : public ComponentPtrBase<Intf>
{
public:
    using ComponentPtrBase<Intf>::ComponentPtrBase;
    // Without a filter the result is the visible direct items. Pass search::Any() to include
    // invisible ones, or wrap a filter in search::Recursive to reach deeper levels.
    ListPtr<IComponent> getItems(const SearchFilterPtr& filter = nullptr) const
    {
        IList* items = nullptr;
        checkErrorInfo(this->self()->getItems(&items, filter));
        return ListPtr<IComponent>::adopt(items);
    }
    bool isEmpty() const
    {
        Bool empty = False;
        checkErrorInfo(this->self()->isEmpty(&empty));
        return empty != False;
    }
    bool hasItem(const StringPtr& localId) const
    {
        Bool has = False;
        checkErrorInfo(this->self()->hasItem(localId, &has));
        return has != False;
    }
    // Throws for an unknown id, because the interface reports that as a failure rather than as
    // null.
    ComponentPtr getItem(const StringPtr& localId) const
    {
        IComponent* item = nullptr;
        checkErrorInfo(this->self()->getItem(localId, &item));
        return ComponentPtr::adopt(item);
    }
};

class FolderPtr : public FolderPtrBase<IFolder>
{
public:
    using FolderPtrBase<IFolder>::FolderPtrBase;
};

template <>
struct InterfaceToSmartPtr<IFolder>
{
    using SmartPtr = FolderPtr;
};

// Adds the calls that change the folder. It is not derived from FolderPtr, since the two have
// different base instantiations, but both convert to ComponentPtr.
class FolderConfigPtr : public FolderPtrBase<IFolderConfig>
{
public:
    using FolderPtrBase<IFolderConfig>::FolderPtrBase;
    void addItem(const ComponentPtr& item) const { checkErrorInfo(self()->addItem(item)); }
    // The caller's own pointer stays assigned afterwards, but the component behind it is marked
    // removed and its setters and property value calls fail.
    void removeItem(const ComponentPtr& item) const { checkErrorInfo(self()->removeItem(item)); }
    void removeItemWithLocalId(const StringPtr& id) const
    {
        checkErrorInfo(self()->removeItemWithLocalId(id));
    }
    void clear() const { checkErrorInfo(self()->clear()); }
};

template <>
struct InterfaceToSmartPtr<IFolderConfig>
{
    using SmartPtr = FolderConfigPtr;
};

ErrCode createComponent(IComponent** obj, IContext* context, IComponent* parent, IString* localId);
ComponentPtr Component(const ContextPtr& context, const ComponentPtr& parent,
                       const StringPtr& localId);
ErrCode createFolder(IFolderConfig** obj, IContext* context, IComponent* parent, IString* localId);
FolderConfigPtr Folder(const ContextPtr& context, const ComponentPtr& parent,
                       const StringPtr& localId);

namespace search {
// Visible components only (the default of getItems).
SearchFilterPtr Visible();
// Every component.
SearchFilterPtr Any();
// Components the function (IComponent → Bool) accepts.
SearchFilterPtr Custom(const FunctionPtr& acceptsFunction);
// The filter applied to every component below, not only the direct items.
SearchFilterPtr Recursive(const SearchFilterPtr& filter);
} // namespace search

} // namespace daq
