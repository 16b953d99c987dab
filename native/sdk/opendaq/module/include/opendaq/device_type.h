#pragma once

#include <coreobjects/property_object_ptr.h>

namespace daq {

// A kind of device a module can create; connection strings starting with "<prefix>://" are its.
struct IDeviceType : IBaseObject
{
    DAQ_INTERFACE(IDeviceType, IBaseObject)
    virtual ErrCode getId(IString** id) = 0;
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode getDescription(IString** description) = 0;
    virtual ErrCode getConnectionStringPrefix(IString** prefix) = 0;
    // A new copy each call, so that a caller may change it freely.
    virtual ErrCode createDefaultConfig(IPropertyObject** config) = 0;
};

class DeviceTypePtr : public ObjectPtr<IDeviceType>
{
public:
    using ObjectPtr<IDeviceType>::ObjectPtr;
    DeviceTypePtr(const ObjectPtr<IDeviceType>& other) : ObjectPtr<IDeviceType>(other) {}
    static DeviceTypePtr adopt(IDeviceType* obj)
    {
        return DeviceTypePtr(ObjectPtr<IDeviceType>::adopt(obj));
    }
    StringPtr getId() const { return text(&IDeviceType::getId); }
    StringPtr getName() const { return text(&IDeviceType::getName); }
    StringPtr getDescription() const { return text(&IDeviceType::getDescription); }
    StringPtr getConnectionStringPrefix() const
    {
        return text(&IDeviceType::getConnectionStringPrefix);
    }
    PropertyObjectPtr createDefaultConfig() const
    {
        IPropertyObject* config = nullptr;
        checkErrorInfo(object()->createDefaultConfig(&config));
        return PropertyObjectPtr::adopt(config);
    }

private:
    StringPtr text(ErrCode (IDeviceType::*getter)(IString**)) const
    {
        IString* value = nullptr;
        checkErrorInfo((object()->*getter)(&value));
        return StringPtr::adopt(value);
    }
};

template <>
struct InterfaceToSmartPtr<IDeviceType>
{
    using SmartPtr = DeviceTypePtr;
};

// The prefix is given without "://"; the default config may be null (an empty object).
DeviceTypePtr DeviceType(const StringPtr& id, const StringPtr& name, const StringPtr& description,
                         const StringPtr& prefix, const PropertyObjectPtr& defaultConfig = nullptr);

// Whether the connection string is "<prefix>://...".
bool connectionStringHasPrefix(const StringPtr& connectionString, const StringPtr& prefix);

} // namespace daq
