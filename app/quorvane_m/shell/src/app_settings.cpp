#include "quorvane_m/shell/app_settings.h"

#include "quorvane_m/shell/walkthrough.h"

namespace shell {

namespace {
bool flag(const common::Json& json, const char* name, bool fallback)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw common::JsonError(std::string("\"") + name + "\" is " +
                                std::string(common::jsonKindName(*it)) + ", not a boolean");
    return it->get<bool>();
}

void requireObject(const common::Json& json, const char* what)
{
    if (!json.is_object())
        throw common::JsonError(std::string(what) + " is not a JSON object");
}
} // namespace

common::Json AppSettings::toJson() const
{
    return {{"showMonitor", showMonitor}, {"locked", locked}};
}

AppSettings AppSettings::fromJson(const common::Json& json)
{
    requireObject(json, "The app settings");
    AppSettings settings;
    settings.showMonitor = flag(json, "showMonitor", true);
    settings.locked = flag(json, "locked", false);
    return settings;
}

common::Json Walkthrough::toJson() const
{
    return {{"enabled", enabled},
            {"connectPage", connectPage},
            {"statusPage", statusPage},
            {"configPage", configPage},
            {"livePage", livePage}};
}

Walkthrough Walkthrough::fromJson(const common::Json& json)
{
    requireObject(json, "The walkthrough");
    Walkthrough walkthrough;
    walkthrough.enabled = flag(json, "enabled", true);
    walkthrough.connectPage = flag(json, "connectPage", false);
    walkthrough.statusPage = flag(json, "statusPage", false);
    walkthrough.configPage = flag(json, "configPage", false);
    walkthrough.livePage = flag(json, "livePage", false);
    return walkthrough;
}

} // namespace shell
