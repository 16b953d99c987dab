#include "configuration_store.h"

#include <algorithm>
#include <coreobjects/callable_info.h>
#include <coreobjects/property_ptr.h>
#include <coretypes/exceptions.h>
#include <coretypes/function_ptr.h>
#include <fstream>
#include <sstream>

namespace daq::sim {

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw NotFoundException("The configuration file \"" + path.filename().string() +
                                "\" cannot be read.");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside the target and renamed over it, so a crash never leaves half a file.
void writeFileAtomically(const std::filesystem::path& path, const std::string& text)
{
    auto temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            throw GeneralErrorException("The configuration \"" + path.filename().string() +
                                        "\" cannot be written.");
    }
    std::filesystem::rename(temp, path);
}

std::string nameArgument(const BaseObjectPtr& argument)
{
    if (!argument.assigned())
        throw InvalidParameterException("A configuration name is required.");
    return argument.asPtr<IString>().toStdString();
}

} // namespace

ConfigurationStore::ConfigurationStore(std::shared_ptr<DeviceState> state)
    : m_state(std::move(state))
{}

bool ConfigurationStore::isValidName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.';
    });
}

std::filesystem::path ConfigurationStore::fileOf(const std::string& name) const
{
    if (!isValidName(name))
        throw InvalidParameterException(
            "The configuration name \"" + name +
            "\" must have 1 to 64 letters, digits, \"_\", \"-\" or \".\".");
    return m_state->folder() / (name + ".json");
}

void ConfigurationStore::refuseWhenLocked() const
{
    if (m_state->locked())
        throw DeviceLockedException("The device is locked.");
}

void ConfigurationStore::save(const std::string& requested)
{
    refuseWhenLocked();
    const auto name = requested.empty() ? m_state->currentConfiguration() : requested;
    if (name.empty())
        throw InvalidParameterException("No configuration is current; a name is required.");
    writeFileAtomically(fileOf(name), runningRecord());
    m_state->setCurrentConfiguration(name);
}

std::string ConfigurationStore::runningRecord() const
{
    nlohmann::ordered_json record;
    record["serialNumber"] = m_state->spec().serialNumber;
    record["values"] = nlohmann::ordered_json::object();
    for (const auto& [path, value] : m_state->values())
        record["values"][path] = value;
    return record.dump(2);
}

void ConfigurationStore::load(const std::string& requested)
{
    refuseWhenLocked();
    const auto name = requested.empty() ? m_state->currentConfiguration() : requested;
    if (name.empty())
        throw InvalidOperationException("Configuration name unspecified and not cached.");
    const auto file = fileOf(name);
    if (!std::filesystem::exists(file))
        throw NotFoundException("No configuration \"" + name + "\".");
    nlohmann::json record;
    try {
        record = nlohmann::json::parse(readFile(file));
    } catch (const nlohmann::json::exception&) {
        throw InvalidParameterException("The configuration \"" + name + "\" is not valid JSON.");
    }
    const auto values = record.find("values");
    if (!record.is_object() || values == record.end() || !values->is_object())
        throw InvalidParameterException("The configuration \"" + name + "\" holds no values.");
    std::map<std::string, nlohmann::json> loaded;
    for (const auto& [path, value] : values->items())
        loaded[path] = value;
    m_state->replaceValues(loaded);
    m_state->setCurrentConfiguration(name);
}

void ConfigurationStore::newConfiguration()
{
    refuseWhenLocked();
    m_state->replaceValues({});
    m_state->setCurrentConfiguration("");
}

void ConfigurationStore::remove(const std::string& name)
{
    refuseWhenLocked();
    const auto file = fileOf(name);
    if (!std::filesystem::remove(file))
        throw NotFoundException("No configuration \"" + name + "\".");
    if (m_state->currentConfiguration() == name)
        m_state->setCurrentConfiguration("");
}

std::vector<std::string> ConfigurationStore::names() const
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_state->folder(), ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            out.push_back(entry.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string ConfigurationStore::current() const
{
    const auto name = m_state->currentConfiguration();
    if (name.empty())
        return name;
    return m_state->configurationModified() ? name + "*" : name;
}

std::string ConfigurationStore::retrieve(const std::string& name) const
{
    return name.empty() ? runningRecord() : readFile(fileOf(name));
}

PropertyObjectPtr createConfigurationObject(const std::shared_ptr<ConfigurationStore>& store)
{
    auto object = PropertyObject();
    const std::weak_ptr<ConfigurationStore> weak = store;
    const auto use = [weak] {
        auto locked = weak.lock();
        if (!locked)
            throw InvalidStateException("The device of this configuration is gone.");
        return locked;
    };
    const auto nameArgs = [] {
        return List<IArgumentInfo>({ArgumentInfo("configurationName", ctString)});
    };
    const auto add = [&](const char* name, const CallableInfoPtr& info,
                         const BaseObjectPtr& callable) {
        object.addProperty(FunctionProperty(name, info));
        object.setProtectedPropertyValue(name, callable);
    };
    add("Save", ProcedureInfo(nameArgs()),
        Procedure([use](const BaseObjectPtr& name) { use()->save(nameArgument(name)); }));
    add("Load", ProcedureInfo(nameArgs()),
        Procedure([use](const BaseObjectPtr& name) { use()->load(nameArgument(name)); }));
    add("New", ProcedureInfo(), Procedure([use] { use()->newConfiguration(); }));
    add("Delete", ProcedureInfo(nameArgs()),
        Procedure([use](const BaseObjectPtr& name) { use()->remove(nameArgument(name)); }));
    add("GetConfigurations", FunctionInfo(ctList, nullptr, true), Function([use] {
            auto list = List<IString>();
            for (const auto& name : use()->names())
                list.pushBack(String(name));
            return BaseObjectPtr(list);
        }));
    add("GetCurrentConfiguration", FunctionInfo(ctString, nullptr, true),
        Function([use] { return BaseObjectPtr(String(use()->current())); }));
    add("Retrieve", FunctionInfo(ctString, nameArgs(), true),
        Function([use](const BaseObjectPtr& name) {
            // Without a name: the running configuration, as Save would write it.
            return BaseObjectPtr(
                String(use()->retrieve(name.assigned() ? nameArgument(name) : std::string())));
        }));
    return object;
}

} // namespace daq::sim
