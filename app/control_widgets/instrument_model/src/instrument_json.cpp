/*
 * Reads and writes the keys that instrument records have in common. Signal ids are stored as JSON
 * inside a JSON string, so readSignalIds decodes twice and signalIdsText does the inner encoding
 * for writeCommonKeys.
 */
#include "quorvane/instruments/instrument_json.h"

#include "quorvane/instruments/signal_utilities.h"
#include "quorvanem/common/json_access.h"

namespace instruments {

std::vector<std::string> readSignalIds(const common::Json& object)
{
    const std::string text = common::requireString(object, "signals");
    common::Json decoded;
    try {
        decoded = common::parseJson(text);
    } catch (const common::JsonError& error) {
        // Bad inner JSON is rethrown as the type used for a wrong element, so callers handle one
        // exception type, with the key named in the message.
        throw common::JsonTypeError("\"signals\": " + std::string(error.what()));
    }
    try {
        return signal_utilities::jsonToSignalIdsList(decoded);
    } catch (const common::JsonTypeError& error) {
        throw common::JsonTypeError("\"signals\": " + std::string(error.what()));
    }
}

std::string signalIdsText(const std::vector<std::string>& ids)
{
    // Starting from an explicit array makes an empty id list come out as "[]", which readSignalIds
    // accepts.
    common::Json list = common::Json::array();
    for (const auto& id : ids)
        list.push_back(id);
    return common::writeJson(list);
}

ControlWidgetState readState(const common::Json& object)
{
    const std::string text = common::requireString(object, "state");
    const auto state = getControlWidgetStateFromString(text);
    if (!state)
        throw InstrumentReadError("\"state\": no state is called \"" + text + "\"");
    return *state;
}

std::uint32_t readColor(const common::Json& object, std::string_view key)
{
    // Keeps the low 32 bits: 0x1FFFFFFFF becomes 0xFFFFFFFF instead of failing.
    return static_cast<std::uint32_t>(common::requireInt(object, key) & 0xFFFFFFFF);
}

common::Json writeCommonKeys(const ControlWidget& record)
{
    // The version written is the supported one, whatever version the record was read from.
    return common::Json{
        {"version", kSupportedInstrumentVersion},
        {"type", controlWidgetTypeText(record.type())},
        {"signals", signalIdsText(record.signalIds())},
        {"state", controlWidgetStateText(record.state())},
        {"id", record.id()},
        {"name", record.name()},
        {"showLegend", record.showLegend()},
        {"showTitle", record.showTitle()},
        {"dataType", dataTypeName(record.dataType())},
        {"displayWindowInMicroseconds", record.displayWindowInMicroseconds()},
    };
}

} // namespace instruments
