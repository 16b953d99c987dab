/*
 * Implements components and folders as templates over the interface they serve. A component passes
 * property calls to an inner property object; attribute, tag, status and property events all take
 * one path, raise and then trigger, to its own event and to that of the context. Folders override
 * children(), which the base class uses to walk the subtree on removal and disposal. One
 * non-recursive mutex per component guards the parent link, texts, locks and folder items, and
 * this code releases it before raising an event, so that handlers can call back into the
 * component.
 */
#pragma once

#include <algorithm>
#include <coretypes/implementation.h>
#include <memory>
#include <mutex>
#include <opendaq/component.h>
#include <vector>

namespace daq {

// A smart pointer of the given kind that does not take a reference.
template <class Ptr, class Intf>
Ptr borrowAs(Intf* object)
{
    // Meant for arguments that the caller keeps alive during the call. Whatever has to last longer
    // must be copied, as setText does with its string.
    return Ptr(ObjectPtr<Intf>::borrow(object));
}

DictPtr<IString, IBaseObject>
coreEventParams(std::initializer_list<std::pair<std::string, BaseObjectPtr>> entries);
TagsPtr createTagsFor(std::function<void(const ListPtr<IString>&)> onChanged);
ComponentStatusContainerPtr createStatusContainerFor(
    std::function<void(const StringPtr&, const EnumerationPtr&, const StringPtr&)> onChanged);

// Returns from the function it stands in, so it fits only where an ErrCode is returned. Inside a
// lambda given to daqTry it would leave just the lambda.
#define DAQ_COMPONENT_ALIVE_IN(component)                                                          \
    if ((component)->removed())                                                                    \
        return makeErrorInfo(OPENDAQ_ERR_COMPONENT_REMOVED, "The component has been removed.");
#define DAQ_COMPONENT_ALIVE() DAQ_COMPONENT_ALIVE_IN(this)

/*
 * A component over its own property object, to which the IPropertyObject calls go. Property
 * core events are forwarded through the context with the component as sender. Children are
 * kept by folders (FolderImpl); the parent is held weakly (a raw pointer the parent clears when
 * it removes or disposes the child).
 */
template <class Intf, class... Extra>
class ComponentImpl
    : public ImplementationOf<Intf, IComponentPrivate, IPropertyObjectInternal, Extra...>
{
public:
    // The parent is remembered without a reference, and the component is not added to it here;
    // that is a separate step of the folder. The name starts out equal to the local id.
    ComponentImpl(const ContextPtr& context, IComponent* parent, const StringPtr& localId)
        : m_context(context), m_parent(parent), m_localId(localId), m_name(localId),
          m_properties(PropertyObject()), m_onCoreEvent(Event())
    {
        if (!localId.assigned() || localId.getLength() == 0)
            throw InvalidParameterException("A component needs a local id.");
        // Ids are joined and split at "/": an item called "a/b" would be looked up as "b" inside
        // "a" and never be found.
        if (localId.toStdString().find('/') != std::string::npos)
            throw InvalidParameterException("A local id must not contain \"/\".");
        // The callbacks hold a weak copy of the token. Owning the component instead would form a
        // cycle, since the component owns the tags and the tags own the callback.
        std::weak_ptr<int> alive = m_alive;
        m_tags = createTagsFor([this, alive](const ListPtr<IString>& list) {
            if (alive.expired())
                return;
            raise(CoreEventIdTagsChanged, coreEventParams({{"Tags", list}}));
        });
        m_statuses = createStatusContainerFor([this, alive](const StringPtr& name,
                                                            const EnumerationPtr& value,
                                                            const StringPtr& message) {
            // True once internalDispose has reset the token; a status container that someone still
            // holds then changes without an event.
            if (alive.expired())
                return;
            raise(CoreEventIdStatusChanged,
                  coreEventParams({{name.toStdString(), value}, {"Message", message}}));
        });
        // The trigger must not own the component: it lives in the component's own object.
        m_properties.template as<IPropertyObjectInternal>()->setCoreEventTrigger(
            Procedure([this](const BaseObjectPtr& packed) { forwardPropertyEvent(packed); }));
    }

    // IComponent
    ErrCode getLocalId(IString** localId) override
    {
        // Needs no lock, because the local id is not changed after construction.
        return writeOut(localId, m_localId.addRefAndReturn());
    }
    ErrCode getGlobalId(IString** globalId) override
    {
        // Building the text may throw, and daqTry turns that into an error code, since exceptions
        // must not cross the interface.
        return daqTry([&] { *globalId = String(globalIdText()).detach(); });
    }
    ErrCode getActive(Bool* active) override { return writeOut(active, m_active.load()); }
    ErrCode setActive(Bool active) override { return setFlag("Active", m_active, active != False); }
    ErrCode getVisible(Bool* visible) override { return writeOut(visible, m_visible.load()); }
    ErrCode setVisible(Bool visible) override
    {
        return setFlag("Visible", m_visible, visible != False);
    }
    ErrCode getContext(IContext** context) override
    {
        return writeOut(context, m_context.addRefAndReturn());
    }
    ErrCode getParent(IComponent** parent) override
    {
        std::lock_guard lock(m_mutex);
        // The reference is taken under the lock that also guards clearing the link, so the pointer
        // cannot be reset between the test and the addRef.
        if (m_parent != nullptr)
            m_parent->addRef();
        return writeOut(parent, m_parent);
    }
    ErrCode getName(IString** name) override
    {
        std::lock_guard lock(m_mutex);
        // setText may replace the string at the same time; adding the reference under the lock
        // keeps the returned one alive.
        return writeOut(name, m_name.addRefAndReturn());
    }
    ErrCode setName(IString* name) override { return setText("Name", m_name, name); }
    ErrCode getDescription(IString** description) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(description, m_description.addRefAndReturn());
    }
    ErrCode setDescription(IString* description) override
    {
        return setText("Description", m_description, description);
    }
    ErrCode getTags(ITags** tags) override { return writeOut(tags, m_tags.addRefAndReturn()); }
    ErrCode getLockedAttributes(IList** attributes) override
    {
        return daqTry([&] {
            auto list = List<IString>();
            // The caller gets a copy of the names in the order they were locked; later changes to
            // the locks do not show in it.
            std::lock_guard lock(m_mutex);
            for (const auto& name : m_locked)
                list.pushBack(String(name));
            *attributes = list.detach();
        });
    }
    ErrCode lockAttributes(IList* attributes) override { return changeLocks(attributes, true); }
    ErrCode unlockAttributes(IList* attributes) override { return changeLocks(attributes, false); }
    ErrCode getOnComponentCoreEvent(IEvent** event) override
    {
        return writeOut(event, m_onCoreEvent.addRefAndReturn());
    }
    ErrCode getStatusContainer(IComponentStatusContainer** container) override
    {
        return writeOut(container, m_statuses.addRefAndReturn());
    }
    ErrCode findComponent(IString* id, IComponent** component) override
    {
        OPENDAQ_PARAM_NOT_NULL(id);
        OPENDAQ_PARAM_NOT_NULL(component);
        DAQ_COMPONENT_ALIVE();
        // Finding nothing is no failure: the cell stays null and the code says so.
        return daqTry([&]() -> ErrCode {
            *component = find(borrowAs<StringPtr>(id).toStdString()).detach();
            return *component != nullptr ? OPENDAQ_SUCCESS : OPENDAQ_NOTFOUND;
        });
    }

