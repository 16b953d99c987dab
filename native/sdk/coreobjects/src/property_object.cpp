/*
 * Implements an object that holds named properties, each with a default and an optional written
 * value, and reports reads, writes and structural changes through events. A write runs through a
 * fixed chain: path and reference resolution, access checks, conversion, coercion, selection
 * check, clamping, validation, storing, notification. Dotted paths are handed one segment at a
 * time to nested objects, which apply their own locks and rules. Core events travel the other way:
 * an object with a hook hands relays to the property objects it holds, and each relay prefixes a
 * path segment before calling the next hook. Shared state sits behind one non-recursive mutex,
 * which is released before handlers, coercers, validators, flag expressions or hooks run, because
 * these may call back into the object.
 */
#include <coreobjects/property_object_ptr.h>
#include <mutex>
#include <tsl/ordered_map.h>
#include <vector>

namespace daq {

namespace {

// Arguments handed to read and write handlers. The object is mutable on purpose: a handler
// replaces the value through setValue, and the code that raised the event asks for getValue
// afterwards to learn what the handlers left behind. The old value and the event type stay as
// constructed.
class PropertyValueEventArgsImpl final : public ImplementationOf<IPropertyValueEventArgs>
{
public:
    PropertyValueEventArgsImpl(PropertyPtr property, BaseObjectPtr value, BaseObjectPtr oldValue,
                               PropertyEventType type, bool isUpdating)
        : m_property(std::move(property)), m_value(std::move(value)),
          m_oldValue(std::move(oldValue)), m_type(type), m_isUpdating(isUpdating)
    {}

