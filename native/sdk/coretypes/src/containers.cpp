/*
 * Implements the list over a vector and the dictionary over a hash map that remembers insertion
 * order. Both hold counted references, check the interface of what is put in, and refuse changes
 * once frozen. Failures come back as error codes with a message, and steps that may throw, such as
 * allocation or hashing a key, run inside daqTry. The dictionary builds its key and value lists
 * from the list class, and the two factories at the end are how other code obtains either
 * container. No lock is taken, so callers sharing a container between threads must synchronize
 * changes themselves.
 */
#include "value_impls.h"

#include <coretypes/dict_ptr.h>
#include <tsl/ordered_map.h>
#include <vector>

namespace daq {

namespace {

ErrCode frozenError()
{
    return makeErrorInfo(OPENDAQ_ERR_FROZEN, "The object is frozen and accepts no changes.");
}

// Index 5 on a list of three reads "Index 5 is out of range for 3 items."
ErrCode outOfRange(SizeT index, SizeT count)
{
    return makeErrorInfo(OPENDAQ_ERR_OUTOFRANGE, "Index " + std::to_string(index) +
                                                     " is out of range for " +
                                                     std::to_string(count) + " items.");
}

// Null is allowed everywhere; anything else must implement the expected interface.
ErrCode checkItemType(IBaseObject* item, const IntfID& expected)
{
    // An expected id of IBaseObject means any object will do, so the interface query is skipped.
    if (item == nullptr || expected == IBaseObject::Id)
        return OPENDAQ_SUCCESS;
    // Only the result code matters here; the interface pointer is discarded.
    void* intf = nullptr;
    if (OPENDAQ_FAILED(item->borrowInterface(expected, &intf)))
        return makeErrorInfo(OPENDAQ_ERR_INVALIDTYPE,
                             "The item does not implement the container's element interface.");
    return OPENDAQ_SUCCESS;
}

std::string itemText(IBaseObject* item)
{
    if (item == nullptr)
        return "null";
    return detail::objectToString(item);
}

class ListImpl final : public ImplementationOf<IList, ICoreType, IFreezable>
{
public:
    explicit ListImpl(const IntfID& elementId) : m_elementId(elementId) {}

    // The caller receives a reference of its own and has to release it. Since null items may be
    // stored, a successful call can also yield null.
    ErrCode getItemAt(SizeT index, IBaseObject** obj) override
    {
        OPENDAQ_PARAM_NOT_NULL(obj);
        if (index >= m_items.size())
            return outOfRange(index, m_items.size());
        *obj = m_items[index].addRefAndReturn();
        return OPENDAQ_SUCCESS;
    }
    ErrCode getCount(SizeT* size) override { return writeOut(size, m_items.size()); }
    ErrCode setItemAt(SizeT index, IBaseObject* obj) override
    {
        if (const ErrCode code = checkWritable(obj); OPENDAQ_FAILED(code))
            return code;
        if (index >= m_items.size())
            return outOfRange(index, m_items.size());
        m_items[index] = obj;
        return OPENDAQ_SUCCESS;
    }
    ErrCode pushBack(IBaseObject* obj) override { return insertAt(m_items.size(), obj); }
    ErrCode pushFront(IBaseObject* obj) override { return insertAt(0, obj); }
    ErrCode popBack(IBaseObject** obj) override
    {
        // The empty test must come first, because size() - 1 would wrap around to a huge index at
        // zero. It also means that an empty frozen list reports out of range, not frozen.
        return m_items.empty() ? outOfRange(0, 0) : removeAt(m_items.size() - 1, obj);
    }
    ErrCode popFront(IBaseObject** obj) override
    {
        return m_items.empty() ? outOfRange(0, 0) : removeAt(0, obj);
    }
    // The push methods come through here too, so they share the frozen and type checks.
    ErrCode insertAt(SizeT index, IBaseObject* obj) override
    {
        if (const ErrCode code = checkWritable(obj); OPENDAQ_FAILED(code))
            return code;
        // An index equal to the count is valid and appends: with three items, 0 to 3 are accepted
        // and 4 is refused.
        if (index > m_items.size())
            return outOfRange(index, m_items.size());
        return daqTry([&] {
            m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index),
                           BaseObjectPtr(obj));
        });
    }
    ErrCode removeAt(SizeT index, IBaseObject** obj) override
    {
        OPENDAQ_PARAM_NOT_NULL(obj);
        if (m_frozen)
            return frozenError();
        if (index >= m_items.size())
            return outOfRange(index, m_items.size());
        *obj = m_items[index].detach();
        // The slot was emptied by detach, so erasing it releases nothing: the reference the list
        // held now belongs to the caller.
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
        return OPENDAQ_SUCCESS;
    }
    ErrCode deleteAt(SizeT index) override
    {
        IBaseObject* removed = nullptr;
        const ErrCode code = removeAt(index, &removed);
        // Tests the pointer, not the code, because it is null both after a failure and when the
        // removed item was null. The release happens after the erase, so an item destroyed here
        // finds the list already without it.
        if (removed != nullptr)
            removed->releaseRef();
        return code;
    }
    ErrCode clear() override
    {
        if (m_frozen)
            return frozenError();
        m_items.clear();
        return OPENDAQ_SUCCESS;
    }
    ErrCode getElementInterfaceId(IntfID* id) override { return writeOut(id, m_elementId); }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctList); }
    // There is no way back, and repeating the call succeeds. Only the container is locked; the
    // items themselves are not frozen.
    ErrCode freeze() override
    {
        m_frozen = true;
        return OPENDAQ_SUCCESS;
    }
    ErrCode isFrozen(Bool* frozen) const override
    {
        return writeOut(frozen, m_frozen ? True : False);
    }
    // Equal when both are lists with equal items in the same order.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            *equal = False;
            // Matching counts make every index in the loop below valid for both lists. The element
            // interface ids are not compared, so lists created for different interfaces can still
            // be equal.
            const auto list = BaseObjectPtr(other).asPtrOrNull<IList>();
            if (!list.assigned() || list.getCount() != m_items.size())
                return;
            for (SizeT i = 0; i < m_items.size(); ++i)
                if (!m_items[i].equals(list.getItemAt(i)))
                    return;
            *equal = True;
        });
    }