    // IComponentPrivate
    ErrCode remove() override
    {
        // The exchange lets exactly one caller do the work, even with concurrent calls; the others
        // get OPENDAQ_IGNORED. The flag is set before the children are visited because each child
        // asks its parent for it below.
        if (m_removed.exchange(true))
            return OPENDAQ_IGNORED;
        return daqTry([&] {
            // The subtree goes from the bottom up: the children have run their onRemoved before
            // this component runs its own.
            for (const auto& child : children())
                child.template as<IComponentPrivate>()->remove();
            onRemoved();
            // Only the top of the removed subtree leaves its parent; below it the links stay.
            std::lock_guard lock(m_mutex);
            // Removing Dev from root marks Dev first. IO below it then finds its parent removed
            // and keeps its link, while Dev finds root still in place and drops its own. The
            // global id of IO changes from "/root/Dev/IO" to "/Dev/IO".
            Bool parentRemoved = False;
            if (m_parent != nullptr) {
                void* intf = nullptr;
                // The borrowed interface carries no reference to release. Asking the parent while
                // holding the own mutex cannot deadlock with a ComponentImpl parent, whose
                // isRemoved reads an atomic and takes no lock.
                if (OPENDAQ_SUCCEEDED(m_parent->borrowInterface(IComponentPrivate::Id, &intf)))
                    static_cast<IComponentPrivate*>(intf)->isRemoved(&parentRemoved);
                else
                    clearErrorInfo();
            }
            // A parent without IComponentPrivate counts as not removed, so the link is cleared in
            // that case too.
            if (!parentRemoved)
                m_parent = nullptr;
        });
    }
    ErrCode isRemoved(Bool* removed) override { return writeOut(removed, m_removed.load()); }
    ErrCode triggerComponentCoreEvent(ICoreEventArgs* args) override
    {
        OPENDAQ_PARAM_NOT_NULL(args);
        // There is no check for removal here, so an event can also be sent from a component that
        // is already removed.
        return daqTry([&] { trigger(borrowAs<CoreEventArgsPtr>(args)); });
    }