    ErrCode getEventId(Int* id) override { return writeOut(id, 0); }
    ErrCode getEventName(IString** name) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        return daqTry([&] { *name = String("PropertyValueEvent").detach(); });
    }
    ErrCode getProperty(IProperty** property) override
    {
        return writeOut(property, m_property.addRefAndReturn());
    }
    ErrCode getValue(IBaseObject** value) override
    {
        return writeOut(value, m_value.addRefAndReturn());
    }
    ErrCode setValue(IBaseObject* value) override
    {
        m_value = value;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getOldValue(IBaseObject** value) override
    {
        return writeOut(value, m_oldValue.addRefAndReturn());
    }
    ErrCode getPropertyEventType(PropertyEventType* type) override
    {
        return writeOut(type, m_type);
    }
    ErrCode getIsUpdating(Bool* isUpdating) override
    {
        return writeOut(isUpdating, m_isUpdating ? True : False);
    }

    const BaseObjectPtr& value() const { return m_value; }

private:
    PropertyPtr m_property;
    BaseObjectPtr m_value;
    BaseObjectPtr m_oldValue;
    PropertyEventType m_type;
    bool m_isUpdating;
};

// State kept for one property. Copies of an entry are taken under the lock and used after it is
// released; since the members are smart pointers, a copy keeps the property, value and events
// alive even if the entry is erased meanwhile.
struct PropertyEntry
{
    PropertyPtr property;
    BaseObjectPtr value; // unassigned: the default holds
    EventPtr onWrite;
    EventPtr onRead;
};

// Turns a refusal into an exception, which daqTry at the interface boundary turns back into an
// error code. Being noreturn, it may end a function that has a return value, as in convertScalar.
// Throwing while a lock_guard is in scope also releases the mutex.
[[noreturn]] void refuse(ErrCode code, const std::string& message)
{
    throwExceptionFromErrorCode(code, message);
}

bool isScalar(CoreType type)
{
    return type == ctBool || type == ctInt || type == ctFloat;
}

// Every item of a collection must have the declared core type (undefined and object: any).
void checkItems(const ListPtr<IBaseObject>& items, CoreType expected, const std::string& name,
                const char* what)
{
    // An undeclared or object item type cannot be matched against one core type, so such
    // collections pass unchecked.
    if (expected == ctUndefined || expected == ctObject)
        return;
    for (const auto& item : items)
        if (item.assigned() && item.getCoreType() != expected)
            refuse(OPENDAQ_ERR_INVALIDTYPE, "An " + std::string(what) + " written to \"" + name +
                                                "\" is not of type " + coreTypeToString(expected) +
                                                ".");
}

// Converts between core types for a Bool, Int or Float target, for instance an Int written to a
// Float property. A value that already has the target type is returned as the same object.
BaseObjectPtr convertScalar(const BaseObjectPtr& value, CoreType target, const std::string& name)
{
    const CoreType source = value.getCoreType();
    if (source == target)
        return value;
    if (!value.supportsInterface<IConvertible>())
        refuse(OPENDAQ_ERR_CONVERSIONFAILED,
               "The value cannot be converted to the type of \"" + name + "\".");
    try {
        switch (target) {
        case ctBool:
            return Boolean(value.toBool());
        case ctInt:
            return Integer(static_cast<Int>(value));
        // Stands for ctFloat: the caller comes here only when isScalar(target) holds, and the
        // other two scalar types are handled above. A type added to isScalar would need its own
        // case.
        default:
            return Floating(static_cast<Float>(value));
        }
    } catch (const DaqException&) {
        refuse(OPENDAQ_ERR_CONVERSIONFAILED,
               "The value cannot be converted to the type of \"" + name + "\".");
    }
}

// The value as the property's type, or the reason it is refused.
BaseObjectPtr convertToPropertyType(const PropertyPtr& property, const BaseObjectPtr& value)
{
    const std::string name = property.getName().toStdString();
    const CoreType target = property.getValueType();
    if (isScalar(target))
        return convertScalar(value, target, name);
    const CoreType source = value.getCoreType();
    // Conversions that change the core type must come before the general mismatch check further
    // down, which would refuse them. A number or Bool becomes its text, and the integer 3 becomes
    // the ratio 3/1.
    if (target == ctString && isScalar(source))
        return String(value.toString());
    if (target == ctRatio && source == ctInt)
        return Ratio(static_cast<Int>(value), 1);
    if (target == ctEnumeration && source == ctString) {
        // The enumeration type is known only through the property's default value. Without an
        // enumeration as default, the string falls through to the mismatch check and is refused
        // with CONVERSIONFAILED.
        const auto current = property.getDefaultValue().asPtrOrNull<IEnumeration>();
        if (current.assigned()) {
            try {
                return EnumerationWithType(current.getEnumerationType(), value.toString());
            } catch (const DaqException&) {
                refuse(OPENDAQ_ERR_INVALIDTYPE,
                       "\"" + value.toString() + "\" is not an enumerator of \"" + name + "\".");
            }
        }
    }
    // Property objects are recognised by their interface, not by their core type. The object
    // itself is returned, so the entry will hold the caller's instance and it can be hooked for
    // core events later.
    if (target == ctObject) {
        if (!value.supportsInterface<IPropertyObject>())
            refuse(OPENDAQ_ERR_CONVERSIONFAILED, "\"" + name + "\" holds a property object.");
        return value;
    }
    // From here on the source type equals the target type or the target is undefined, which is
    // what makes the interface casts below valid. An undefined target takes the value as it is.
    if (source != target && target != ctUndefined)
        refuse(OPENDAQ_ERR_CONVERSIONFAILED,
               "The value cannot be converted to the type of \"" + name + "\".");
    if (target == ctList) {
        checkItems(value.asPtr<IList>(), property.getItemType(), name, "item");
    } else if (target == ctDict) {
        const auto dict = value.asPtr<IDict>();
        checkItems(dict.getKeyList(), property.getKeyType(), name, "key");
        checkItems(dict.getValueList(), property.getItemType(), name, "item");
    } else if (target == ctStruct || target == ctEnumeration) {
        // Structs and enumerations share one core type each, so the type name of the default value
        // tells which one is meant. If the property has no default there is nothing to compare
        // with and the value passes.
        const auto current = property.getDefaultValue();
        const auto typeName = [](const BaseObjectPtr& v) {
            if (const auto s = v.asPtrOrNull<IStruct>(); s.assigned())
                return s.getStructType().getName().toStdString();
            // A value that is not a struct must be an enumeration here, because the core type was
            // matched above.
            return v.asPtr<IEnumeration>().getEnumerationType().getName().toStdString();
        };
        if (current.assigned() && typeName(current) != typeName(value))
            refuse(OPENDAQ_ERR_INVALIDTYPE,
                   "The value of \"" + name + "\" is not of type \"" + typeName(current) + "\".");
    }
    return value;
}

// The coercer's result, converted back to the property's type; either failing fails the write.
BaseObjectPtr coerceValue(IBaseObject* owner, const PropertyPtr& property,
                          const CoercerPtr& coercer, const BaseObjectPtr& value)
{
    IBaseObject* raw = nullptr;
    if (OPENDAQ_FAILED(coercer->coerce(owner, value, &raw)))
        refuse(OPENDAQ_ERR_COERCE_FAILED,
               "The value of \"" + property.getName().toStdString() +
                   "\" cannot be coerced: " + coercer.getEval().toStdString());
    try {
        // The coercer may return another type than the property declares, such as a float for an
        // integer property, so its result goes through the same conversion as the caller's value.
        // The call hands over a reference in raw, which adopt takes over without counting it
        // again.
        return convertToPropertyType(property, BaseObjectPtr::adopt(raw));
    } catch (const DaqException&) {
        refuse(OPENDAQ_ERR_COERCE_FAILED,
               "The coerced value does not fit \"" + property.getName().toStdString() + "\".");
    }
}

// For a selection property the stored value is a choice, not the chosen item: a position in a list
// or a key in a dictionary. Properties without selection values pass.
void checkSelection(const PropertyPtr& property, const BaseObjectPtr& value)
{
    const auto selection = property.getSelectionValues();
    if (!selection.assigned())
        return;
    const Int index = static_cast<Int>(value);
    if (const auto list = selection.asPtrOrNull<IList>(); list.assigned()) {
        // With three items the indexes 0, 1 and 2 pass and 3 is refused. The sign is tested before
        // the cast, since SizeT cannot represent a negative index.
        if (index < 0 || static_cast<SizeT>(index) >= list.getCount())
            refuse(OPENDAQ_ERR_OUTOFRANGE, "Selection index " + std::to_string(index) +
                                               " is out of range for \"" +
                                               property.getName().toStdString() + "\".");
    } else if (!selection.asPtr<IDict>().hasKey(Integer(index))) {
        refuse(OPENDAQ_ERR_OUTOFRANGE, "Selection key " + std::to_string(index) +
                                           " is not a choice of \"" +
                                           property.getName().toStdString() + "\".");
    }
}

// Numbers beyond the limits are held at the limit.
BaseObjectPtr clampToLimits(const PropertyPtr& property, const BaseObjectPtr& value)
{
    const CoreType type = value.getCoreType();
    if (type != ctInt && type != ctFloat)
        return value;
    const auto min = property.getMinValue();
    const auto max = property.getMaxValue();
    const Float number = static_cast<Float>(value);
    if (min.assigned() && number < min.getFloatValue())
        return type == ctInt ? BaseObjectPtr(min.getIntValue())
                             : BaseObjectPtr(min.getFloatValue());
    if (max.assigned() && number > max.getFloatValue())
        return type == ctInt ? BaseObjectPtr(max.getIntValue())
                             : BaseObjectPtr(max.getFloatValue());
    return value;
}

// The property object itself. Public methods wrap their work in daqTry where it can throw, and
// those that take a path first ask ownerOf whether the property belongs to this object or to a
// nested one.
class PropertyObjectImpl final
    : public ImplementationOf<IPropertyObject, IFreezable, IPropertyObjectInternal>
{
public:
    explicit PropertyObjectImpl(StringPtr className)
        : m_className(std::move(className)), m_onEndUpdate(Event())
    {}

    ErrCode getClassName(IString** className) override
    {
        return writeOut(className, m_className.addRefAndReturn());
    }

    // Takes the name from the property and treats it as a plain key. A duplicate name or a frozen
    // object is refused before anything changes. The lock ends before attachChild and
    // raiseCoreEvent, since both take it themselves.
    ErrCode addProperty(IProperty* property) override
    {
        OPENDAQ_PARAM_NOT_NULL(property);
        return daqTry([&] {
            const auto prop = PropertyPtr(property);
            const auto name = prop.getName().toStdString();
            {
                std::lock_guard lock(m_mutex);
                if (m_frozen)
                    refuse(OPENDAQ_ERR_FROZEN, "The property object is frozen.");
                if (m_entries.count(name) != 0)
                    refuse(OPENDAQ_ERR_ALREADYEXISTS,
                           "The property \"" + name + "\" already exists.");
                // The value starts unassigned, so the default holds until the first write. Both
                // events exist from the start, which lets later code trigger or hand them out
                // without creating them.
                m_entries.emplace(name, PropertyEntry{prop, BaseObjectPtr(), Event(), Event()});
            }
            // A default value can be a property object too, so it is hooked at once, before
            // listeners hear about the new property.
            attachChild(name, prop.getDefaultValue());
            raiseCoreEvent(CoreEventIdPropertyAdded, "PropertyAdded",
                           {{"Property", prop}, {"Name", String(name)}});
        });
    }

    // Removes a property of this object only; the name is not split at dots.
    ErrCode removeProperty(IString* name) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        return daqTry([&] {
            const auto key = StringPtr(name).toStdString();
            BaseObjectPtr current;
            {
                std::lock_guard lock(m_mutex);
                if (m_frozen)
                    refuse(OPENDAQ_ERR_FROZEN, "The property object is frozen.");
                const auto it = m_entries.find(key);
                if (it == m_entries.end())
                    refuse(OPENDAQ_ERR_NOTFOUND, notPartText(key));
                // Must be taken before the erase: it keeps the held object alive so that its hook
                // can be cleared once the lock is released.
                current = currentValue(it->second);
                m_entries.erase(it);
            }
            detachChild(current);
            raiseCoreEvent(CoreEventIdPropertyRemoved, "PropertyRemoved", {{"Name", String(key)}});
        });
    }

