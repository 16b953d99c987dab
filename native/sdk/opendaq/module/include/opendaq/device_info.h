#pragma once

#include <coreobjects/property_object_ptr.h>
#include <coreobjects/property_ptr.h>
#include <coretypes/list_ptr.h>
#include <string>
#include <vector>

namespace daq {

// Which connections a server offers or a client holds (openDAQ's numbers).
enum class ProtocolType : Int
{
    Unknown = 0,
    Configuration = 1,
    Streaming = 2,
    ConfigurationAndStreaming = 3,
};

namespace detail {
// Typed access to the named values of a plain property object.
class NamedValues : public PropertyObjectPtr
{
public:
    using PropertyObjectPtr::PropertyObjectPtr;
    NamedValues(const PropertyObjectPtr& other) : PropertyObjectPtr(other) {}

protected:
    StringPtr text(const char* name) const { return getPropertyValue(name).asPtr<IString>(); }
    Int integer(const char* name) const
    {
        return getPropertyValue(name).asPtr<IInteger>().getValue();
    }
    template <class Item = IBaseObject>
    ListPtr<Item> items(const char* name) const
    {
        return getPropertyValue(name).template asPtr<IList, ListPtr<Item>>();
    }
    void set(const char* name, const BaseObjectPtr& value) const { setPropertyValue(name, value); }
};
} // namespace detail

// One protocol a device's server offers: its id ("OpenDAQNativeConfiguration"), name, type,
// prefix, connection strings and addresses.
class ServerCapabilityPtr : public detail::NamedValues
{
public:
    using NamedValues::NamedValues;
    StringPtr getProtocolId() const { return text("protocolId"); }
    StringPtr getProtocolName() const { return text("protocolName"); }
    ProtocolType getProtocolType() const { return ProtocolType(integer("protocolType")); }
    StringPtr getPrefix() const { return text("prefix"); }
    StringPtr getConnectionString() const { return text("connectionString"); }
    ListPtr<IString> getConnectionStrings() const { return items<IString>("connectionStrings"); }
    ListPtr<IString> getAddresses() const { return items<IString>("addresses"); }
    void setProtocolName(const StringPtr& v) const { set("protocolName", v); }
    void setPrefix(const StringPtr& v) const { set("prefix", v); }
    // The first connection string added is also the capability's main one.
    void addConnectionString(const StringPtr& connectionString) const;
    void addAddress(const StringPtr& address) const;
};

// A client connected to a device's server.
class ConnectedClientInfoPtr : public detail::NamedValues
{
public:
    using NamedValues::NamedValues;
    StringPtr getAddress() const { return text("Address"); }
    ProtocolType getProtocolType() const { return ProtocolType(integer("ProtocolType")); }
    StringPtr getProtocolName() const { return text("ProtocolName"); }
    StringPtr getClientTypeName() const { return text("ClientType"); }
    StringPtr getHostName() const { return text("HostName"); }
};

/*
 * What a device tells about itself. It is a property object: custom properties are added
 * beside the standard ones and read with the usual property calls.
 */
class DeviceInfoPtr : public detail::NamedValues
{
public:
    using NamedValues::NamedValues;
    StringPtr getName() const { return text("name"); }
    StringPtr getConnectionString() const { return text("connectionString"); }
    StringPtr getManufacturer() const { return text("manufacturer"); }
    StringPtr getModel() const { return text("model"); }
    StringPtr getSerialNumber() const { return text("serialNumber"); }
    StringPtr getLocation() const { return text("location"); }
    // The device type's id; empty when unknown.
    StringPtr getDeviceType() const { return text("deviceType"); }
    // Names of the standard fields a client may change ("name", "location" by default).
    ListPtr<IString> getChangeableFields() const { return items<IString>("changeableFields"); }
    ListPtr<IPropertyObject> getServerCapabilities() const
    {
        return items<IPropertyObject>("serverCapabilities");
    }
    bool hasServerCapability(const StringPtr& protocolId) const;
    ServerCapabilityPtr getServerCapability(const StringPtr& protocolId) const;
    ListPtr<IPropertyObject> getConnectedClientsInfo() const
    {
        return items<IPropertyObject>("activeClientConnections");
    }
    // The standard fields' names, so that custom properties can be told apart.
    static const std::vector<std::string>& standardFields();
    ListPtr<IProperty> getCustomInfoProperties() const;
};

// The writable side a device fills in.
class DeviceInfoConfigPtr : public DeviceInfoPtr
{
public:
    using DeviceInfoPtr::DeviceInfoPtr;
    void setName(const StringPtr& v) const { set("name", v); }
    void setConnectionString(const StringPtr& v) const { set("connectionString", v); }
    void setManufacturer(const StringPtr& v) const { set("manufacturer", v); }
    void setModel(const StringPtr& v) const { set("model", v); }
    void setSerialNumber(const StringPtr& v) const { set("serialNumber", v); }
    void setLocation(const StringPtr& v) const { set("location", v); }
    void setDeviceType(const StringPtr& typeId) const { set("deviceType", typeId); }
    // A capability with the same protocol id is refused (DuplicateItem).
    void addServerCapability(const ServerCapabilityPtr& capability) const;
    void removeServerCapability(const StringPtr& protocolId) const;
    void addConnectedClient(const ConnectedClientInfoPtr& client) const;
    void clearConnectedClients() const;
};

DeviceInfoConfigPtr DeviceInfo(const StringPtr& connectionString, const StringPtr& name = "");
ServerCapabilityPtr ServerCapability(const StringPtr& protocolId, const StringPtr& protocolName,
                                     ProtocolType protocolType);
ConnectedClientInfoPtr ConnectedClientInfo(const StringPtr& address, ProtocolType protocolType,
                                           const StringPtr& protocolName,
                                           const StringPtr& clientTypeName,
                                           const StringPtr& hostName);

} // namespace daq