    // IPropertyObjectInternal: the component owns the hook of its property object.
    ErrCode setCoreEventTrigger(IProcedure*) override
    {
        // Accepting another trigger would replace the one set in the constructor, and property
        // events would no longer reach the component's listeners or the context.
        return makeErrorInfo(OPENDAQ_ERR_INVALID_OPERATION,
                             "A component forwards its core events itself.");
    }

    // IPropertyObject, forwarded.
    ErrCode getClassName(IString** className) override
    {
        return m_properties->getClassName(className);
    }
    ErrCode addProperty(IProperty* property) override
    {
        // Adding or removing properties and reading, writing or clearing values fail after
        // removal.
        DAQ_COMPONENT_ALIVE();
        return m_properties->addProperty(property);
    }
    ErrCode removeProperty(IString* name) override
    {
        DAQ_COMPONENT_ALIVE();
        return m_properties->removeProperty(name);
    }
    ErrCode hasProperty(IString* name, Bool* has) override
    {
        // Queries that only describe the properties, here and below, keep working after removal.
        return m_properties->hasProperty(name, has);
    }
    ErrCode getProperty(IString* name, IProperty** property) override
    {
        return m_properties->getProperty(name, property);
    }
    ErrCode getPropertyValue(IString* name, IBaseObject** value) override
    {
        DAQ_COMPONENT_ALIVE();
        return m_properties->getPropertyValue(name, value);
    }
    ErrCode setPropertyValue(IString* name, IBaseObject* value) override
    {
        DAQ_COMPONENT_ALIVE();
        return m_properties->setPropertyValue(name, value);
    }
    ErrCode setProtectedPropertyValue(IString* name, IBaseObject* value) override
    {
        DAQ_COMPONENT_ALIVE();
        return m_properties->setProtectedPropertyValue(name, value);
    }
    ErrCode clearPropertyValue(IString* name) override
    {
        DAQ_COMPONENT_ALIVE();
        return m_properties->clearPropertyValue(name);
    }
    ErrCode getPropertySelectionValue(IString* name, IBaseObject** value) override
    {
        DAQ_COMPONENT_ALIVE();
        return m_properties->getPropertySelectionValue(name, value);
    }
    ErrCode getVisibleProperties(IList** properties) override
    {
        return m_properties->getVisibleProperties(properties);
    }
    ErrCode getAllProperties(IList** properties) override
    {
        return m_properties->getAllProperties(properties);
    }
    ErrCode getOnPropertyValueWrite(IString* name, IEvent** event) override
    {
        return m_properties->getOnPropertyValueWrite(name, event);
    }
    ErrCode getOnPropertyValueRead(IString* name, IEvent** event) override
    {
        return m_properties->getOnPropertyValueRead(name, event);
    }
    ErrCode beginUpdate() override { return m_properties->beginUpdate(); }
    ErrCode endUpdate() override { return m_properties->endUpdate(); }
    ErrCode getOnEndUpdate(IEvent** event) override { return m_properties->getOnEndUpdate(event); }