    ErrCode hasProperty(IString* name, Bool* hasProperty) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(hasProperty);
        return daqTry([&] {
            std::string rest;
            const auto owner = ownerOf(StringPtr(name).toStdString(), rest, false);
            // A missing first segment, or one that does not hold a property object, means "no"
            // here rather than an error, which is why ownerOf is called with required set to
            // false.
            if (!owner.assigned()) {
                *hasProperty = False;
                return;
            }
            if (owner.getObject() != static_cast<IPropertyObject*>(this)) {
                *hasProperty = owner.hasProperty(String(rest)) ? True : False;
                return;
            }
            std::lock_guard lock(m_mutex);
            *hasProperty = m_entries.count(rest) != 0 ? True : False;
        });
    }

    // Returns the property itself. A property that refers to another one is not followed here,
    // unlike in readValue and writeValue.
    ErrCode getProperty(IString* name, IProperty** property) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(property);
        return daqTry([&] {
            std::string rest;
            if (const auto owner = ownerOf(StringPtr(name).toStdString(), rest, true);
                owner.getObject() != static_cast<IPropertyObject*>(this)) {
                *property = owner.getProperty(String(rest)).detach();
                return;
            }
            *property = entryCopy(rest).property.detach();
        });
    }

    ErrCode getPropertyValue(IString* name, IBaseObject** value) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(value);
        return daqTry([&] { *value = readValue(StringPtr(name).toStdString()).detach(); });
    }

    ErrCode setPropertyValue(IString* name, IBaseObject* value) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        return daqTry([&] { return writeValue(StringPtr(name).toStdString(), value, false); });
    }

    ErrCode setProtectedPropertyValue(IString* name, IBaseObject* value) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        return daqTry([&] { return writeValue(StringPtr(name).toStdString(), value, true); });
    }

    // Drops the written value so that the default holds again. It returns OPENDAQ_IGNORED and
    // raises no event when nothing was written. The notification carries the default as new value
    // and the dropped one as old.
    ErrCode clearPropertyValue(IString* name) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        return daqTry([&]() -> ErrCode {
            std::string rest;
            const auto owner = ownerOf(StringPtr(name).toStdString(), rest, true);
            if (owner.getObject() != static_cast<IPropertyObject*>(this)) {
                owner.clearPropertyValue(String(rest));
                return OPENDAQ_SUCCESS;
            }
            PropertyEntry entry;
            {
                std::lock_guard lock(m_mutex);
                if (m_frozen)
                    refuse(OPENDAQ_ERR_FROZEN, "The property object is frozen.");
                auto it = findEntry(rest);
                if (!it->second.value.assigned())
                    return OPENDAQ_IGNORED;
                // Copied before the value is dropped, because notifyWrite puts entry.value back if
                // a write handler throws.
                entry = it->second;
                it.value().value = nullptr;
            }
            const auto defaultValue = entry.property.getDefaultValue();
            notifyWrite(entry, defaultValue, entry.value, PropertyEventType::Clear);
            rehookChild(rest, entry.value);
            return OPENDAQ_SUCCESS;
        });
    }

    // Translates the stored choice into the chosen item: list item by index, or dictionary item by
    // key. With the list "low", "high" and the value 1, the answer is "high".
    ErrCode getPropertySelectionValue(IString* name, IBaseObject** value) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(value);
        return daqTry([&] {
            const auto key = StringPtr(name).toStdString();
            std::string rest;
            const auto owner = ownerOf(key, rest, true);
            const auto property = owner.getProperty(String(rest));
            const auto selection = property.getSelectionValues();
            if (!selection.assigned())
                refuse(OPENDAQ_ERR_INVALIDPROPERTY,
                       "The property \"" + key + "\" is not a selection property.");
            // Goes through the ordinary read, so read handlers run and can change which choice is
            // looked up.
            const auto index = owner.getPropertyValue(String(rest));
            if (const auto list = selection.asPtrOrNull<IList>(); list.assigned())
                *value = list.getItemAt(static_cast<SizeT>(static_cast<Int>(index))).detach();
            else
                *value = selection.asPtr<IDict>().get(index).detach();
        });
    }

    ErrCode getVisibleProperties(IList** properties) override
    {
        return listProperties(properties, true);
    }
    ErrCode getAllProperties(IList** properties) override
    {
        return listProperties(properties, false);
    }

    ErrCode getOnPropertyValueWrite(IString* name, IEvent** event) override
    {
        return eventOf(name, event, &PropertyEntry::onWrite);
    }
    ErrCode getOnPropertyValueRead(IString* name, IEvent** event) override
    {
        return eventOf(name, event, &PropertyEntry::onRead);
    }

    // Updates nest by counting. Writes made in between are still stored and announced at once;
    // what changes is the updating flag that write handlers receive.
    ErrCode beginUpdate() override
    {
        std::lock_guard lock(m_mutex);
        ++m_updateDepth;
        return OPENDAQ_SUCCESS;
    }

    ErrCode endUpdate() override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_updateDepth == 0)
                return makeErrorInfo(OPENDAQ_ERR_INVALID_OPERATION,
                                     "endUpdate without a matching beginUpdate.");
            // Only the outermost end raises events: after two beginUpdate calls, the first
            // endUpdate lowers the depth to 1 and returns, the second reaches 0 and goes on.
            if (--m_updateDepth > 0)
                return OPENDAQ_SUCCESS;
        }
        return daqTry([&] {
            // The depth is already 0 and the lock released, so a handler may write properties or
            // begin a new update, and its writes are no longer marked as updating.
            m_onEndUpdate.trigger(BaseObjectPtr(identity()), EventArgs(0, "EndUpdate"));
            raiseCoreEvent(CoreEventIdPropertyObjectUpdateEnd, "PropertyObjectUpdateEnd", {});
        });
    }

    ErrCode getOnEndUpdate(IEvent** event) override
    {
        return writeOut(event, m_onEndUpdate.addRefAndReturn());
    }

    // Freezing refuses adding, removing, writing and clearing on this object. It does not reach
    // nested objects: a write to "a.b" is decided by the frozen flag of the object held under "a".
    ErrCode freeze() override
    {
        std::lock_guard lock(m_mutex);
        m_frozen = true;
        return OPENDAQ_SUCCESS;
    }
    ErrCode isFrozen(Bool* frozen) const override
    {
        OPENDAQ_PARAM_NOT_NULL(frozen);
        std::lock_guard lock(m_mutex);
        *frozen = m_frozen ? True : False;
        return OPENDAQ_SUCCESS;
    }

    // Installs the hook that receives this object's core events, or removes it when null. Relays
    // made earlier captured the previous hook, so each held property object is given a new one; a
    // nested object of this class does the same for its own children, which carries the change
    // down the tree.
    ErrCode setCoreEventTrigger(IProcedure* trigger) override
    {
        std::vector<std::pair<std::string, BaseObjectPtr>> children;
        {
            std::lock_guard lock(m_mutex);
            m_coreEventTrigger = trigger;
            // Children are collected first and hooked after the lock is released, because
            // attachChild locks the same mutex and would deadlock.
            for (const auto& [name, entry] : m_entries)
                children.emplace_back(name, currentValue(entry));
        }
        return daqTry([&] {
            for (const auto& [name, child] : children)
                attachChild(name, child);
        });
    }

