#include "component_statuses.h"

#include <block_support/component_status.h>
#include <coretypes/exceptions.h>

namespace daq::sim {

namespace {

[[noreturn]] void failStatus(const std::string& where, const std::string& what)
{
    throw InvalidParameterException("Bench " + where + ": " + what);
}

std::string textOf(const nlohmann::json& object, const char* key, const std::string& where)
{
    const auto found = object.find(key);
    if (found == object.end())
        return {};
    if (!found->is_string())
        failStatus(where, std::string("\"") + key + "\" must be a text.");
    return found->get<std::string>();
}

void setComponentStatus(const ContextPtr& context, const ComponentPtr& component,
                        const ComponentStatusSpec& spec)
{
    const auto value = blocks::statusValue(context, blocks::ComponentStatusTypeName,
                                           {"Ok", "Warning", "Error"}, spec.status);
    const auto statuses = component.getStatusContainer();
    if (!statuses.getStatuses().hasKey(String(blocks::ComponentStatusName)))
        statuses.addStatus(blocks::ComponentStatusName, value);
    statuses.setStatus(blocks::ComponentStatusName, value, String(spec.message));
}

} // namespace

std::vector<ComponentStatusSpec> parseComponentStatuses(const nlohmann::json& device,
                                                        const std::string& where)
{
    std::vector<ComponentStatusSpec> found;
    const auto list = device.find("componentStatuses");
    if (list == device.end())
        return found;
    if (!list->is_array())
        failStatus(where, "\"componentStatuses\" must be a list.");
    for (const auto& entry : *list) {
        if (!entry.is_object())
            failStatus(where, "a component status must be an object.");
        ComponentStatusSpec spec{textOf(entry, "component", where), textOf(entry, "status", where),
                                 textOf(entry, "message", where)};
        if (spec.component.empty())
            failStatus(where, "a component status needs a \"component\".");
        if (spec.status != "Ok" && spec.status != "Warning" && spec.status != "Error")
            failStatus(where, "a component status is \"Ok\", \"Warning\" or \"Error\".");
        found.push_back(std::move(spec));
    }
    return found;
}

void applyComponentStatuses(const ContextPtr& context, const DevicePtr& device,
                            const std::vector<ComponentStatusSpec>& statuses)
{
    for (const auto& spec : statuses) {
        for (const auto& channel : device.getChannels())
            if (channel.getLocalId().toStdString() == spec.component)
                setComponentStatus(context, channel, spec);
        for (const auto& block : device.getFunctionBlocks())
            if (block.getLocalId().toStdString() == spec.component)
                setComponentStatus(context, block, spec);
    }
}

} // namespace daq::sim
