#pragma once

#include <opendaq/device_impl.h>
#include <opendaq/module_impl.h>

namespace daq::testing {

// A module as a device module writes one: one device type "testdev" with prefix "testdev", two
// discoverable devices, one function block type.
class TestModule final : public Module
{
public:
    explicit TestModule(const ContextPtr& context)
        : Module(String("Test module"), {1, 2, 3}, context, String("TestModule"))
    {}

protected:
    ListPtr<IPropertyObject> onGetAvailableDevices() override
    {
        auto devices = List<IPropertyObject>();
        for (const char* serial : {"A", "B"}) {
            auto info = DeviceInfo(String(std::string("testdev://") + serial),
                                   String(std::string("Test device ") + serial));
            info.setDeviceType(String("testdev"));
            devices.pushBack(info);
        }
        return devices;
    }
    DictPtr<IString, IDeviceType> onGetAvailableDeviceTypes() override
    {
        auto config = PropertyObject();
        config.addProperty(IntProperty("Channels", 2));
        auto types = Dict<IString, IDeviceType>();
        types.set("testdev",
                  DeviceType(String("testdev"), String("Test device"),
                             String("Made by the test module"), String("testdev"), config));
        return types;
    }
    DevicePtr onCreateDevice(const StringPtr& connectionString, const ComponentPtr& parent,
                             const PropertyObjectPtr& config) override
    {
        DAQLOG_I(m_loggerComponent, "Creating {}", connectionString.toStdString());
        auto device = Device(m_context, parent, String("testdev"));
        // The config is passed through unchanged: tests read it back from the device.
        if (config.assigned())
            device.addProperty(ObjectProperty("GivenConfig", config));
        return device;
    }
    DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes() override
    {
        auto types = Dict<IString, IFunctionBlockType>();
        types.set("TestScaler",
                  FunctionBlockType(String("TestScaler"), String("Scaler"), String("")));
        return types;
    }
    FunctionBlockPtr onCreateFunctionBlock(const StringPtr& typeId, const ComponentPtr& parent,
                                           const StringPtr& localId,
                                           const PropertyObjectPtr&) override
    {
        if (typeId.toStdString() != "TestScaler")
            return nullptr;
        return FunctionBlock(FunctionBlockType(typeId, typeId, String("")), m_context, parent,
                             localId);
    }
};

} // namespace daq::testing