protected:
    // An empty list reads "[]" and one with two null items "[null, null]".
    std::string toStdString() override
    {
        std::string text = "[";
        for (SizeT i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                text += ", ";
            text += itemText(m_items[i].getObject());
        }
        return text + "]";
    }
    // Skips the frozen check, so a frozen list still lets go of its items on disposal.
    void internalDispose() override { m_items.clear(); }

private:
    ErrCode checkWritable(IBaseObject* obj) const
    {
        // Being frozen is reported ahead of a wrong item type when both apply.
        if (m_frozen)
            return frozenError();
        return checkItemType(obj, m_elementId);
    }

    IntfID m_elementId;
    std::vector<BaseObjectPtr> m_items;
    bool m_frozen = false;
};

// Keys hash and compare through the objects' own getHashCode and equals.
struct KeyHash
{
    SizeT operator()(const BaseObjectPtr& key) const { return key.getHashCode(); }
};

// Distinct objects that call themselves equal are one key, and they must return the same hash code
// or lookups will miss. For the same reason a stored key must not change its hash while it is in
// the map.
struct KeyEqual
{
    bool operator()(const BaseObjectPtr& a, const BaseObjectPtr& b) const { return a.equals(b); }
};

class DictImpl final : public ImplementationOf<IDict, ICoreType, IFreezable>
{
public:
    DictImpl(const IntfID& keyId, const IntfID& valueId) : m_keyId(keyId), m_valueId(valueId) {}

