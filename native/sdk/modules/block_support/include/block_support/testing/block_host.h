#pragma once

#include <block_support/samples.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <opendaq/device_impl.h>
#include <opendaq/module_manager.h>
#include <opendaq/packet_reader.h>
#include <opendaq/sample_conversion.h>
#include <unistd.h>
#include <vector>

// Test helpers: a device that adds function blocks through its context's module manager,
// and a producer of a value signal with a linear time domain fed by hand.
namespace daq::blocks::testing {

class HostDevice final : public GenericDevice<>
{
public:
    using GenericDevice<>::GenericDevice;

protected:
    bool allowAddFunctionBlocksFromModules() override { return true; }
    DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes() override
    {
        return moduleManager().getAvailableFunctionBlockTypes();
    }
};

// A context with a module manager and one host device; disposing the context at the end
// breaks the context ↔ manager ↔ module cycle.
struct Host
{
    ModuleManagerPtr manager = ModuleManager(String(""));
    ContextPtr context = Context(nullptr, nullptr, manager);
    DevicePtr device;

    template <class MakeModule>
    explicit Host(MakeModule makeModule)
    {
        manager.addModule(makeModule(context));
        device = DevicePtr::adopt(createObject<IDevice, HostDevice>(context, nullptr, "host"));
    }
    ~Host()
    {
        device.dispose();
        device = nullptr;
        context.dispose();
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// A temporary module folder holding a link to one module library.
struct ModuleFolder
{
    std::filesystem::path path;

    explicit ModuleFolder(const std::filesystem::path& moduleFile)
        : path(std::filesystem::temp_directory_path() /
               ("daq_blocks_" + std::to_string(::getpid()) + "_" + moduleFile.filename().string()))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        std::filesystem::create_symlink(moduleFile, path / moduleFile.filename());
    }
    ~ModuleFolder() { std::filesystem::remove_all(path); }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;
};

// A host whose module manager loads one module library from a folder of its own, as an
// instance loads its module path.
struct LoadedHost
{
    ModuleFolder folder;
    ModuleManagerPtr manager = ModuleManager(String(folder.path.string()));
    ContextPtr context = Context(nullptr, nullptr, manager);
    DevicePtr device;

    explicit LoadedHost(const std::filesystem::path& moduleFile) : folder(moduleFile)
    {
        manager.loadModules(context);
        device = DevicePtr::adopt(createObject<IDevice, HostDevice>(context, nullptr, "host"));
    }
    ~LoadedHost()
    {
        device.dispose();
        device = nullptr;
        context.dispose();
    }
    LoadedHost(const LoadedHost&) = delete;
    LoadedHost& operator=(const LoadedHost&) = delete;
};

// A value signal (float64 unless told) over a time signal of 1 µs ticks.
struct Producer
{
    SignalPtr time;
    SignalPtr value;
    int64_t delta;
    int64_t nextTick = 0;

    Producer(const ContextPtr& context, double sampleRate, const char* name = "value",
             SampleType type = SampleType::Float64, const UnitPtr& unit = nullptr)
        : time(Signal(context, nullptr, String(std::string(name) + "_time"))),
          value(Signal(context, nullptr, String(name))),
          delta(static_cast<int64_t>(std::llround(1e6 / sampleRate)))
    {
        time.setDescriptor(DataDescriptorBuilder()
                               .setName("time")
                               .setSampleType(SampleType::Int64)
                               .setRule(LinearDataRule(delta, 0))
                               .setTickResolution(Ratio(1, 1000000))
                               .setOrigin("1970-01-01T00:00:00Z")
                               .setUnit(Unit("s", -1, "second", "time"))
                               .build());
        auto builder = DataDescriptorBuilder().setName(String(name)).setSampleType(type);
        if (unit.assigned())
            builder.setUnit(unit);
        value.setDescriptor(builder.build());
        value.setDomainSignal(time);
    }
    ~Producer()
    {
        value.dispose();
        time.dispose();
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    void send(const std::vector<double>& samples)
    {
        const auto domain = DataPacket(time.getDescriptor(), samples.size(), nextTick);
        nextTick += static_cast<int64_t>(samples.size()) * delta;
        const auto packet = DataPacketWithDomain(domain, value.getDescriptor(), samples.size());
        visitNumericSampleType(packet.getDataDescriptor().getSampleType(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            std::vector<T> raw(samples.begin(), samples.end());
            if (!raw.empty())
                std::memcpy(packet.getRawData(), raw.data(), raw.size() * sizeof(T));
        });
        time.sendPacket(domain);
        value.sendPacket(packet);
    }
};

inline std::vector<double> sine(double frequency, double amplitude, double sampleRate, size_t count,
                                size_t start = 0)
{
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = amplitude *
                 std::sin(2.0 * M_PI * frequency * static_cast<double>(start + i) / sampleRate);
    return out;
}

// Every sample of every data packet a reader has queued, as doubles.
inline std::vector<double> drainValues(const PacketReaderPtr& reader)
{
    std::vector<double> all;
    std::vector<double> values;
    for (const auto& packet : reader.readAll()) {
        if (packet.getType() != PacketType::Data)
            continue;
        readValues(packet.asPtr<IDataPacket>(), values);
        all.insert(all.end(), values.begin(), values.end());
    }
    return all;
}

inline DictPtr<IString, IFunctionBlockType> availableTypes(const DevicePtr& device)
{
    IDict* types = nullptr;
    checkErrorInfo(device->getAvailableFunctionBlockTypes(&types));
    return DictPtr<IString, IFunctionBlockType>::adopt(types);
}

inline ComponentPtr child(const ComponentPtr& parent, const std::string& path)
{
    return parent.findComponent(String(path));
}

inline std::string statusText(const ComponentPtr& component, const char* name = "ComponentStatus")
{
    return component.getStatusContainer().getStatus(String(name)).getValue().toStdString();
}

} // namespace daq::blocks::testing
