#pragma once

// The instruments the add-instrument sheet makes, each with the defaults of
// its kind, a new id (the kind's prefix and a version-1 UUID), the editing
// state and the inputs every instrument of view `pageIndex` is given.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/live_views/view_deserialization_deps.h"
#include "quorvane_m/property_picker/property_picker_result.h"
#include "quorvanem/common/signal_info.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace live_views {

using SignalList = std::vector<common::SignalInfo>;

// The scale of a bar or an analog meter from its signal's range: equal ends
// widened by 1 each, the limits a quarter of the span inside each end.
struct MeterRange
{
    double minValue = 0.0;
    double maxValue = 0.0;
    double upperLimit = 0.0;
    double lowerLimit = 0.0;
    bool operator==(const MeterRange&) const = default;
};
MeterRange meterRangeOf(const common::SignalInfo& signal);
// The larger of |max| and |min|.
double fftMaxValueOf(const common::SignalInfo& signal);
// 3, 4, 11 or 12 signals make a vector scope.
bool isVectorScopeCount(std::size_t count);

instruments::ControlWidgetRecord newDigitalMeter(const ViewDeserializationDeps& deps, int pageIndex,
                                                 const SignalList& chosen);
instruments::ControlWidgetRecord newAnalogMeter(const ViewDeserializationDeps& deps, int pageIndex,
                                                const SignalList& chosen);
instruments::ControlWidgetRecord newBar(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen);
instruments::ControlWidgetRecord newLed(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen);
// `catalogue`: the signal catalogue's list as it is now.
instruments::ControlWidgetRecord newRecorder(const ViewDeserializationDeps& deps, int pageIndex,
                                             const SignalList& chosen, const SignalList& catalogue);
instruments::ControlWidgetRecord newFft(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen);
instruments::ControlWidgetRecord newRecorder2D(const ViewDeserializationDeps& deps, int pageIndex,
                                               const SignalList& chosen);
// The signals of the GPS groups picked, their tracks keyed by group.
instruments::ControlWidgetRecord newMap(const ViewDeserializationDeps& deps, int pageIndex,
                                        const SignalList& chosen);
// Null unless the count makes a vector scope; the signals go in slot order.
instruments::ControlWidgetRecord newVectorScope(const ViewDeserializationDeps& deps, int pageIndex,
                                                const SignalList& chosen);
instruments::ControlWidgetRecord newButton(const ViewDeserializationDeps& deps, int pageIndex,
                                           const connection::OpenDAQDevice& device);
instruments::ControlWidgetRecord newImage(const ViewDeserializationDeps& deps, int pageIndex,
                                          const QString& imagePath);
instruments::ControlWidgetRecord
newGeneralProperty(const ViewDeserializationDeps& deps, int pageIndex,
                   const property_picker::PropertyPickerResult& pick,
                   const connection::OpenDAQDevice& device);

} // namespace live_views
