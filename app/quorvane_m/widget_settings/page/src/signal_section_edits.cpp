/*
 * Turns edits of a widget's signal section into new preview records: choosing, removing and
 * reordering signals, and adding or removing map groups. Id lists and map settings are changed on
 * copies and returned in a new record, but repositories are changed in place through the pointer
 * the preview holds. A null result means the edit does not apply. FFT and 2D recorder widgets keep
 * their ids in a separate input list, so reads and writes branch by kind and must use the same
 * list.
 */
#include "quorvane_m/widget_settings/signal_section_edits.h"

#include "quorvane/fft/fft_widget.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/instruments/y_axis_properties.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvane_m/widget_settings/preview_session.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"

#include <algorithm>
#include <memory>
#include <set>

namespace widget_settings {

using instruments::ControlWidgetCopy;
using instruments::ControlWidgetRecord;
using instruments::ControlWidgetType;
using shell::AppLocalizations;

namespace {

std::vector<std::string> idsOf(const std::vector<common::SignalInfo>& records)
{
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& signal : records)
        ids.push_back(signal.id);
    return ids;
}

// Goes through copyKeepingRepository so that a recorder's new record stays on the repository that
// selectionReplaced or removeOneSignal has just edited.
ControlWidgetRecord withSignalIds(const instruments::ControlWidget& preview,
                                  std::vector<std::string> ids)
{
    ControlWidgetCopy changes;
    changes.signalIds = std::move(ids);
    return copyKeepingRepository(preview, changes);
}

std::shared_ptr<const std::vector<std::string>> sharedIds(std::vector<std::string> ids)
{
    // An empty list still gives a non-null pointer, which keeps "no signals" distinct from a field
    // that was left unset.
    return std::make_shared<const std::vector<std::string>>(std::move(ids));
}

ControlWidgetRecord withInputSignals(const instruments::ControlWidget& preview,
                                     std::vector<std::string> ids)
{
    if (const auto* fft = dynamic_cast<const instruments::FFTWidget*>(&preview)) {
        instruments::FftCopy own;
        own.inputSignals = sharedIds(std::move(ids));
        return fft->copyWith({}, own);
    }
    if (const auto* twoD = dynamic_cast<const instruments::Recorder2DWidget*>(&preview)) {
        instruments::Recorder2DCopy own;
        own.inputSignals = sharedIds(std::move(ids));
        return twoD->copyWith({}, own);
    }
    // A preview of another class has no input list to write, so the caller gets null instead of an
    // unchanged copy.
    return nullptr;
}

// Has to name the same kinds that withInputSignals handles; a kind listed only here would make
// reorderSignals return null.
bool holdsInputSignals(ControlWidgetType kind)
{
    return kind == ControlWidgetType::fft || kind == ControlWidgetType::recorder2D;
}

// A new axis for a signal that had none: its own range, manual.
instruments::YAxisRef newSignalAxis(const common::SignalInfo& signal)
{
    auto axis = instruments::YAxisProperties::empty(signal.color, 1, signal.nameWithDevice());
    double low = signal.min;
    double high = signal.max;
    // A signal whose minimum equals its maximum would give an axis of zero height, so it is
    // widened by one each way: 5 to 5 becomes 4 to 6, while 0 to 10 stays as it is.
    if (low == high) {
        low -= 1.0;
        high += 1.0;
    }
    axis->limits = {low, high};
    axis->autoscale = false;
    return axis;
}

} // namespace

// Pairs the section's caption with the largest selection for the kind. The edit functions below do
// not check this number, so it has to be applied before they are called.
SignalSectionLimits signalSectionLimits(ControlWidgetType kind)
{
    switch (kind) {
    case ControlWidgetType::led:
    case ControlWidgetType::digitalMeter:
        return {AppLocalizations::signalsCaps, 10000};
    case ControlWidgetType::recorder:
        return {AppLocalizations::signalsCaps, 4};
    case ControlWidgetType::vectorScope:
        return {AppLocalizations::signalsCaps, 12};
    case ControlWidgetType::bar:
    case ControlWidgetType::analogMeter:
    case ControlWidgetType::fft:
    case ControlWidgetType::recorder2D:
        return {AppLocalizations::signalCaps, 1};
    case ControlWidgetType::map:
        return {AppLocalizations::groupOfSignals, 4};
    default:
        return {};
    }
}

// Returns a reference, so copy the list before the preview it came from is replaced, as
// reorderSignals does.
const std::vector<std::string>& sectionSignalIds(const instruments::ControlWidget& preview)
{
    if (const auto* fft = dynamic_cast<const instruments::FFTWidget*>(&preview))
        return fft->inputSignals();
    if (const auto* twoD = dynamic_cast<const instruments::Recorder2DWidget*>(&preview))
        return twoD->inputSignals();
    return preview.signalIds();
}

