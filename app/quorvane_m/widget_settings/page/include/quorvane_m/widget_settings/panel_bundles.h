#pragma once

// The wiring of each instrument kind's settings panel: the bundle of the
// preview's current values and one callback per value, and what each report
// does to the preview. The callbacks act on the session's preview at the
// time of the report; once the session is gone they do nothing.

#include "quorvane_m/widget_settings/panel_values.h"
#include "quorvane_m/widget_settings/preview_session.h"

#include <optional>

namespace widget_settings {

// The bundle for the session's preview, or nothing for a kind without a panel.
std::optional<PanelValues> panelValuesFor(const PreviewSessionRef& session);

// The FFT's 0 dB reference: the larger absolute end of the first input
// signal's range; 10 without input or when the catalogue lacks the signal.
double fftZeroDbReference(const instruments::ControlWidget& preview,
                          const signals_feature::SignalsRepository* catalogue);

} // namespace widget_settings