protected:
    std::string toStdString() override
    {
        return m_className.getLength() > 0 ? m_className.toStdString() : "PropertyObject";
    }
    void internalDispose() override
    {
        // Holds the nested objects beyond the clearing of the entries, so that they can be
        // detached with the lock released.
        std::vector<BaseObjectPtr> children;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [name, entry] : m_entries)
                children.push_back(currentValue(entry));
            m_entries.clear();
            m_coreEventTrigger = nullptr;
        }
        // Nested objects may outlive this one; their events must not reach its hook any more.
        for (const auto& child : children)
            detachChild(child);
    }

private:
    using Entries = tsl::ordered_map<std::string, PropertyEntry>;

    static std::string notPartText(const std::string& name)
    {
        return "The property \"" + name + "\" is not part of the property object.";
    }

    // The caller must hold m_mutex, and the iterator is good only while it stays held. Changing an
    // entry goes through the iterator's value(), since tsl::ordered_map gives only const access
    // when an iterator is dereferenced.
    Entries::iterator findEntry(const std::string& name)
    {
        const auto it = m_entries.find(name);
        if (it == m_entries.end())
            refuse(OPENDAQ_ERR_NOTFOUND, notPartText(name));
        return it;
    }

    // Where a reference leads; references that lead back to themselves would recurse forever.
    std::string referenceTarget(const std::string& name, const StringPtr& target)
    {
        std::lock_guard lock(m_mutex);
        std::string next = target.toStdString();
        // A chain without repetition visits at most as many entries as exist, so one more hop
        // proves a loop. With a referring to b and b to a, there are two entries; after three hops
        // the chain has still not ended and the reference is refused.
        for (size_t hops = 0; hops <= m_entries.size(); ++hops) {
            const auto it = m_entries.find(next);
            // The name may be a dotted path into a nested object, or may not exist. Both are left
            // to the caller, which resolves the target by the normal path and reports a missing
            // property there.
            if (it == m_entries.end())
                return target.toStdString();
            const auto further = it->second.property.getReferencedPropertyName();
            // The chain ends, but the first target is returned, not the last one: the caller calls
            // itself with it and follows the next reference in turn.
            if (!further.assigned())
                return target.toStdString();
            next = further.toStdString();
        }
        refuse(OPENDAQ_ERR_INVALIDSTATE, "The reference \"" + name + "\" leads back to itself.");
    }

    PropertyEntry entryCopy(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        return findEntry(name)->second;
    }

    // The object that owns the last segment of a dotted path, and that segment in rest.
    PropertyObjectPtr ownerOf(const std::string& path, std::string& rest, bool required)
    {
        // Only the first dot is split off. For "a.b.c" the result is the object held under "a"
        // with "b.c" in rest, and that object splits the remainder itself. A path without a dot
        // yields this object, which callers detect by comparing the pointer with this.
        const size_t dot = path.find('.');
        if (dot == std::string::npos) {
            rest = path;
            return PropertyObjectPtr(static_cast<IPropertyObject*>(this));
        }
        const std::string head = path.substr(0, dot);
        {
            std::lock_guard lock(m_mutex);
            if (m_entries.count(head) == 0) {
                if (!required)
                    return PropertyObjectPtr();
                refuse(OPENDAQ_ERR_NOTFOUND, notPartText(head));
            }
        }
        // The first segment is read like any property, so references are followed and read
        // handlers run; a handler can thereby decide which object the path leads into. The lock
        // must be free here because readValue takes it.
        const auto child = readValue(head).asPtrOrNull<IPropertyObject>();
        if (!child.assigned()) {
            if (!required)
                return PropertyObjectPtr();
            refuse(OPENDAQ_ERR_NOTFOUND, "\"" + head + "\" is not a property object.");
        }
        const auto owner = PropertyObjectPtr(child);
        rest = path.substr(dot + 1);
        return owner;
    }

    // Resolves path and reference, then picks the written value or the default. For a reference
    // the read event of the target is raised, not that of the referring property.
    BaseObjectPtr readValue(const std::string& path)
    {
        std::string rest;
        const auto owner = ownerOf(path, rest, true);
        if (owner.getObject() != static_cast<IPropertyObject*>(this))
            return owner.getPropertyValue(String(rest));

        PropertyEntry entry = entryCopy(rest);
        if (const auto target = entry.property.getReferencedPropertyName(); target.assigned())
            return readValue(referenceTarget(rest, target));
        BaseObjectPtr value =
            entry.value.assigned() ? entry.value : entry.property.getDefaultValue();
        // The event object is built only if someone listens. A value set by a handler changes the
        // answer of this read and is not stored.
        if (entry.onRead.getSubscriberCount() > 0) {
            auto* args = createObject<IPropertyValueEventArgs, PropertyValueEventArgsImpl>(
                entry.property, value, value, PropertyEventType::Read, false);
            const auto argsPtr = PropertyValueEventArgsPtr::adopt(args);
            entry.onRead.trigger(BaseObjectPtr(identity()), argsPtr);
            value = argsPtr.getValue();
        }
        return value;
    }

    // Shared by plain and protected writes; a protected one skips the read-only check and nothing
    // else. Returns OPENDAQ_IGNORED if the value would not change. Errors leave as exceptions for
    // the caller's daqTry.
    ErrCode writeValue(const std::string& path, IBaseObject* rawValue, bool isProtected)
    {
        std::string rest;
        const auto owner = ownerOf(path, rest, true);
        if (owner.getObject() != static_cast<IPropertyObject*>(this)) {
            auto* ownerRaw = owner.getObject();
            return checkErrorInfo(isProtected
                                      ? ownerRaw->setProtectedPropertyValue(String(rest), rawValue)
                                      : ownerRaw->setPropertyValue(String(rest), rawValue));
        }

        PropertyEntry entry = entryCopy(rest);
        // A reference is followed before any check, so the flags, limits and validator that count
        // are those of the target.
        if (const auto target = entry.property.getReferencedPropertyName(); target.assigned())
            return writeValue(referenceTarget(rest, target), rawValue, isProtected);
        {
            std::lock_guard lock(m_mutex);
            if (m_frozen)
                refuse(OPENDAQ_ERR_FROZEN, "The property object is frozen.");
        }
        // The flag's expression may read sibling properties of this object, so it is evaluated
        // with the lock released.
        if (!isProtected && flagOf(entry.property, entry.property.getReadOnlyEval(), false))
            refuse(OPENDAQ_ERR_ACCESSDENIED, "The property \"" + rest + "\" is read-only.");
        if (rawValue == nullptr)
            refuse(OPENDAQ_ERR_ARGUMENT_NULL, "A value must be given; clear the property instead.");

        // The order matters: the coercer receives a value of the property's type, the selection
        // and limits are applied to what the coercer made of it, and the validator judges the
        // value that is about to be stored.
        BaseObjectPtr value = convertToPropertyType(entry.property, BaseObjectPtr(rawValue));
        if (const auto coercer = entry.property.getCoercer(); coercer.assigned())
            value =
                coerceValue(static_cast<IPropertyObject*>(this), entry.property, coercer, value);
        checkSelection(entry.property, value);
        value = clampToLimits(entry.property, value);
        if (const auto validator = entry.property.getValidator(); validator.assigned())
            checkErrorInfo(validator->validate(static_cast<IPropertyObject*>(this), value));

        const BaseObjectPtr oldValue =
            entry.value.assigned() ? entry.value : entry.property.getDefaultValue();
        // Compared after coercion and clamping: with a maximum of 10 already stored, writing 15
        // becomes 10 and is ignored. Writing a value equal to the default on an unwritten property
        // is ignored too, so the property still counts as unwritten.
        if (oldValue.equals(value))
            return OPENDAQ_IGNORED;
        {
            std::lock_guard lock(m_mutex);
            // Looked up again because the coercer or validator ran without the lock and may have
            // removed the property; in that case the write fails with NOTFOUND.
            findEntry(rest).value().value = value;
        }
        notifyWrite(entry, value, oldValue, PropertyEventType::Update);
        // Follows the notification on purpose. If a write handler throws, this line is not reached
        // and the previous object, which is put back as the value, still has its hook.
        rehookChild(rest, oldValue);
        return OPENDAQ_SUCCESS;
    }

    // Raises the write event (a handler may replace the value) and the value-changed core event.
    void notifyWrite(const PropertyEntry& entry, const BaseObjectPtr& value,
                     const BaseObjectPtr& oldValue, PropertyEventType type)
    {
        const std::string name = entry.property.getName().toStdString();
        BaseObjectPtr finalValue = value;
        if (entry.onWrite.getSubscriberCount() > 0) {
            bool updating = false;
            {
                std::lock_guard lock(m_mutex);
                updating = m_updateDepth > 0;
            }
            auto* args = createObject<IPropertyValueEventArgs, PropertyValueEventArgsImpl>(
                entry.property, value, oldValue, type, updating);
            const auto argsPtr = PropertyValueEventArgsPtr::adopt(args);
            try {
                entry.onWrite.trigger(BaseObjectPtr(identity()), argsPtr);
            } catch (...) {
                // A refused write leaves the previous value in place.
                std::lock_guard lock(m_mutex);
                // The handler may have removed the property, so it is searched again without
                // complaint. Restoring an unassigned value brings the default back. The exception
                // goes on to the caller, and no core event is raised.
                if (auto it = m_entries.find(name); it != m_entries.end())
                    it.value().value = entry.value;
                throw;
            }
            finalValue = argsPtr.getValue();
            // A replacement is stored only for an update; after a clear the entry stays unassigned
            // so that the default keeps holding.
            if (!finalValue.equals(value) && type == PropertyEventType::Update) {
                std::lock_guard lock(m_mutex);
                if (auto it = m_entries.find(name); it != m_entries.end())
                    it.value().value = finalValue;
            }
        }
        raiseCoreEvent(CoreEventIdPropertyValueChanged, "PropertyValueChanged",
                       {{"Name", String(name)}, {"Value", finalValue}});
    }

    // Every property event names this object as the owner; the path is filled in on the way up
    // through the objects that hold this one.
    void raiseCoreEvent(Int id, const char* name,
                        std::initializer_list<std::pair<const char*, BaseObjectPtr>> entries)
    {
        ProcedurePtr trigger;
        {
            std::lock_guard lock(m_mutex);
            trigger = m_coreEventTrigger;
        }
        // Without a hook nobody can receive the event, so no parameters are built. The hook was
        // copied under the lock and is called without it, as it may call back into this object.
        if (!trigger.assigned())
            return;
        auto params = Dict<IString, IBaseObject>();
        params.set("Owner", BaseObjectPtr(identity()));
        for (const auto& [key, value] : entries)
            params.set(key, value);
        params.set("Path", String(""));
        // The layout is fixed: id, name, parameters. prependCoreEventPath takes the parameters
        // from position 2, so both places must change together.
        trigger(List<IBaseObject>({id, name, params}));
    }

    // The value a read answers, before read handlers: the written value or the default.
    static BaseObjectPtr currentValue(const PropertyEntry& entry)
    {
        return entry.value.assigned() ? entry.value : entry.property.getDefaultValue();
    }

    // A property object held as the value of name raises its events through this one's hook.
    void attachChild(const std::string& name, const BaseObjectPtr& value)
    {
        auto* child = internalOf(value);
        if (child == nullptr)
            return;
        ProcedurePtr trigger;
        {
            std::lock_guard lock(m_mutex);
            trigger = m_coreEventTrigger;
        }
        ProcedurePtr relay;
        if (trigger.assigned())
            relay = Procedure([trigger, name](const BaseObjectPtr& packed) {
                prependCoreEventPath(packed, name);
                trigger(packed);
            });
        // Objects that raise their own events (components) refuse the hook: they keep theirs.
        if (OPENDAQ_FAILED(child->setCoreEventTrigger(relay)))
            clearErrorInfo();
    }

    // After a write or clear of name: the object it held before no longer raises through this
    // one, the object it holds now does.
    void rehookChild(const std::string& name, const BaseObjectPtr& previous)
    {
        // The present value is read from the entry instead of being passed in, because a write
        // handler may have replaced what was written. If the property is gone, current stays
        // unassigned and only the detaching takes effect.
        BaseObjectPtr current;
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_entries.find(name); it != m_entries.end())
                current = currentValue(it->second);
        }
        // Compares identity, not equality: the same object still held already has the right hook,
        // and two equal but distinct objects must still swap theirs.
        if (current.getObject() == previous.getObject())
            return;
        detachChild(previous);
        attachChild(name, current);
    }

    void detachChild(const BaseObjectPtr& value)
    {
        if (auto* child = internalOf(value);
            child != nullptr && OPENDAQ_FAILED(child->setCoreEventTrigger(nullptr)))
            clearErrorInfo();
    }

    // Returns null for values that are no property objects. The pointer is borrowed, so it must
    // not be released and is usable only while the caller holds value.
    IPropertyObjectInternal* internalOf(const BaseObjectPtr& value) const
    {
        // An object holding itself is left out; otherwise setCoreEventTrigger would attach it to
        // itself and call itself without end.
        if (!value.assigned() || value.getObject() == identity())
            return nullptr;
        void* intf = nullptr;
        if (OPENDAQ_FAILED(value->borrowInterface(IPropertyObjectInternal::Id, &intf))) {
            clearErrorInfo();
            return nullptr;
        }
        return static_cast<IPropertyObjectInternal*>(intf);
    }

    // A flag's expression, computed against this object, or the property's fixed flag.
    bool flagOf(const PropertyPtr& property, const EvalValuePtr& eval, bool visibleFlag)
    {
        const bool fixed = visibleFlag ? property.getVisible() : property.getReadOnly();
        if (!eval.assigned())
            return fixed;
        IBaseObject* result = nullptr;
        if (OPENDAQ_FAILED(eval->evaluate(identity(), &result))) {
            // An expression that cannot be computed (e.g. its sibling was removed) leaves the
            // fixed flag in charge rather than failing every listing and write.
            clearErrorInfo();
            return fixed;
        }
        return BaseObjectPtr::adopt(result).toBool();
    }

    ErrCode listProperties(IList** properties, bool visibleOnly)
    {
        OPENDAQ_PARAM_NOT_NULL(properties);
        return daqTry([&] {
            // The properties are copied in the order they were added, which tsl::ordered_map keeps
            // also across removals, and the list returned has that order.
            std::vector<PropertyPtr> all;
            {
                std::lock_guard lock(m_mutex);
                for (const auto& [name, entry] : m_entries)
                    all.push_back(entry.property);
            }
            // Visibility may read sibling values, so it is decided outside the lock.
            auto list = List<IProperty>();
            for (const auto& property : all)
                if (!visibleOnly || flagOf(property, property.getVisibleEval(), true))
                    list.pushBack(property);
            *properties = list.detach();
        });
    }

    // The member pointer selects the write or read event, so both getters share the path handling.
    // For a nested object the matching public getter is called, as its entries are its own.
    ErrCode eventOf(IString* name, IEvent** event, EventPtr PropertyEntry::*member)
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(event);
        return daqTry([&] {
            std::string rest;
            const auto owner = ownerOf(StringPtr(name).toStdString(), rest, true);
            if (owner.getObject() != static_cast<IPropertyObject*>(this)) {
                *event =
                    (member == &PropertyEntry::onWrite ? owner.getOnPropertyValueWrite(String(rest))
                                                       : owner.getOnPropertyValueRead(String(rest)))
                        .detach();
                return;
            }
            *event = (entryCopy(rest).*member).detach();
        });
    }

    // Guards the entries, the hook, the update depth and the frozen flag. The class name and the
    // end-update event are set in the constructor and not replaced, so they are read without it.
    // It is mutable because isFrozen is const, and it cannot be locked twice by one thread.
    mutable std::mutex m_mutex;
    StringPtr m_className;
    Entries m_entries;
    EventPtr m_onEndUpdate;
    ProcedurePtr m_coreEventTrigger;
    int m_updateDepth = 0;
    bool m_frozen = false;
};

} // namespace