    // The component's direct children (its folder items); none for a plain component.
    virtual std::vector<ComponentPtr> children() { return {}; }
    // The class has several interface bases, so the cast goes through Intf to pick the component
    // interface. The result holds a reference while it exists.
    ComponentPtr self() { return ComponentPtr(static_cast<IComponent*>(static_cast<Intf*>(this))); }
    // Raises a core event from this component.
    void raise(Int id, const DictPtr<IString, IBaseObject>& params)
    {
        trigger(CoreEventArgs(id, params));
    }
    // Reads an atomic, so it may be called with or without the mutex held.
    bool removed() const { return m_removed.load(); }
    // Clears the raw link without touching a reference count, as none was taken. The caller must
    // not hold this component's mutex.
    void detachFromParent()
    {
        std::lock_guard lock(m_mutex);
        m_parent = nullptr;
    }

protected:
    // Called once when the component is removed from the tree.
    virtual void onRemoved() {}

    // Breaks the links between the objects so that references going round in a circle cannot keep
    // them alive. The token goes first, so that nothing done later raises a tag or status event
    // from a half-disposed component.
    void internalDispose() override
    {
        m_alive.reset();
        // Runs before the mutex is taken, because children() of a folder locks the same
        // non-recursive mutex.
        for (const auto& child : children())
            child.dispose();
        m_properties.dispose();
        // Handlers may hold references back to this component; dropping them releases those.
        m_onCoreEvent.as<IEvent>()->clear();
        std::lock_guard lock(m_mutex);
        m_parent = nullptr;
    }

    // Must be called without m_mutex held: a handler that reads the name or the parent would
    // otherwise block on it forever.
    void trigger(const CoreEventArgsPtr& args)
    {
        // The event keeps sender and arguments referenced while its handlers run.
        const ComponentPtr sender = self();
        m_onCoreEvent.trigger(sender, args);
        // Listeners on the component itself hear an event before those on the context. A component
        // without a context has only the former.
        if (m_context.assigned())
            m_context.getOnCoreEvent().trigger(sender, args);
    }

    ComponentPtr root()
    {
        ComponentPtr current = self();
        // Each step holds a reference to the component it stands on, so the climb does not depend
        // on the raw parent links staying put. A component without a parent is its own root.
        for (auto parent = current.getParent(); parent.assigned(); parent = parent.getParent())
            current = parent;
        return current;
    }

    // Walks down one segment at a time. From "/root/IO/AI/ch0" the root check consumes "root",
    // then the loop looks up "IO", "AI" and "ch0", each in the folder found before. The views
    // point into id, which has to outlive the walk.
    ComponentPtr find(const std::string& id)
    {
        std::string_view rest = id;
        if (rest.empty())
            return nullptr;
        ComponentPtr current = self();
        if (rest.starts_with('/')) {
            current = root();
            rest.remove_prefix(1);
            const auto slash = rest.find('/');
            const auto first = rest.substr(0, slash);
            // A global id must start with the root's own local id. "/" leaves an empty first
            // segment and gives null, whereas "/root" passes and returns the root itself.
            if (first.empty() || first != current.getLocalId().toStdString())
                return nullptr;
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        while (!rest.empty() && current.assigned()) {
            const auto slash = rest.find('/');
            const auto part = rest.substr(0, slash);
            // One trailing slash does no harm: "IO/" leaves nothing after "IO", and the loop ends
            // there.
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            const auto folder = current.template asPtrOrNull<IFolder>();
            // A segment is left but there is no folder to look in, or the segment is empty as in
            // "IO//AI".
            if (!folder.assigned() || part.empty())
                return nullptr;
            // getItem reports a missing item as an error, so presence is asked first to turn a
            // miss into null.
            Bool has = False;
            checkErrorInfo(folder->hasItem(String(part), &has));
            current = has ? folder.getItem(String(part)) : nullptr;
        }
        return current;
    }

    // Built anew on each call by asking the parent for its global id, which asks its own parent in
    // turn: "/root/Dev" plus "/" plus "IO". Nothing is cached that a removal higher up could make
    // stale.
    std::string globalIdText()
    {
        // The raw pointer comes with a reference that adopt takes over; the parent therefore stays
        // alive while its id is read.
        const auto parent = ComponentPtr::adopt([this] {
            IComponent* p = nullptr;
            getParent(&p);
            return p;
        }());
        const std::string prefix = parent.assigned() ? parent.getGlobalId().toStdString() : "";
        return prefix + "/" + m_localId.toStdString();
    }

    // Takes the mutex itself, so callers have to ask before they lock it.
    bool isAttributeLocked(const std::string& attribute)
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_locked.begin(), m_locked.end(), attribute) != m_locked.end();
    }

    // Whatever calls back into the component from objects that may outlive it (tags, status
    // containers) checks this first.
    std::weak_ptr<int> aliveToken() const { return m_alive; }

    // A property event of the component's own object or of an object below it, raised from the
    // component. The component stands for its own object as the owner.
    void forwardPropertyEvent(const BaseObjectPtr& packed)
    {
        // The packed list holds the event id at index 0 and the parameters at index 2; the entry
        // between them is not used here.
        const auto list = ListPtr<IBaseObject>(packed.asPtr<IList>());
        const auto params = DictPtr<IString, IBaseObject>(list.getItemAt(2).asPtr<IDict>());
        // The owner is compared by identity. An object nested in a property is a different object
        // and stays the owner of its events.
        if (params.hasKey("Owner") &&
            params.get("Owner").getObject() == static_cast<IBaseObject*>(m_properties.getObject()))
            params.set("Owner", BaseObjectPtr(self()));
        raise(static_cast<Int>(list.getItemAt(0)), params);
    }

    ContextPtr m_context;
    // Not recursive: code holding it must not call a method of the same component that locks it
    // again, such as children(), getParent() or isAttributeLocked().
    std::mutex m_mutex;
    std::atomic<bool> m_removed{false};

