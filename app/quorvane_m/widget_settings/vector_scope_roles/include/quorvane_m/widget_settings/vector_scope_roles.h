#pragma once

// What a power-analysis signal is to a vector scope (voltage, current or phase
// angle of a phase, or a voltage angle), read from its tags and id; the order
// that puts such signals into the scope's slots; and the slots of one scope
// with their recommended signals and the dialog that assigns a signal to one.

#include "quorvanem/common/signal_info.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace widget_settings {

namespace vector_scope_roles {
inline constexpr char voltage[] = "U";
inline constexpr char current[] = "I";
inline constexpr char phaseAngle[] = "phi";
inline constexpr char voltageAngle[] = "phiU";
} // namespace vector_scope_roles

namespace detail {
// The last "/" segment of the id starts with "phiU_".
bool isVoltageAngleSignal(const common::SignalInfo& signal);
// The text after "Phase:" of the first tag that starts with it.
std::optional<std::string> getPhaseTag(const common::SignalInfo& signal);
// The text after "DisplayName:" of the first tag that starts with it.
std::optional<std::string> getDisplayNameTag(const common::SignalInfo& signal);
// The phase tag read as an integer; nothing when it is missing or not one.
std::optional<int> phaseNumber(const common::SignalInfo& signal);
// One of `vector_scope_roles`, or nothing.
std::optional<std::string> signalRole(const common::SignalInfo& signal);
// U, I and phi of phase p: 3p − 3, 3p − 2, 3p − 1; phiU: 900 + p; no role: 999.
// A missing or non-integer phase counts as 99.
int vectorScopeSignalPriority(const common::SignalInfo& signal);
} // namespace detail

// Negative when `a` goes first, positive when `b` does, zero for a tie.
int vectorScopeSignalComparator(const common::SignalInfo& a, const common::SignalInfo& b);
// The comparator as an ordering, as the signal picker's `taggedSortComparator`
// takes it.
bool vectorScopeSignalLess(const common::SignalInfo& a, const common::SignalInfo& b);
// A sorted copy; signals of equal priority keep their order.
std::vector<common::SignalInfo> sortVectorScopeSignals(const std::vector<common::SignalInfo>& list);

struct ExpectedSlotRole
{
    std::optional<std::string> role;
    int phase = 0;

    friend bool operator==(const ExpectedSlotRole&, const ExpectedSlotRole&) = default;
};

// The slots of one vector scope being edited: position k of its signal list is
// slot k. The vector scope's settings panel keeps one built from its inputs.
class VectorScopeSlots
{
public:
    using SignalsCallback = std::function<void(std::vector<std::string>)>;

    VectorScopeSlots(std::vector<std::string> signalIds, std::vector<common::SignalInfo> catalogue,
                     int phaseCount, SignalsCallback onSignals);

    const std::vector<std::string>& signalIds() const { return m_signalIds; }

    // One phase: U1, I1, phi1. Else U, I and phi of each phase, then phiU of
    // phases 2 and up. No role past those.
    ExpectedSlotRole expectedRoleForIndex(int slot) const;
    // The first position of the list whose signal has the slot's role and
    // phase (a missing phase counts as 0 here); -1 without one.
    int recommendedSignalIndex(int slot) const;
    // The id at the slot, nothing past the list's end.
    std::optional<std::string> signalIdForRole(int slot) const;
    // "<name with device> (<unit>)" of the catalogue's first entry with the id;
    // the id itself when the catalogue lacks it.
    QString signalDisplayName(const std::string& id) const;
    // The list after choosing the signal shown as `displayName` for the slot:
    // it goes to the slot and the slot's signal to where it stood. Nothing when
    // no signal has that display name.
    std::optional<std::vector<std::string>> assignedSignals(int slot,
                                                            const QString& displayName) const;
    // The assignment dialog titled `slotLabel`; a chosen row hands the new list
    // to the signals callback. True when a row was chosen.
    QCoro::Task<bool> showSignalAssignmentDialog(QPointer<QWidget> screen, int slot,
                                                 QString slotLabel) const;

private:
    const common::SignalInfo* catalogueEntry(const std::string& id) const;

    std::vector<std::string> m_signalIds;
    std::vector<common::SignalInfo> m_catalogue;
    int m_phaseCount;
    SignalsCallback m_onSignals;
};

} // namespace widget_settings
