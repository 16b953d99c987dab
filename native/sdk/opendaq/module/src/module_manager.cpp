#include <algorithm>
#include <coretypes/implementation.h>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <opendaq/log.h>
#include <opendaq/module_impl.h>
#include <opendaq/module_manager.h>

namespace daq {

namespace {

constexpr std::string_view ModuleSuffix = ".module.so";

using CreateModuleFn = ErrCode (*)(IModule**, IContext*);
using CheckDependenciesFn = ErrCode (*)(IString**);

std::vector<std::filesystem::path> splitPath(const std::string& text)
{
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(';', start), text.size());
        if (end > start)
            folders.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

bool isModuleFile(const std::filesystem::directory_entry& entry)
{
    const auto name = entry.path().filename().string();
    return entry.is_regular_file() && name.size() > ModuleSuffix.size() &&
           name.compare(name.size() - ModuleSuffix.size(), ModuleSuffix.size(), ModuleSuffix) == 0;
}

std::string describeFailure(ErrCode code)
{
    std::string text = "error 0x";
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4)
        text += Digits[(code >> shift) & 0xF];
    clearErrorInfo();
    return text;
}

// The first module to offer a type id keeps it.
template <class Type>
void mergeInto(const DictPtr<IString, Type>& into, const DictPtr<IString, Type>& from)
{
    const auto keys = from.getKeyList();
    const auto values = from.getValueList();
    for (SizeT i = 0; i < keys.getCount(); ++i)
        if (!into.hasKey(keys[i]))
            into.set(keys[i], values[i]);
}

class ModuleManagerImpl final : public ImplementationOf<IModuleManager>
{
public:
    explicit ModuleManagerImpl(StringPtr modulePath)
        : m_folders(splitPath(modulePath.assigned() ? modulePath.toStdString() : std::string()))
    {}

    ErrCode loadModules(IContext* context) override
    {
        OPENDAQ_PARAM_NOT_NULL(context);
        return daqTry([&] {
            const ContextPtr ctx(context);
            const auto logger = ctx.getLogger();
            const auto log = logger.assigned() ? logger.getOrAddComponent(String("ModuleManager"))
                                               : LoggerComponentPtr();
            for (const auto& file : moduleFiles(log))
                loadLibrary(file, ctx, log);
        });
    }
    ErrCode addModule(IModule* module) override
    {
        OPENDAQ_PARAM_NOT_NULL(module);
        std::lock_guard lock(m_mutex);
        m_modules.emplace_back(module);
        return OPENDAQ_SUCCESS;
    }
    ErrCode getModules(IList** out) override
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] {
            auto list = List<IModule>();
            for (const auto& module : snapshot())
                list.pushBack(module);
            *out = list.detach();
        });
    }
    ErrCode getAvailableDevices(IList** out) override
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] {
            auto list = List<IPropertyObject>();
            for (const auto& module : snapshot())
                for (const auto& info : module.getAvailableDevices())
                    list.pushBack(info);
            *out = list.detach();
        });
    }
    ErrCode getAvailableDeviceTypes(IDict** out) override
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] {
            auto dict = Dict<IString, IDeviceType>();
            for (const auto& module : snapshot())
                mergeInto(dict, module.getAvailableDeviceTypes());
            *out = dict.detach();
        });
    }
    ErrCode createDevice(IDevice** device, IString* connectionString, IComponent* parent,
                         IPropertyObject* config) override
    {
        OPENDAQ_PARAM_NOT_NULL(device);
        OPENDAQ_PARAM_NOT_NULL(connectionString);
        return daqTry([&] {
            const StringPtr text(connectionString);
            for (const auto& module : snapshot())
                for (const auto& type : module.getAvailableDeviceTypes().getValueList())
                    if (connectionStringHasPrefix(text, type.getConnectionStringPrefix())) {
                        *device =
                            module
                                .createDevice(text, ComponentPtr(parent), PropertyObjectPtr(config))
                                .detach();
                        return;
                    }
            throw NotFoundException("No module supports the connection string \"" +
                                    text.toStdString() + "\".");
        });
    }
    ErrCode getAvailableFunctionBlockTypes(IDict** out) override
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] {
            auto dict = Dict<IString, IFunctionBlockType>();
            for (const auto& module : snapshot())
                mergeInto(dict, module.getAvailableFunctionBlockTypes());
            *out = dict.detach();
        });
    }
    ErrCode createFunctionBlock(IFunctionBlock** functionBlock, IString* typeId, IComponent* parent,
                                IString* localId, IPropertyObject* config) override
    {
        OPENDAQ_PARAM_NOT_NULL(functionBlock);
        OPENDAQ_PARAM_NOT_NULL(typeId);
        return daqTry([&] {
            const StringPtr id(typeId);
            for (const auto& module : snapshot())
                if (module.getAvailableFunctionBlockTypes().hasKey(id)) {
                    const StringPtr local = localId != nullptr ? StringPtr(localId) : id;
                    *functionBlock = module
                                         .createFunctionBlock(id, ComponentPtr(parent), local,
                                                              PropertyObjectPtr(config))
                                         .detach();
                    return;
                }
            throw NotFoundException("No module offers the function block type \"" +
                                    id.toStdString() + "\".");
        });
    }

