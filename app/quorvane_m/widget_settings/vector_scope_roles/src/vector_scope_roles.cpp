#include "quorvane_m/widget_settings/vector_scope_roles.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace widget_settings {

namespace {

constexpr std::string_view kPhaseTag = "Phase:";
constexpr std::string_view kDisplayNameTag = "DisplayName:";
constexpr int kNoPhase = 99;
constexpr int kNoRolePriority = 999;

std::optional<std::string> tagValue(const common::SignalInfo& signal, std::string_view prefix)
{
    for (const std::string& tag : signal.tags) {
        if (tag.starts_with(prefix))
            return tag.substr(prefix.size());
    }
    return std::nullopt;
}

} // namespace

namespace detail {

std::optional<int> phaseNumber(const common::SignalInfo& signal)
{
    const auto text = tagValue(signal, kPhaseTag);
    if (!text)
        return std::nullopt;
    std::string_view digits = *text;
    if (digits.starts_with('+') && !digits.substr(1).starts_with('-'))
        digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

bool isVoltageAngleSignal(const common::SignalInfo& signal)
{
    const auto slash = signal.id.rfind('/');
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(signal.id)
                                      : std::string_view(signal.id).substr(slash + 1);
    return last.starts_with("phiU_");
}

std::optional<std::string> getPhaseTag(const common::SignalInfo& signal)
{
    return tagValue(signal, kPhaseTag);
}

std::optional<std::string> getDisplayNameTag(const common::SignalInfo& signal)
{
    return tagValue(signal, kDisplayNameTag);
}

std::optional<std::string> signalRole(const common::SignalInfo& signal)
{
    if (isVoltageAngleSignal(signal))
        return vector_scope_roles::voltageAngle;
    const auto name = getDisplayNameTag(signal);
    if (!name)
        return std::nullopt;
    if (name->starts_with("U_H1_"))
        return vector_scope_roles::voltage;
    if (name->starts_with("I_H1_"))
        return vector_scope_roles::current;
    if (name->starts_with("phi_"))
        return vector_scope_roles::phaseAngle;
    return std::nullopt;
}

int vectorScopeSignalPriority(const common::SignalInfo& signal)
{
    const int phase = phaseNumber(signal).value_or(kNoPhase);
    const auto role = signalRole(signal);
    if (!role)
        return kNoRolePriority;
    if (*role == vector_scope_roles::voltageAngle)
        return 900 + phase;
    if (*role == vector_scope_roles::voltage)
        return 3 * phase - 3;
    if (*role == vector_scope_roles::current)
        return 3 * phase - 2;
    return 3 * phase - 1;
}

} // namespace detail

int vectorScopeSignalComparator(const common::SignalInfo& a, const common::SignalInfo& b)
{
    const int left = detail::vectorScopeSignalPriority(a);
    const int right = detail::vectorScopeSignalPriority(b);
    return left < right ? -1 : (left > right ? 1 : 0);
}

bool vectorScopeSignalLess(const common::SignalInfo& a, const common::SignalInfo& b)
{
    return vectorScopeSignalComparator(a, b) < 0;
}

std::vector<common::SignalInfo> sortVectorScopeSignals(const std::vector<common::SignalInfo>& list)
{
    std::vector<common::SignalInfo> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), vectorScopeSignalLess);
    return sorted;
}

} // namespace widget_settings
