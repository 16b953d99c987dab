#pragma once

// What the signal section of the settings page does to the preview: a new
// selection from the signal picker, one signal removed, a drag, and the
// map's GPS groups added or removed. Each gives the preview's changed copy
// (repositories are changed in place where the instrument keeps its signals
// there); a kind the section does not serve gives null.

#include "quorvane/instruments/control_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvanem/common/signal_info.h"

#include <QString>
#include <string>
#include <vector>

namespace widget_settings {

// The list's title and the most signals it takes, by kind.
struct SignalSectionLimits
{
    QString title;
    int limit = 0;
};
SignalSectionLimits signalSectionLimits(instruments::ControlWidgetType kind);

// The ids the section lists: the input signals of an FFT or 2-D recorder,
// else the instrument's signals.
const std::vector<std::string>& sectionSignalIds(const instruments::ControlWidget& preview);

// The picker's list `chosen`, in its order, replaces the instrument's signals.
instruments::ControlWidgetRecord selectionReplaced(const instruments::ControlWidget& preview,
                                                   const std::vector<common::SignalInfo>& chosen);
instruments::ControlWidgetRecord removeOneSignal(const instruments::ControlWidget& preview,
                                                 const common::SignalInfo& signal);
// Positions before the move; the id goes in at the new position, less one when
// it moves down.
instruments::ControlWidgetRecord reorderSignals(const instruments::ControlWidget& preview,
                                                int oldPosition, int newPosition);
// The catalogue's signals of each group that the map does not hold yet, the
// group's colour from its first catalogue signal, thickness 1, path shown.
instruments::ControlWidgetRecord addSignalGroups(const map::MapWidget& preview,
                                                 const std::vector<std::string>& groups,
                                                 const std::vector<common::SignalInfo>& catalogue);
// The group's signals, its three entries and its track go.
instruments::ControlWidgetRecord removeSignalGroup(const map::MapWidget& preview,
                                                   const std::string& group);

} // namespace widget_settings
