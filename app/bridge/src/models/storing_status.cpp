/*
 * Converts raw numbers to storing states and renders states, status records and id sets as text.
 * The system text is assembled from the function block texts, both take their state wording from
 * the same lookup, and Qt strings pass through one UTF-8 helper.
 */
#include "quorvanem/bridge/storing_status.h"

#include <quorvanem/common/utf8.h>
#include <stdexcept>

namespace bridge {

namespace {

std::string utf8Of(const QString& text)
{
    return common::encodeUtf8(text);
}

} // namespace

StoringStatus storingStatusFromValue(std::int64_t value)
{
    // Checking the 64-bit number before the cast keeps a large value from being narrowed into a
    // valid state. The upper bound is writingToFile itself, so a state numbered above it is
    // rejected until this line changes.
    if (value < 0 || value > static_cast<std::int64_t>(StoringStatus::writingToFile))
        throw std::invalid_argument("Unknown value for Storing_Status: " + std::to_string(value));
    return static_cast<StoringStatus>(value);
}

std::string_view storingStatusText(StoringStatus status)
{
    switch (status) {
    case StoringStatus::unavailable:
        return "Unavailable";
    case StoringStatus::available:
        return "Available";
    case StoringStatus::notStoring:
        return "Not Storing";
    case StoringStatus::continuous:
        return "Continuous";
    case StoringStatus::waitingForTrigger:
        return "Waiting for Trigger";
    case StoringStatus::writingToFile:
        return "Writing to File";
    }
    // Reached only by a value outside the listed states, which then reads the same as unavailable.
    return "Unavailable";
}

std::string FunctionBlockStoringStatus::toString() const
{
    return "FunctionBlockStoringStatus{id: " + utf8Of(id) + ", name: " + utf8Of(name) +
           ", filename: " + utf8Of(filename) + ", storingLocation: " + utf8Of(storingLocation) +
           ", status: " + std::string(storingStatusText(status)) +
           ", numberOfChannels: " + std::to_string(numberOfChannels) +
           ", localId: " + utf8Of(localId) + "}";
}

std::string SystemStoringStatus::toString() const
{
    std::string list = "[";
    for (qsizetype index = 0; index < functionBlockStoringStatusList.size(); ++index) {
        if (index > 0)
            list += ", ";
        list += functionBlockStoringStatusList[index].toString();
    }
    list += "]";
    return "SystemStoringStatus{systemStatus: " + std::string(storingStatusText(systemStatus)) +
           ", functionBlockStoringStatusList: " + list + "}";
}

std::string idSetText(const FunctionBlockIdSet& ids)
{
    std::string text = "{";
    // Lets separators fall only between ids: a and b give "{a, b}", and an empty set gives "{}".
    bool first = true;
    for (const auto& id : ids) {
        if (!first)
            text += ", ";
        first = false;
        text += utf8Of(id);
    }
    return text + "}";
}

} // namespace bridge