private:
    ErrCode setFlag(const char* attribute, std::atomic<bool>& flag, bool value)
    {
        DAQ_COMPONENT_ALIVE();
        // The lock is tested first, so a locked flag is not written at all. The exchange returns
        // the old value: setting true over true is ignored, setting false over true goes on to
        // raise the event.
        if (isAttributeLocked(attribute) || flag.exchange(value) == value)
            return OPENDAQ_IGNORED;
        return daqTry([&] {
            raise(CoreEventIdAttributeChanged,
                  coreEventParams(
                      {{"AttributeName", String(attribute)}, {attribute, Boolean(value)}}));
        });
    }

    ErrCode setText(const char* attribute, StringPtr& field, IString* value)
    {
        // Null is refused, so the name and the description always remain assigned.
        OPENDAQ_PARAM_NOT_NULL(value);
        DAQ_COMPONENT_ALIVE();
        if (isAttributeLocked(attribute))
            return OPENDAQ_IGNORED;
        const auto text = borrowAs<StringPtr>(value);
        {
            // Comparison and replacement share one lock, so two threads setting the same text
            // cannot both see a change. The block ends before the event is raised.
            std::lock_guard lock(m_mutex);
            if (field.assigned() && field.toStdString() == text.toStdString())
                return OPENDAQ_IGNORED;
            // Stores a string of its own, because text only borrows the caller's object.
            field = String(text.toStdString());
        }
        return daqTry([&] {
            raise(CoreEventIdAttributeChanged,
                  coreEventParams({{"AttributeName", String(attribute)}, {attribute, text}}));
        });
    }

    // Names are not compared with the known attributes. Locking one already locked, or unlocking
    // one that is not, is skipped without an error.
    ErrCode changeLocks(IList* attributes, bool lockThem)
    {
        OPENDAQ_PARAM_NOT_NULL(attributes);
        return daqTry([&] {
            const auto list = borrowAs<ListPtr<IBaseObject>>(attributes);
            std::lock_guard lock(m_mutex);
            for (SizeT i = 0; i < list.getCount(); ++i) {
                const auto name = list.getItemAt(i).toString();
                // Searching before adding keeps m_locked free of duplicates, so erasing one entry
                // is enough to unlock.
                const auto it = std::find(m_locked.begin(), m_locked.end(), name);
                if (lockThem && it == m_locked.end())
                    m_locked.push_back(name);
                else if (!lockThem && it != m_locked.end())
                    m_locked.erase(it);
            }
        });
    }

    // Tags and statuses may outlive the component; their callbacks check this first.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Not referenced, as the parent's item list owns this component and a counted link back would
    // form a cycle.
    IComponent* m_parent;
    StringPtr m_localId;
    StringPtr m_name;
    StringPtr m_description{String("")};
    std::atomic<bool> m_active{true};
    std::atomic<bool> m_visible{true};
    // Guarded by m_mutex; names in locking order, each at most once.
    std::vector<std::string> m_locked;
    PropertyObjectPtr m_properties;
    EventPtr m_onCoreEvent;
    TagsPtr m_tags;
    ComponentStatusContainerPtr m_statuses;
};