protected:
    void internalDispose() override
    {
        std::vector<ModulePtr> modules;
        {
            std::lock_guard lock(m_mutex);
            modules.swap(m_modules);
        }
    }

private:
    std::vector<ModulePtr> snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return m_modules;
    }

    std::vector<std::filesystem::path> moduleFiles(const LoggerComponentPtr& log) const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& folder : m_folders) {
            std::error_code error;
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (isModuleFile(entry))
                    found.push_back(entry.path());
            if (error)
                DAQLOG_W(log, "Module folder \"{}\" cannot be read: {}", folder.string(),
                         error.message());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        }
        return files;
    }

    void loadLibrary(const std::filesystem::path& file, const ContextPtr& context,
                     const LoggerComponentPtr& log)
    {
        const auto canonical = std::filesystem::weakly_canonical(file).string();
        {
            std::lock_guard lock(m_mutex);
            if (std::find(m_loaded.begin(), m_loaded.end(), canonical) != m_loaded.end())
                return;
        }
        // Libraries stay loaded for the process: objects a module made may outlive the manager.
        void* handle = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            DAQLOG_E(log, "Module \"{}\" is skipped: {}", canonical,
                     reason != nullptr ? reason : "it cannot be loaded");
            return;
        }
        if (auto check =
                reinterpret_cast<CheckDependenciesFn>(dlsym(handle, "checkDependencies"))) {
            IString* message = nullptr;
            if (OPENDAQ_FAILED(check(&message))) {
                const auto reason = StringPtr::adopt(message);
                DAQLOG_E(log, "Module \"{}\" is skipped: {}", canonical,
                         reason.assigned() ? reason.toStdString() : "incompatible SDK");
                clearErrorInfo();
                return;
            }
            StringPtr::adopt(message);
        }
        auto create = reinterpret_cast<CreateModuleFn>(dlsym(handle, "createModule"));
        if (create == nullptr) {
            DAQLOG_E(log, "Module \"{}\" is skipped: it has no createModule entry point",
                     canonical);
            return;
        }
        IModule* module = nullptr;
        const ErrCode code = create(&module, context);
        if (OPENDAQ_FAILED(code) || module == nullptr) {
            DAQLOG_E(log, "Module \"{}\" is skipped: createModule failed with {}", canonical,
                     describeFailure(code));
            return;
        }
        auto owned = ModulePtr::adopt(module);
        DAQLOG_I(log, "Loaded module \"{}\" from \"{}\"", owned.getName().toStdString(), canonical);
        std::lock_guard lock(m_mutex);
        m_loaded.push_back(canonical);
        m_modules.push_back(std::move(owned));
    }

    const std::vector<std::filesystem::path> m_folders;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_loaded;
    std::vector<ModulePtr> m_modules;
};

} // namespace

ModuleManagerPtr ModuleManager(const StringPtr& modulePath)
{
    return ModuleManagerPtr::adopt(createObject<IModuleManager, ModuleManagerImpl>(modulePath));
}

} // namespace daq
