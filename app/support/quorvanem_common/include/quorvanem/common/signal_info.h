#pragma once

// The app's description of one signal, shared by the app and the instruments.

#include "quorvanem/common/json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

enum class SignalInfoStatus
{
    ok,
    error,
};

std::string_view signalInfoStatusName(SignalInfoStatus status);
// "SignalInfoStatus." and the name.
std::string signalInfoStatusText(SignalInfoStatus status);

// A value built once by its producer and never changed afterwards. The id is the
// signal's key everywhere in the app: two records with the same id are the same
// signal, whatever their other fields say.
struct SignalInfo
{
    // The global id without the root device's segment.
    std::string id;
    double min = 0.0;
    double max = 0.0;
    // The unit's symbol; empty without a unit.
    std::string unit;
    // 32-bit ARGB.
    std::uint32_t color = 0;
    std::string name;
    bool active = false;
    bool used = false;
    // The sample type's name as the device gives it, such as "Float64".
    std::string dataType;
    bool changed = false;
    bool isSystemMonitor = false;
    // The quantity the unit measures; empty without a unit.
    std::string measurement;
    bool isStored = false;
    std::int64_t dimensionCount = 0;
    // 1 for equidistant samples (a linear time domain), 0 when every sample carries its
    // own time.
    std::int64_t delta = 1;
    std::vector<std::string> tags;
    std::string localId;
    SignalInfoStatus status = SignalInfoStatus::ok;
    // The device's message for an error status, else empty.
    std::string statusMessage;
    // The letter ("A", "B", ...) of the group member the signal belongs to, when a group
    // of devices is connected.
    std::optional<std::string> deviceLabel;

    // The form shown to the operator: "A/AI0" inside a group, else the name.
    std::string nameWithDevice() const;
    // The record's fields in declaration order, the colour as the unsigned ARGB
    // integer and the status as its name; the device label is not written.
    Json toJson() const;

    friend bool operator==(const SignalInfo& a, const SignalInfo& b) { return a.id == b.id; }
};

} // namespace common

// Hashes as its id does, so that equal records hash alike.
template <>
struct std::hash<common::SignalInfo>
{
    std::size_t operator()(const common::SignalInfo& info) const noexcept
    {
        return std::hash<std::string>{}(info.id);
    }
};