/*
 * A component that holds child components by local id, in insertion order.
 */
template <class Intf, class... Extra>
class FolderImpl : public ComponentImpl<Intf, Extra...>
{
    using Base = ComponentImpl<Intf, Extra...>;

public:
    using Base::Base;

    // Works on the copy that children() returns, so the filter runs without the folder's lock and
    // may itself query the folder.
    ErrCode getItems(IList** items, ISearchFilter* searchFilter) override
    {
        OPENDAQ_PARAM_NOT_NULL(items);
        if (this->removed())
            return makeErrorInfo(OPENDAQ_ERR_COMPONENT_REMOVED, "The component has been removed.");
        return daqTry([&] {
            auto list = List<IComponent>();
            if (searchFilter == nullptr) {
                for (const auto& item : children())
                    if (item.getVisible())
                        list.pushBack(item);
            } else {
                collect(children(), SearchFilterPtr::borrow(searchFilter), list);
            }
            *items = list.detach();
        });
    }
    ErrCode isEmpty(Bool* empty) override
    {
        std::lock_guard lock(this->m_mutex);
        // Looks at the stored items whatever their visibility, and still answers after removal.
        return writeOut(empty, m_items.empty());
    }
    ErrCode hasItem(IString* localId, Bool* value) override
    {
        OPENDAQ_PARAM_NOT_NULL(localId);
        std::lock_guard lock(this->m_mutex);
        // Comparing ids under the lock is possible because a ComponentImpl item's getLocalId takes
        // no lock of its own.
        return writeOut(value, indexOf(borrowAs<StringPtr>(localId).toStdString()) >= 0);
    }
    ErrCode getItem(IString* localId, IComponent** item) override
    {
        OPENDAQ_PARAM_NOT_NULL(localId);
        OPENDAQ_PARAM_NOT_NULL(item);
        const auto id = borrowAs<StringPtr>(localId).toStdString();
        std::lock_guard lock(this->m_mutex);
        const auto index = indexOf(id);
        // Names the id in the error, and leaves the caller's out parameter untouched.
        if (index < 0)
            return makeErrorInfo(OPENDAQ_ERR_NOTFOUND, "No item \"" + id + "\" in the folder.");
        *item = m_items[static_cast<size_t>(index)].addRefAndReturn();
        return OPENDAQ_SUCCESS;
    }

    // Returns a copy, so callers can iterate while items are added or removed; the pointers in it
    // keep the items alive meanwhile.
    std::vector<ComponentPtr> children() override
    {
        std::lock_guard lock(this->m_mutex);
        return m_items;
    }

protected:
    // Keeps local ids unique within the folder, which the lookups rely on. It does not set the
    // item's parent: the item keeps the one it was constructed with, and its global id follows
    // that.
    ErrCode addItemChecked(IComponent* item)
    {
        OPENDAQ_PARAM_NOT_NULL(item);
        if (this->removed())
            return makeErrorInfo(OPENDAQ_ERR_COMPONENT_REMOVED, "The component has been removed.");
        return daqTry([&] {
            const auto component = ComponentPtr(item);
            const auto id = component.getLocalId().toStdString();
            {
                std::lock_guard lock(this->m_mutex);
                // Test and insertion happen under the same lock; otherwise two threads could both
                // add an item with this id.
                if (indexOf(id) >= 0)
                    throw DuplicateItemException("The folder already holds \"" + id + "\".");
                m_items.push_back(component);
            }
            this->raise(CoreEventIdComponentAdded, coreEventParams({{"Component", component}}));
        });
    }
    // Adds an item the component itself creates (its default folders); raises nothing.
    void addDefaultItem(const ComponentPtr& item)
    {
        std::lock_guard lock(this->m_mutex);
        m_items.push_back(item);
    }