ControlWidgetRecord selectionReplaced(const instruments::ControlWidget& preview,
                                      const std::vector<common::SignalInfo>& chosen)
{
    switch (preview.type()) {
    case ControlWidgetType::led:
    case ControlWidgetType::bar:
    case ControlWidgetType::analogMeter:
    case ControlWidgetType::digitalMeter:
        return withSignalIds(preview, idsOf(chosen));
    case ControlWidgetType::vectorScope:
        // The stored order is the one the sort returns, not the order in which the signals were
        // picked.
        return withSignalIds(preview, idsOf(sortVectorScopeSignals(chosen)));
    case ControlWidgetType::recorder: {
        const auto* recorder = dynamic_cast<const instruments::Recorder*>(&preview);
        if (!recorder || !recorder->recorderRepository())
            return nullptr;
        // This is the preview's live repository: the writes below take effect at once, even if the
        // caller drops the returned record.
        auto& repository = *recorder->recorderRepository();
        repository.knownSignals = chosen;
        std::set<std::string> kept;
        for (const auto& signal : chosen)
            kept.insert(signal.id);
        // Axes are carried over by signal id so that a user's axis settings survive a new
        // selection. With axes for A and B and a selection of B and C, B keeps its axis, A's is
        // dropped and C gets a new one. An axis left behind by removeOneSignal is found here too,
        // so a signal removed and then chosen again gets its old axis back.
        common::OrderedMap<std::string, instruments::YAxisRef> axes;
        for (const auto& [id, axis] : repository.yAxisProperties)
            if (kept.count(id) != 0)
                axes[id] = axis;
        // The check against axes also covers a signal listed twice, since the second pass finds
        // the axis made by the first.
        for (const auto& signal : chosen)
            if (axes.count(signal.id) == 0)
                axes[signal.id] = newSignalAxis(signal);
        repository.yAxisProperties = std::move(axes);
        return withSignalIds(preview, idsOf(chosen));
    }
    case ControlWidgetType::fft:
    case ControlWidgetType::recorder2D: {
        // Borrowed from the preview's repository through the settings type both kinds share, and
        // used only within this case.
        instruments::spectrum::SpectrumSettings* repository = nullptr;
        if (const auto* fft = dynamic_cast<const instruments::FFTWidget*>(&preview))
            repository = fft->fftWidgetRepository().get();
        else if (const auto* twoD = dynamic_cast<const instruments::Recorder2DWidget*>(&preview))
            repository = twoD->recorder2DRepository().get();
        // The line takes the colour of the first chosen signal. An empty selection has no first
        // element to read, so the previous colour stays.
        if (repository && !chosen.empty())
            repository->lineColor = chosen.front().color;
        return withInputSignals(preview, idsOf(chosen));
    }
    default:
        return nullptr;
    }
}

ControlWidgetRecord removeOneSignal(const instruments::ControlWidget& preview,
                                    const common::SignalInfo& signal)
{
    // Drops every occurrence of the id and keeps the others in order. An id that is not in the
    // list gives back an equal list, so the caller still receives a new record and not null.
    const auto without = [&signal](const std::vector<std::string>& ids) {
        std::vector<std::string> kept;
        for (const auto& id : ids)
            if (id != signal.id)
                kept.push_back(id);
        return kept;
    };
    switch (preview.type()) {
    case ControlWidgetType::led:
    case ControlWidgetType::bar:
    case ControlWidgetType::analogMeter:
    case ControlWidgetType::digitalMeter:
    case ControlWidgetType::vectorScope:
        return withSignalIds(preview, without(preview.signalIds()));
    case ControlWidgetType::recorder: {
        const auto* recorder = dynamic_cast<const instruments::Recorder*>(&preview);
        if (recorder && recorder->recorderRepository()) {
            auto& known = recorder->recorderRepository()->knownSignals;
            // Known signals are trimmed in place to match the shortened id list; the new record
            // shares this repository.
            known.erase(std::remove_if(known.begin(), known.end(),
                                       [&signal](const common::SignalInfo& info) {
                                           return info.id == signal.id;
                                       }),
                        known.end());
        }
        // The signal's axis stays until the next selection.
        return withSignalIds(preview, without(preview.signalIds()));
    }
    case ControlWidgetType::fft: {
        const auto* fft = dynamic_cast<const instruments::FFTWidget*>(&preview);
        if (fft && fft->fftWidgetRepository()) {
            // The preview's own block would be orphaned by the next signal's
            // new one; it goes now (a block taken over is only forgotten).
            releaseFunctionBlock(*fft->fftWidgetRepository());
            fft->fftWidgetRepository()->clearSignals();
        }
        // The whole input list is emptied whatever signal was passed in, which fits the limit of
        // one signal for this kind.
        return withInputSignals(preview, {});
    }
    case ControlWidgetType::recorder2D: {
        const auto* twoD = dynamic_cast<const instruments::Recorder2DWidget*>(&preview);
        if (twoD && twoD->recorder2DRepository())
            twoD->recorder2DRepository()->clearSignals();
        return withInputSignals(preview, {});
    }
    default:
        return nullptr;
    }
}

