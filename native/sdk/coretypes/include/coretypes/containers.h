#pragma once

#include <coretypes/coretype.h>

namespace daq {

// An ordered list of objects; items may be null. Items are checked against the element
// interface given at creation (OPENDAQ_ERR_INVALIDTYPE otherwise).
struct IList : IBaseObject
{
    DAQ_INTERFACE(IList, IBaseObject)
    virtual ErrCode getItemAt(SizeT index, IBaseObject** obj) = 0;
    virtual ErrCode getCount(SizeT* size) = 0;
    virtual ErrCode setItemAt(SizeT index, IBaseObject* obj) = 0;
    virtual ErrCode pushBack(IBaseObject* obj) = 0;
    virtual ErrCode pushFront(IBaseObject* obj) = 0;
    virtual ErrCode popBack(IBaseObject** obj) = 0;
    virtual ErrCode popFront(IBaseObject** obj) = 0;
    virtual ErrCode insertAt(SizeT index, IBaseObject* obj) = 0;
    virtual ErrCode removeAt(SizeT index, IBaseObject** obj) = 0;
    virtual ErrCode deleteAt(SizeT index) = 0;
    virtual ErrCode clear() = 0;
    virtual ErrCode getElementInterfaceId(IntfID* id) = 0;
};

// A dictionary that keeps its keys in insertion order. Keys are compared with equals and
// hashed with getHashCode; setting an existing key replaces the value in place.
struct IDict : IBaseObject
{
    DAQ_INTERFACE(IDict, IBaseObject)
    virtual ErrCode get(IBaseObject* key, IBaseObject** value) = 0;
    virtual ErrCode set(IBaseObject* key, IBaseObject* value) = 0;
    virtual ErrCode remove(IBaseObject* key, IBaseObject** value) = 0;
    virtual ErrCode deleteItem(IBaseObject* key) = 0;
    virtual ErrCode clear() = 0;
    virtual ErrCode getCount(SizeT* size) = 0;
    virtual ErrCode hasKey(IBaseObject* key, Bool* hasKey) = 0;
    virtual ErrCode getKeyList(IList** keys) = 0;
    virtual ErrCode getValueList(IList** values) = 0;
    virtual ErrCode getKeyInterfaceId(IntfID* id) = 0;
    virtual ErrCode getValueInterfaceId(IntfID* id) = 0;
};

} // namespace daq