    // Takes the item off the list, removes it and then announces it. A failure at any step is
    // thrown, and no event is raised for it.
    void takeOut(const std::string& id)
    {
        if (this->removed())
            throw ComponentRemovedException("The component has been removed.");
        ComponentPtr item;
        std::ptrdiff_t index = -1;
        {
            std::lock_guard lock(this->m_mutex);
            index = indexOf(id);
            if (index < 0)
                throw NotFoundException("No item \"" + id + "\" in the folder.");
            // Keeps a reference of its own, because erasing the entry may drop the last other one
            // before remove() is called.
            item = m_items[static_cast<size_t>(index)];
            m_items.erase(m_items.begin() + index);
        }
        // Called with the lock released, since removal runs the item's own code, which may ask
        // this folder for its items.
        const ErrCode removed = item.template as<IComponentPrivate>()->remove();
        if (OPENDAQ_FAILED(removed)) {
            // An item that refuses to go stays where it was.
            std::lock_guard lock(this->m_mutex);
            // The list may have shrunk while it was unlocked. With an old index of 3 and two items
            // left, the item goes in at 2, the end, instead of past it.
            const auto at = std::min<std::ptrdiff_t>(index, std::ssize(m_items));
            m_items.insert(m_items.begin() + at, item);
        }
        checkErrorInfo(removed);
        // Sends only the id, as the component is no longer usable by the time listeners hear of
        // it.
        this->raise(CoreEventIdComponentRemoved, coreEventParams({{"Id", String(id)}}));
    }

    void internalDispose() override
    {
        // The base class comes first because it reaches the items through children(); clearing
        // them before that would leave them undisposed.
        Base::internalDispose();
        std::lock_guard lock(this->m_mutex);
        m_items.clear();
    }

private:
    // Lists a parent before what lies below it. With a filter that accepts only "ch0" but visits
    // everything, "AI" is not listed, its items are still searched, and the result is "ch0".
    static void collect(const std::vector<ComponentPtr>& items, const SearchFilterPtr& filter,
                        ListPtr<IComponent>& out)
    {
        for (const auto& item : items) {
            Bool accepts = False;
            Bool visit = False;
            checkErrorInfo(filter->acceptsComponent(item, &accepts));
            if (accepts)
                out.pushBack(item);
            checkErrorInfo(filter->visitChildren(item, &visit));
            if (!visit)
                continue;
            if (const auto folder = item.asPtrOrNull<IFolder>(); folder.assigned()) {
                std::vector<ComponentPtr> below;
                // Any() rather than a null filter, which would hide invisible items from the
                // caller's filter. The recursion does the descending, so this call has to give
                // just one level.
                for (const auto& child : folder.getItems(search::Any()))
                    below.push_back(child);
                collect(below, filter, out);
            }
        }
    }

    // The caller must hold m_mutex. The result is signed so that -1 can mean "not found", and it
    // has to be tested before it is used as an index.
    std::ptrdiff_t indexOf(const std::string& id) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].getLocalId().toStdString() == id)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

    // Owns the children. Guarded by m_mutex, and kept in the order of adding.
    std::vector<ComponentPtr> m_items;
};

// A folder whose items its owner adds and removes.
class FolderConfigImpl final : public FolderImpl<IFolderConfig>
{
public:
    using FolderImpl<IFolderConfig>::FolderImpl;

    ErrCode addItem(IComponent* item) override { return addItemChecked(item); }
    ErrCode removeItem(IComponent* item) override
    {
        OPENDAQ_PARAM_NOT_NULL(item);
        // Both ways of removing come down to the local id, which addItemChecked keeps unique in
        // the folder.
        return daqTry([&] { takeOut(ComponentPtr(item).getLocalId().toStdString()); });
    }
    ErrCode removeItemWithLocalId(IString* localId) override
    {
        OPENDAQ_PARAM_NOT_NULL(localId);
        return daqTry([&] { takeOut(borrowAs<StringPtr>(localId).toStdString()); });
    }
    ErrCode clear() override
    {
        return daqTry([&] {
            // Iterates over a copy, since takeOut erases from the list. The first item that cannot
            // be removed ends the loop, and the items after it stay in the folder.
            for (const auto& item : children())
                takeOut(item.getLocalId().toStdString());
        });
    }
};

} // namespace daq