    ErrCode get(IBaseObject* key, IBaseObject** value) override
    {
        OPENDAQ_PARAM_NOT_NULL(key);
        OPENDAQ_PARAM_NOT_NULL(value);
        return daqTry([&]() -> ErrCode {
            // The map searches by BaseObjectPtr, so the caller's raw key is wrapped as borrowed
            // just for the lookup; set stores an owning pointer instead.
            const auto it = m_items.find(BaseObjectPtr::borrow(key));
            if (it == m_items.end())
                return notFound(key);
            *value = it->second.addRefAndReturn();
            return OPENDAQ_SUCCESS;
        });
    }
    ErrCode set(IBaseObject* key, IBaseObject* value) override
    {
        // Null keys are refused here, since checkItemType would let them pass; null values are
        // allowed.
        OPENDAQ_PARAM_NOT_NULL(key);
        if (m_frozen)
            return frozenError();
        if (const ErrCode code = checkItemType(key, m_keyId); OPENDAQ_FAILED(code))
            return code;
        if (const ErrCode code = checkItemType(value, m_valueId); OPENDAQ_FAILED(code))
            return code;
        // An existing key keeps its place and only its value is replaced: setting a to 1, b to 2
        // and then a to 3 leaves a: 3, b: 2. A new key goes to the end.
        return daqTry([&] { m_items.insert_or_assign(BaseObjectPtr(key), BaseObjectPtr(value)); });
    }
    ErrCode remove(IBaseObject* key, IBaseObject** value) override
    {
        OPENDAQ_PARAM_NOT_NULL(key);
        OPENDAQ_PARAM_NOT_NULL(value);
        if (m_frozen)
            return frozenError();
        return daqTry([&]() -> ErrCode {
            const auto it = m_items.find(BaseObjectPtr::borrow(key));
            if (it == m_items.end())
                return notFound(key);
            *value = BaseObjectPtr(it->second).detach();
            // The map gives only const access to a value through its iterator, so the caller's
            // reference comes from a copy and this erase drops the map's own. The remaining
            // entries keep their order, at the cost of moving those behind the gap.
            m_items.erase(it);
            return OPENDAQ_SUCCESS;
        });
    }
    ErrCode deleteItem(IBaseObject* key) override
    {
        IBaseObject* removed = nullptr;
        const ErrCode code = remove(key, &removed);
        if (removed != nullptr)
            removed->releaseRef();
        return code;
    }
    ErrCode clear() override
    {
        if (m_frozen)
            return frozenError();
        m_items.clear();
        return OPENDAQ_SUCCESS;
    }
    ErrCode getCount(SizeT* size) override { return writeOut(size, m_items.size()); }
    // A missing key is a normal answer here, whereas get reports it as an error.
    ErrCode hasKey(IBaseObject* key, Bool* hasKey) override
    {
        OPENDAQ_PARAM_NOT_NULL(key);
        OPENDAQ_PARAM_NOT_NULL(hasKey);
        return daqTry([&] {
            *hasKey = m_items.find(BaseObjectPtr::borrow(key)) != m_items.end() ? True : False;
        });
    }
    // The result is a new, unfrozen list, a snapshot that later changes to the dictionary do not
    // touch. Its positions match those of getValueList as long as the dictionary is unchanged in
    // between.
    ErrCode getKeyList(IList** keys) override
    {
        return collect(keys, m_keyId, [](const auto& entry) { return entry.first; });
    }
    ErrCode getValueList(IList** values) override
    {
        return collect(values, m_valueId, [](const auto& entry) { return entry.second; });
    }
    ErrCode getKeyInterfaceId(IntfID* id) override { return writeOut(id, m_keyId); }
    ErrCode getValueInterfaceId(IntfID* id) override { return writeOut(id, m_valueId); }
    ErrCode getCoreType(CoreType* coreType) override { return writeOut(coreType, ctDict); }
    ErrCode freeze() override
    {
        m_frozen = true;
        return OPENDAQ_SUCCESS;
    }
    ErrCode isFrozen(Bool* frozen) const override
    {
        return writeOut(frozen, m_frozen ? True : False);
    }
    // Equal when both hold equal values under equal keys; order does not matter.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        return daqTry([&] {
            *equal = False;
            const auto dict = BaseObjectPtr(other).asPtrOrNull<IDict>();
            if (!dict.assigned() || dict.getCount() != m_items.size())
                return;
            // Keys are unique, so with equal counts it is enough to find each own key on the other
            // side. The hasKey test guards get, for which a missing key is a failure.
            for (const auto& [key, value] : m_items)
                if (!dict.hasKey(key) || !value.equals(dict.get(key)))
                    return;
            *equal = True;
        });
    }

protected:
    std::string toStdString() override
    {
        std::string text = "{";
        bool first = true;
        for (const auto& [key, value] : m_items) {
            if (!first)
                text += ", ";
            first = false;
            text += itemText(key.getObject()) + ": " + itemText(value.getObject());
        }
        return text + "}";
    }
    void internalDispose() override { m_items.clear(); }

private:
    static ErrCode notFound(IBaseObject* key)
    {
        return makeErrorInfo(OPENDAQ_ERR_NOTFOUND,
                             "The key " + itemText(key) + " is not in the dictionary.");
    }

    // The list is filled completely before the out parameter is written, so a failure halfway
    // leaves that parameter untouched. The id is passed on, so the new list applies the same type
    // check to each entry.
    template <class Select>
    ErrCode collect(IList** out, const IntfID& elementId, Select select) const
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] {
            auto list = ListPtr<IBaseObject>::adopt(createObject<IList, ListImpl>(elementId));
            for (const auto& entry : m_items)
                checkErrorInfo(list->pushBack(select(entry)));
            *out = list.detach();
        });
    }

    IntfID m_keyId;
    IntfID m_valueId;
    // Iteration follows insertion order, which fixes the order of the text form and of the key and
    // value lists.
    tsl::ordered_map<BaseObjectPtr, BaseObjectPtr, KeyHash, KeyEqual> m_items;
    bool m_frozen = false;
};

} // namespace

// The element id is fixed for the life of the list; IBaseObject::Id gives a list that takes any
// object.
ErrCode createListWithElementType(IList** obj, const IntfID& elementId)
{
    return createObjectChecked<IList, ListImpl>(obj, elementId);
}

ErrCode createDictWithExpectedTypes(IDict** obj, const IntfID& keyId, const IntfID& valueId)
{
    return createObjectChecked<IDict, DictImpl>(obj, keyId, valueId);
}

} // namespace daq
