/*
 * Gives typed access to an IList, whose raw interface deals only in IBaseObject. Items going in
 * are passed as their base interface; items coming out arrive with a reference that toItem takes
 * over and converts to the smart pointer of ItemIntf. Each error code goes through checkErrorInfo,
 * so failures surface as exceptions. The List functions create a list bound to the item interface,
 * and the iterator reads it by index.
 */
#pragma once

#include <coretypes/containers.h>
#include <coretypes/value_ptrs.h>
#include <initializer_list>

namespace daq {

// Raw factory; elementId is the interface every item must have (IBaseObject for any).
ErrCode createListWithElementType(IList** obj, const IntfID& elementId);

// A list whose items are seen as ItemIntf.
template <class ItemIntf = IBaseObject>
class ListPtr : public ObjectPtr<IList>
{
public:
    using ItemPtr = typename InterfaceToSmartPtr<ItemIntf>::SmartPtr;

    using ObjectPtr<IList>::ObjectPtr;
    // Inherited constructors leave out the base's copy and move, so these two let a plain
    // ObjectPtr<IList> become a ListPtr.
    ListPtr(const ObjectPtr<IList>& other) : ObjectPtr<IList>(other) {}
    ListPtr(ObjectPtr<IList>&& other) noexcept : ObjectPtr<IList>(std::move(other)) {}
    static ListPtr adopt(IList* obj) { return ListPtr(ObjectPtr<IList>::adopt(obj)); }

    SizeT getCount() const
    {
        SizeT count = 0;
        checkErrorInfo(object()->getCount(&count));
        return count;
    }
    bool empty() const { return getCount() == 0; }

    // OutOfRangeException past the end.
    ItemPtr getItemAt(SizeT index) const
    {
        IBaseObject* item = nullptr;
        checkErrorInfo(object()->getItemAt(index, &item));
        return toItem(item);
    }
    ItemPtr operator[](SizeT index) const { return getItemAt(index); }

    void setItemAt(SizeT index, const ObjectPtr<ItemIntf>& item) const
    {
        checkErrorInfo(object()->setItemAt(index, asBase(item)));
    }
    void pushBack(const ObjectPtr<ItemIntf>& item) const
    {
        checkErrorInfo(object()->pushBack(asBase(item)));
    }
    void pushFront(const ObjectPtr<ItemIntf>& item) const
    {
        checkErrorInfo(object()->pushFront(asBase(item)));
    }
    void insertAt(SizeT index, const ObjectPtr<ItemIntf>& item) const
    {
        checkErrorInfo(object()->insertAt(index, asBase(item)));
    }
    // The item has left the list before toItem converts it, so a failed conversion does not put it
    // back.
    ItemPtr popBack() const
    {
        IBaseObject* item = nullptr;
        checkErrorInfo(object()->popBack(&item));
        return toItem(item);
    }
    ItemPtr popFront() const
    {
        IBaseObject* item = nullptr;
        checkErrorInfo(object()->popFront(&item));
        return toItem(item);
    }
    ItemPtr removeAt(SizeT index) const
    {
        IBaseObject* item = nullptr;
        checkErrorInfo(object()->removeAt(index, &item));
        return toItem(item);
    }
    void deleteAt(SizeT index) const { checkErrorInfo(object()->deleteAt(index)); }
    void clear() const { checkErrorInfo(object()->clear()); }

    IntfID getElementInterfaceId() const
    {
        IntfID id;
        checkErrorInfo(object()->getElementInterfaceId(&id));
        return id;
    }

    // Holds a pointer to the ListPtr, not to the list, so that ListPtr must outlive the iterator.
    // Dereferencing fetches the item anew and returns it by value. Comparison looks at the index
    // alone, so only iterators of one list may be compared.
    class Iterator
    {
    public:
        Iterator(const ListPtr* list, SizeT index) : m_list(list), m_index(index) {}
        ItemPtr operator*() const { return m_list->getItemAt(m_index); }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const ListPtr* m_list;
        SizeT m_index;
    };
    Iterator begin() const { return Iterator(this, 0); }
    // The count is read once, when end() is called; removing items during a loop makes a later
    // getItemAt run past the end and throw.
    Iterator end() const { return Iterator(this, getCount()); }

private:
    static IBaseObject* asBase(const ObjectPtr<ItemIntf>& item)
    {
        return static_cast<IBaseObject*>(item.getObject());
    }

    // A null item comes back unassigned, while an item without ItemIntf throws. The reference is
    // given back in that case too.
    static ItemPtr toItem(IBaseObject* item) { return adoptAs<ItemIntf, ItemPtr>(item); }
};

// Lists found inside other containers come out as ListPtr<IBaseObject>; asPtr<IList,
// ListPtr<IString>>() picks another item type.
template <>
struct InterfaceToSmartPtr<IList>
{
    using SmartPtr = ListPtr<IBaseObject>;
};

template <class ItemIntf = IBaseObject>
ListPtr<ItemIntf> List()
{
    IList* list = nullptr;
    checkErrorInfo(createListWithElementType(&list, ItemIntf::Id));
    return ListPtr<ItemIntf>::adopt(list);
}

// Items may be plain values that fit ItemIntf, e.g. List<IInteger>({1, 2}). If one pushBack
// throws, the local list releases what was built so far.
template <class ItemIntf = IBaseObject>
ListPtr<ItemIntf> List(std::initializer_list<ObjectPtr<ItemIntf>> items)
{
    auto list = List<ItemIntf>();
    for (const auto& item : items)
        list.pushBack(item);
    return list;
}

} // namespace daq