// newPosition is a gap in the list as it was before the move, so it may equal the count, meaning
// the end. An empty list has no valid oldPosition and gives null.
ControlWidgetRecord reorderSignals(const instruments::ControlWidget& preview, int oldPosition,
                                   int newPosition)
{
    std::vector<std::string> ids = sectionSignalIds(preview);
    const int count = static_cast<int>(ids.size());
    if (oldPosition < 0 || oldPosition >= count || newPosition < 0 || newPosition > count)
        return nullptr;
    std::string moved = std::move(ids[static_cast<std::size_t>(oldPosition)]);
    ids.erase(ids.begin() + oldPosition);
    // Erasing the item shifts everything after it down by one, so a move towards the end needs its
    // target lowered. For A, B, C, moving 0 to 3 gives target 2 and B, C, A; moving 2 to 0 keeps
    // target 0 and gives C, A, B. Moving 0 to 1 leaves the order unchanged.
    const int target = oldPosition < newPosition ? newPosition - 1 : newPosition;
    ids.insert(ids.begin() + target, std::move(moved));
    // The ids go back to the list that sectionSignalIds read them from.
    if (holdsInputSignals(preview.type()))
        return withInputSignals(preview, std::move(ids));
    return withSignalIds(preview, std::move(ids));
}

ControlWidgetRecord addSignalGroups(const map::MapWidget& preview,
                                    const std::vector<std::string>& groups,
                                    const std::vector<common::SignalInfo>& catalogue)
{
    std::vector<std::string> ids = preview.signalIds();
    // Starts with the ids already on the map, and insert reports whether an id is new. If the map
    // holds a and the group's catalogue signals are a and b, only b is appended, and adding the
    // same group again appends nothing.
    std::set<std::string> held(ids.begin(), ids.end());
    map::GroupColors colors = preview.colors();
    map::GroupThickness thickness = preview.lineThickness();
    map::GroupFlags paths = preview.showPaths();
    for (const auto& group : groups) {
        for (const auto& signal : catalogue)
            if (instruments::signal_utilities::gpsSignalGroupOf(signal.id) == group &&
                held.insert(signal.id).second)
                ids.push_back(signal.id);
        // A colour found through the catalogue replaces the stored one. Without it a stored colour
        // is kept, and only a group that has none gets the fallback.
        if (const auto color = instruments::signal_utilities::getSignalGroupColor(group, catalogue))
            colors[group] = *color;
        else if (colors.count(group) == 0)
            colors[group] = 0xFFFFFFFF;
        // Set without a check, so adding a group that is already present resets its thickness and
        // shows its path again.
        thickness[group] = 1;
        paths[group] = true;
    }
    ControlWidgetCopy changes;
    changes.signalIds = std::move(ids);
    map::MapWidgetCopy own;
    own.colors = std::move(colors);
    own.lineThickness = std::move(thickness);
    own.showPaths = std::move(paths);
    return preview.copyWith(changes, own);
}

ControlWidgetRecord removeSignalGroup(const map::MapWidget& preview, const std::string& group)
{
    // A group is spread over the id list, three per-group maps and the repository, and it has to
    // leave all of them together. The ids and maps are edited as copies, so the preview's own
    // lists stay unchanged.
    std::vector<std::string> ids;
    for (const auto& id : preview.signalIds())
        if (instruments::signal_utilities::gpsSignalGroupOf(id) != group)
            ids.push_back(id);
    map::GroupColors colors = preview.colors();
    map::GroupThickness thickness = preview.lineThickness();
    map::GroupFlags paths = preview.showPaths();
    colors.erase(group);
    thickness.erase(group);
    paths.erase(group);
    // Unlike the copies above, this changes the preview's repository immediately, before the new
    // record exists.
    if (preview.mapRepository())
        preview.mapRepository()->removeGroup(group);
    ControlWidgetCopy changes;
    changes.signalIds = std::move(ids);
    map::MapWidgetCopy own;
    own.colors = std::move(colors);
    own.lineThickness = std::move(thickness);
    own.showPaths = std::move(paths);
    return preview.copyWith(changes, own);
}

} // namespace widget_settings
