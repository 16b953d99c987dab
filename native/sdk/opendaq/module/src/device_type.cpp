/*
 * Implements the device type, an object whose members are set once in its constructor, and the
 * test that matches a connection string to a prefix. The factory fills in missing texts, the
 * constructor rejects a missing id or prefix, and each request for a default configuration gets a
 * fresh copy of the stored template.
 */
#include <coreobjects/property_ptr.h>
#include <coretypes/implementation.h>
#include <opendaq/device_type.h>

namespace daq {

namespace {

// Properties are immutable and shared; the values set on the template are copied over.
PropertyObjectPtr copyConfig(const PropertyObjectPtr& source)
{
    // A type without a template still yields an object, so callers need no null check.
    if (!source.assigned())
        return PropertyObject();
    auto copy = PropertyObject(source.getClassName().toStdString());
    for (const auto& property : source.getAllProperties()) {
        copy.addProperty(property);
        const auto name = property.getName();
        // Reads the current value, not the default: if a property defaults to 1500 and the
        // template was set to 3000, the copy gets 3000. Unassigned values are skipped.
        const auto value = source.getPropertyValue(name);
        if (value.assigned())
            copy.setPropertyValue(name, value);
    }
    return copy;
}

class DeviceTypeImpl final : public ImplementationOf<IDeviceType>
{
public:
    DeviceTypeImpl(StringPtr id, StringPtr name, StringPtr description, StringPtr prefix,
                   PropertyObjectPtr defaultConfig)
        : m_id(std::move(id)), m_name(std::move(name)), m_description(std::move(description)),
          m_prefix(std::move(prefix)), m_defaultConfig(std::move(defaultConfig))
    {
        // The checks read the members because the parameters have already been moved from.
        if (!m_id.assigned() || m_id.getLength() == 0)
            throw InvalidParameterException("A device type needs an id.");
        if (!m_prefix.assigned() || m_prefix.getLength() == 0)
            throw InvalidParameterException("The device type \"" + m_id.toStdString() +
                                            "\" needs a connection string prefix.");
    }
    ErrCode getId(IString** id) override { return writeOut(id, m_id.addRefAndReturn()); }
    ErrCode getName(IString** name) override { return writeOut(name, m_name.addRefAndReturn()); }
    ErrCode getDescription(IString** description) override
    {
        return writeOut(description, m_description.addRefAndReturn());
    }
    ErrCode getConnectionStringPrefix(IString** prefix) override
    {
        return writeOut(prefix, m_prefix.addRefAndReturn());
    }
    ErrCode createDefaultConfig(IPropertyObject** config) override
    {
        OPENDAQ_PARAM_NOT_NULL(config);
        // daqTry turns an exception into a result code, and detach passes the copy's reference to
        // the caller.
        return daqTry([&] { *config = copyConfig(m_defaultConfig).detach(); });
    }

private:
    StringPtr m_id;
    StringPtr m_name;
    StringPtr m_description;
    StringPtr m_prefix;
    PropertyObjectPtr m_defaultConfig;
};

} // namespace

DeviceTypePtr DeviceType(const StringPtr& id, const StringPtr& name, const StringPtr& description,
                         const StringPtr& prefix, const PropertyObjectPtr& defaultConfig)
{
    // A null name falls back to the id and a null description to an empty string. Id and prefix go
    // through as given, and the constructor throws if either is null or empty.
    return DeviceTypePtr::adopt(createObject<IDeviceType, DeviceTypeImpl>(
        id, name.assigned() ? name : id, description.assigned() ? description : String(""), prefix,
        defaultConfig));
}

bool connectionStringHasPrefix(const StringPtr& connectionString, const StringPtr& prefix)
{
    if (!connectionString.assigned() || !prefix.assigned())
        return false;
    const std::string text = connectionString.toStdString();
    const std::string head = prefix.toStdString() + "://";
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

} // namespace daq
