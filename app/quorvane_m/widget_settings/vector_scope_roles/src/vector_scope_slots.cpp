#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <algorithm>

namespace widget_settings {

namespace {

constexpr int kAssignmentListWidth = 300;
constexpr int kAssignmentFontSize = 16;

} // namespace

VectorScopeSlots::VectorScopeSlots(std::vector<std::string> signalIds,
                                   std::vector<common::SignalInfo> catalogue, int phaseCount,
                                   SignalsCallback onSignals)
    : m_signalIds(std::move(signalIds)), m_catalogue(std::move(catalogue)),
      m_phaseCount(phaseCount), m_onSignals(std::move(onSignals))
{}

const common::SignalInfo* VectorScopeSlots::catalogueEntry(const std::string& id) const
{
    const auto found = std::find_if(m_catalogue.begin(), m_catalogue.end(),
                                    [&](const common::SignalInfo& s) { return s.id == id; });
    return found == m_catalogue.end() ? nullptr : &*found;
}

ExpectedSlotRole VectorScopeSlots::expectedRoleForIndex(int slot) const
{
    static const char* const perPhase[] = {vector_scope_roles::voltage, vector_scope_roles::current,
                                           vector_scope_roles::phaseAngle};
    if (slot < 0)
        return {};
    const int phases = m_phaseCount == 1 ? 1 : m_phaseCount;
    if (slot < 3 * phases)
        return {perPhase[slot % 3], slot / 3 + 1};
    const int angle = slot - 3 * phases;
    if (m_phaseCount != 1 && angle < phases - 1)
        return {vector_scope_roles::voltageAngle, angle + 2};
    return {};
}

int VectorScopeSlots::recommendedSignalIndex(int slot) const
{
    const ExpectedSlotRole expected = expectedRoleForIndex(slot);
    if (!expected.role)
        return -1;
    for (std::size_t i = 0; i < m_signalIds.size(); ++i) {
        const common::SignalInfo* signal = catalogueEntry(m_signalIds[i]);
        if (!signal)
            continue;
        const int phase = detail::phaseNumber(*signal).value_or(0);
        if (detail::signalRole(*signal) == expected.role && phase == expected.phase)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<std::string> VectorScopeSlots::signalIdForRole(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(m_signalIds.size()))
        return std::nullopt;
    return m_signalIds[slot];
}

QString VectorScopeSlots::signalDisplayName(const std::string& id) const
{
    const common::SignalInfo* signal = catalogueEntry(id);
    if (!signal)
        return QString::fromStdString(id);
    return QString::fromStdString(signal->nameWithDevice()) + " (" +
           QString::fromStdString(signal->unit) + ")";
}

std::optional<std::vector<std::string>>
VectorScopeSlots::assignedSignals(int slot, const QString& displayName) const
{
    const auto chosen = std::find_if(m_signalIds.begin(), m_signalIds.end(), [&](const auto& id) {
        return signalDisplayName(id) == displayName;
    });
    if (chosen == m_signalIds.end())
        return std::nullopt;
    std::vector<std::string> result = m_signalIds;
    if (slot >= 0 && slot < static_cast<int>(result.size())) {
        const auto from = static_cast<std::size_t>(chosen - m_signalIds.begin());
        const std::string previous = result[slot];
        result[slot] = *chosen;
        if (from != static_cast<std::size_t>(slot))
            result[from] = previous;
    }
    return result;
}

QCoro::Task<bool> VectorScopeSlots::showSignalAssignmentDialog(QPointer<QWidget> screen, int slot,
                                                               QString slotLabel) const
{
    // The panel may be rebuilt while the dialog is open.
    const VectorScopeSlots copy = *this;
    if (copy.m_signalIds.empty())
        co_return false;
    const int recommended = copy.recommendedSignalIndex(slot);
    std::vector<ui_kit::RadioOption> rows;
    if (recommended >= 0)
        rows.push_back({copy.signalDisplayName(copy.m_signalIds[recommended]),
                        shell::AppLocalizations::recommended});
    for (int i = 0; i < static_cast<int>(copy.m_signalIds.size()); ++i) {
        if (i != recommended)
            rows.push_back({copy.signalDisplayName(copy.m_signalIds[i]), {}});
    }
    std::optional<QString> current;
    if (const auto id = copy.signalIdForRole(slot))
        current = copy.signalDisplayName(*id);
    ui_kit::RadioListLook look;
    look.minListWidth = kAssignmentListWidth;
    look.fontSize = kAssignmentFontSize;
    look.cancelText = shell::AppLocalizations::cancelCaps;
    look.cancelAtStart = false;
    const std::optional<QString> chosen =
        co_await ui_kit::showRadioListDialog(screen, slotLabel, std::move(rows), current, look);
    if (!chosen)
        co_return false;
    auto assigned = copy.assignedSignals(slot, *chosen);
    if (!assigned)
        co_return false;
    if (copy.m_onSignals)
        copy.m_onSignals(std::move(*assigned));
    co_return true;
}

} // namespace widget_settings