// Adds the name under which the sending object is held to the front of the event's path. With
// "amp" in the path and the segment "ch" the result is "ch.amp"; with no path yet it is just "ch".
// The dictionary is changed in place, so the next hook sees the longer path.
void prependCoreEventPath(const BaseObjectPtr& packed, const std::string& segment)
{
    const auto params = ListPtr<IBaseObject>(packed.asPtr<IList>()).getItemAt(2).asPtr<IDict>();
    const auto dict = DictPtr<IString, IBaseObject>(params);
    const std::string below = dict.hasKey("Path") ? dict.get("Path").toString() : std::string();
    dict.set("Path", String(below.empty() ? segment : segment + "." + below));
}

// Factory with an error code for callers that use the raw interface. The new reference passes to
// the caller, who has to release it.
ErrCode createPropertyObject(IPropertyObject** obj)
{
    return daqTry([&] {
        OPENDAQ_PARAM_NOT_NULL(obj);
        *obj = createObject<IPropertyObject, PropertyObjectImpl>(String(""));
        return OPENDAQ_SUCCESS;
    });
}

PropertyObjectPtr PropertyObject()
{
    // createObject returns a reference that is already counted; adopt takes it over, where an
    // ordinary wrap would add a second one that nobody releases.
    return PropertyObjectPtr::adopt(createObject<IPropertyObject, PropertyObjectImpl>(String("")));
}

PropertyObjectPtr PropertyObject(std::string_view className)
{
    return PropertyObjectPtr::adopt(
        createObject<IPropertyObject, PropertyObjectImpl>(String(className)));
}

} // namespace daq
