/*
 * Builds the property objects that describe a device, its server capabilities and its connected
 * clients, and implements the lookups and edits on their lists. The factory functions at the end
 * create every field with a default; the typed getters and setters then reach those fields by
 * name, so the names here and in the header must stay identical. List edits never change a stored
 * list in place: they build a new one and set it as the property's value.
 */
#include <opendaq/device_info.h>

#include <algorithm>

namespace daq {

namespace {

PropertyObjectPtr namedValues(std::string_view className)
{
    return PropertyObject(className);
}

// Expects name to be an existing list property. With [a, b] stored and c as the item, the value
// becomes [a, b, c], so order of insertion is kept.
void appendTo(const PropertyObjectPtr& object, const char* name, const BaseObjectPtr& item)
{
    // Lists are values: write back a grown copy so that the property's default stays untouched.
    const auto current = object.getPropertyValue(name).asPtr<IList, ListPtr<IBaseObject>>();
    auto grown = List<IBaseObject>();
    for (const auto& existing : current)
        grown.pushBack(existing);
    grown.pushBack(item);
    object.setPropertyValue(name, grown);
}

} // namespace

void ServerCapabilityPtr::addConnectionString(const StringPtr& connectionString) const
{
    if (!connectionString.assigned())
        throw InvalidParameterException("A connection string cannot be null.");
    if (getConnectionString().getLength() == 0)
        set("connectionString", connectionString);
    appendTo(*this, "connectionStrings", connectionString);
}

void ServerCapabilityPtr::addAddress(const StringPtr& address) const
{
    if (!address.assigned())
        throw InvalidParameterException("An address cannot be null.");
    appendTo(*this, "addresses", address);
}

// Must name every field that DeviceInfo() adds; one left out here would be reported as a custom
// property.
const std::vector<std::string>& DeviceInfoPtr::standardFields()
{
    // Built on the first call and kept for the life of the program, so returning a reference is
    // sound.
    static const std::vector<std::string> fields{"name",
                                                 "connectionString",
                                                 "manufacturer",
                                                 "model",
                                                 "serialNumber",
                                                 "location",
                                                 "deviceType",
                                                 "changeableFields",
                                                 "serverCapabilities",
                                                 "activeClientConnections"};
    return fields;
}

ListPtr<IProperty> DeviceInfoPtr::getCustomInfoProperties() const
{
    const auto& standard = standardFields();
    auto custom = List<IProperty>();
    // Compares by exact name, so a property whose name differs from a standard one only in case
    // counts as custom.
    for (const auto& property : getAllProperties())
        if (std::find(standard.begin(), standard.end(), property.getName().toStdString()) ==
            standard.end())
            custom.pushBack(property);
    return custom;
}

// Returns the first match; addServerCapability keeps ids unique, so there is at most one among
// those added through it. An unknown id throws, so ask hasServerCapability first when absence is a
// normal case.
ServerCapabilityPtr DeviceInfoPtr::getServerCapability(const StringPtr& protocolId) const
{
    for (const auto& capability : getServerCapabilities()) {
        const ServerCapabilityPtr typed(capability);
        if (typed.getProtocolId().toStdString() == protocolId.toStdString())
            return typed;
    }
    throw NotFoundException("The device has no server capability \"" + protocolId.toStdString() +
                            "\".");
}

bool DeviceInfoPtr::hasServerCapability(const StringPtr& protocolId) const
{
    for (const auto& capability : getServerCapabilities())
        if (ServerCapabilityPtr(capability).getProtocolId().toStdString() ==
            protocolId.toStdString())
            return true;
    return false;
}

void DeviceInfoConfigPtr::addServerCapability(const ServerCapabilityPtr& capability) const
{
    if (!capability.assigned())
        throw InvalidParameterException("A server capability cannot be null.");
    // Checked before the list is touched, so a refused capability leaves the device info as it
    // was. This check is what keeps lookup and removal by id unambiguous.
    if (hasServerCapability(capability.getProtocolId()))
        throw DuplicateItemException("The server capability \"" +
                                     capability.getProtocolId().toStdString() +
                                     "\" is there already.");
    appendTo(*this, "serverCapabilities", capability);
}

// Copies all entries except the matching ones into a new list, keeping their order.
void DeviceInfoConfigPtr::removeServerCapability(const StringPtr& protocolId) const
{
    auto kept = List<IBaseObject>();
    bool found = false;
    for (const auto& capability : getServerCapabilities()) {
        if (ServerCapabilityPtr(capability).getProtocolId().toStdString() ==
            protocolId.toStdString())
            found = true;
        else
            kept.pushBack(capability);
    }
    // Thrown before the write below, so an unknown id changes nothing.
    if (!found)
        throw NotFoundException("The device has no server capability \"" +
                                protocolId.toStdString() + "\".");
    setPropertyValue("serverCapabilities", kept);
}

// Unlike server capabilities, clients are not checked for duplicates: adding the same one twice
// gives two entries.
void DeviceInfoConfigPtr::addConnectedClient(const ConnectedClientInfoPtr& client) const
{
    if (!client.assigned())
        throw InvalidParameterException("A client connection cannot be null.");
    appendTo(*this, "activeClientConnections", client);
}

void DeviceInfoConfigPtr::clearConnectedClients() const
{
    // Sets an empty list as the value; the property itself stays, so getConnectedClientsInfo keeps
    // working.
    setPropertyValue("activeClientConnections", List<IBaseObject>());
}

// Creates all ten standard fields up front, so each getter finds its property even when the device
// never fills it in.
DeviceInfoConfigPtr DeviceInfo(const StringPtr& connectionString, const StringPtr& name)
{
    DeviceInfoConfigPtr info(namedValues("DeviceInfo"));
    // A null string becomes an empty one, so the default values are always real strings.
    const auto text = [](const StringPtr& value) {
        return value.assigned() ? value.toStdString() : std::string();
    };
    info.addProperty(StringProperty("name", text(name)));
    info.addProperty(StringProperty("connectionString", text(connectionString)));
    for (const char* field : {"manufacturer", "model", "serialNumber", "location", "deviceType"})
        info.addProperty(StringProperty(field, ""));
    info.addProperty(
        ListProperty("changeableFields", List<IBaseObject>({String("name"), String("location")})));
    info.addProperty(ListProperty("serverCapabilities", List<IBaseObject>()));
    info.addProperty(ListProperty("activeClientConnections", List<IBaseObject>()));
    return info;
}

// The protocol id is the key for lookup and removal, which is why it alone is mandatory; a null
// name becomes empty.
ServerCapabilityPtr ServerCapability(const StringPtr& protocolId, const StringPtr& protocolName,
                                     ProtocolType protocolType)
{
    if (!protocolId.assigned() || protocolId.getLength() == 0)
        throw InvalidParameterException("A server capability needs a protocol id.");
    ServerCapabilityPtr capability(namedValues("ServerCapability"));
    capability.addProperty(StringProperty("protocolId", protocolId.toStdString()));
    capability.addProperty(
        StringProperty("protocolName", protocolName.assigned() ? protocolName.toStdString() : ""));
    // Stored as a plain integer; getProtocolType casts it back, so ConfigurationAndStreaming
    // travels as 3.
    capability.addProperty(IntProperty("protocolType", Int(protocolType)));
    capability.addProperty(StringProperty("prefix", ""));
    // Must start empty: addConnectionString takes the empty value as the sign that no main string
    // has been chosen yet.
    capability.addProperty(StringProperty("connectionString", ""));
    capability.addProperty(ListProperty("connectionStrings", List<IBaseObject>()));
    capability.addProperty(ListProperty("addresses", List<IBaseObject>()));
    return capability;
}

// These field names start with a capital, unlike those of a server capability: "ProtocolType"
// here, "protocolType" there. The getters of each class depend on that spelling.
ConnectedClientInfoPtr ConnectedClientInfo(const StringPtr& address, ProtocolType protocolType,
                                           const StringPtr& protocolName,
                                           const StringPtr& clientTypeName,
                                           const StringPtr& hostName)
{
    const auto text = [](const StringPtr& value) {
        return value.assigned() ? value.toStdString() : std::string();
    };
    ConnectedClientInfoPtr client(namedValues("ConnectedClientInfo"));
    client.addProperty(StringProperty("Address", text(address)));
    client.addProperty(IntProperty("ProtocolType", Int(protocolType)));
    client.addProperty(StringProperty("ProtocolName", text(protocolName)));
    client.addProperty(StringProperty("ClientType", text(clientTypeName)));
    client.addProperty(StringProperty("HostName", text(hostName)));
    return client;
}

} // namespace daq
