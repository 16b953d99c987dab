#include "quorvanem/common/signal_info.h"

namespace common {

std::string_view signalInfoStatusName(SignalInfoStatus status)
{
    switch (status) {
    case SignalInfoStatus::ok:
        return "ok";
    case SignalInfoStatus::error:
        return "error";
    }
    return "ok";
}

std::string signalInfoStatusText(SignalInfoStatus status)
{
    std::string text = "SignalInfoStatus.";
    text += signalInfoStatusName(status);
    return text;
}

std::string SignalInfo::nameWithDevice() const
{
    if (!deviceLabel || deviceLabel->empty())
        return name;
    return *deviceLabel + "/" + name;
}

Json SignalInfo::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["color"] = color;
    json["max"] = max;
    json["min"] = min;
    json["unit"] = unit;
    json["id"] = id;
    json["active"] = active;
    json["used"] = used;
    json["dataType"] = dataType;
    json["changed"] = changed;
    json["isSystemMonitor"] = isSystemMonitor;
    json["measurement"] = measurement;
    json["isStored"] = isStored;
    json["dimensionCount"] = dimensionCount;
    json["delta"] = delta;
    json["tags"] = tags;
    json["localId"] = localId;
    json["status"] = std::string(signalInfoStatusName(status));
    json["statusMessage"] = statusMessage;
    return json;
}

} // namespace common
