/*
 * Wraps the raw, code-returning dictionary calls in typed ones that throw on failure. Keys and
 * values go in as borrowed IBaseObject pointers, and what comes back carries a reference that the
 * typed result takes over. The wrapper adds no state of its own, so several DictPtrs, even with
 * different template types, can refer to one dictionary.
 */
#pragma once

#include <coretypes/list_ptr.h>

namespace daq {

ErrCode createDictWithExpectedTypes(IDict** obj, const IntfID& keyId, const IntfID& valueId);

// A dictionary seen with keys of KeyIntf and values of ValueIntf; insertion order is kept.
template <class KeyIntf = IBaseObject, class ValueIntf = IBaseObject>
class DictPtr : public ObjectPtr<IDict>
{
public:
    using KeyPtr = typename InterfaceToSmartPtr<KeyIntf>::SmartPtr;
    using ValuePtr = typename InterfaceToSmartPtr<ValueIntf>::SmartPtr;

    using ObjectPtr<IDict>::ObjectPtr;
    // Takes any IDict: its key and value types are not compared with the template's here, so the
    // caller must know that they fit.
    DictPtr(const ObjectPtr<IDict>& other) : ObjectPtr<IDict>(other) {}
    DictPtr(ObjectPtr<IDict>&& other) noexcept : ObjectPtr<IDict>(std::move(other)) {}
    static DictPtr adopt(IDict* obj) { return DictPtr(ObjectPtr<IDict>::adopt(obj)); }

    // NotFoundException for a missing key.
    ValuePtr get(const ObjectPtr<KeyIntf>& key) const
    {
        IBaseObject* value = nullptr;
        // A failure throws here, before toValue runs, so only a reference from a successful call
        // is taken over.
        checkErrorInfo(object()->get(base(key), &value));
        return toValue(value);
    }
    // Unlike std::map, a missing key throws instead of adding an entry.
    ValuePtr operator[](const ObjectPtr<KeyIntf>& key) const { return get(key); }
    // Const refers to the pointer, which stays the same; the dictionary behind it does change.
    void set(const ObjectPtr<KeyIntf>& key, const ObjectPtr<ValueIntf>& value) const
    {
        checkErrorInfo(object()->set(base(key), base(value)));
    }
    ValuePtr remove(const ObjectPtr<KeyIntf>& key) const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(object()->remove(base(key), &value));
        return toValue(value);
    }
    void deleteItem(const ObjectPtr<KeyIntf>& key) const
    {
        checkErrorInfo(object()->deleteItem(base(key)));
    }
    bool hasKey(const ObjectPtr<KeyIntf>& key) const
    {
        Bool has = False;
        checkErrorInfo(object()->hasKey(base(key), &has));
        return has != False;
    }
    void clear() const { checkErrorInfo(object()->clear()); }
    SizeT getCount() const
    {
        SizeT count = 0;
        checkErrorInfo(object()->getCount(&count));
        return count;
    }
    ListPtr<KeyIntf> getKeyList() const
    {
        IList* keys = nullptr;
        checkErrorInfo(object()->getKeyList(&keys));
        return ListPtr<KeyIntf>::adopt(keys);
    }
    ListPtr<ValueIntf> getValueList() const
    {
        IList* values = nullptr;
        checkErrorInfo(object()->getValueList(&values));
        return ListPtr<ValueIntf>::adopt(values);
    }

private:
    // A plain upcast that adds no reference, so ptr must stay alive during the call that receives
    // the result.
    template <class Intf>
    static IBaseObject* base(const ObjectPtr<Intf>& ptr)
    {
        return static_cast<IBaseObject*>(ptr.getObject());
    }

    static ValuePtr toValue(IBaseObject* value) { return adoptAs<ValueIntf, ValuePtr>(value); }
};

// Lets dictionaries nest: with IDict as ValueIntf, get returns a DictPtr<IBaseObject,
// IBaseObject>, so the inner types have to be named again by the caller.
template <>
struct InterfaceToSmartPtr<IDict>
{
    using SmartPtr = DictPtr<IBaseObject, IBaseObject>;
};

template <class KeyIntf = IBaseObject, class ValueIntf = IBaseObject>
DictPtr<KeyIntf, ValueIntf> Dict()
{
    IDict* dict = nullptr;
    // The interface ids hand the template types on to the new dictionary itself, which otherwise
    // would not know them.
    checkErrorInfo(createDictWithExpectedTypes(&dict, KeyIntf::Id, ValueIntf::Id));
    return DictPtr<KeyIntf, ValueIntf>::adopt(dict);
}

} // namespace daq
