/*
 * Turns signal value types and the latest signal values into text. The full type text is built on
 * the bare type name, while a value is formatted by the type its variant currently holds.
 */
#include "quorvanem/bridge/signal_values.h"

#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>

namespace bridge {

std::string_view latestSignalValueTypeName(LatestSignalValueType type)
{
    switch (type) {
    case LatestSignalValueType::boolean:
        return "bool";
    case LatestSignalValueType::floating:
        return "float";
    case LatestSignalValueType::integer:
        return "int";
    case LatestSignalValueType::string:
        return "string";
    case LatestSignalValueType::structure:
        return "struct";
    case LatestSignalValueType::unknown:
        break;
    }
    return "unknown";
}

std::string latestSignalValueTypeText(LatestSignalValueType type)
{
    return "LatestSignalValueType." + std::string(latestSignalValueTypeName(type));
}

std::string LatestSignalValue::toString() const
{
    std::string text;
    switch (value.metaType().id()) {
    case QMetaType::Double:
        text = common::numberText(value.toDouble());
        break;
    // An Int is widened by toLongLong without loss, so both integer kinds share one formatter.
    case QMetaType::LongLong:
    case QMetaType::Int:
        text = common::integerText(value.toLongLong());
        break;
    case QMetaType::Bool:
        text = value.toBool() ? "true" : "false";
        break;
    default:
        text = common::encodeUtf8(value.toString());
        break;
    }
    // The space is added even when there is no unit, so a true boolean without one gives "true "
    // with a trailing space.
    return text + " " + (unit ? common::encodeUtf8(*unit) : std::string());
}

} // namespace bridge
