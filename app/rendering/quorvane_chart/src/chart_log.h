#pragma once

#include <QLoggingCategory>

namespace chart::detail {

// Debug lines of the chart's gestures; off unless "quorvane.chart.debug" is enabled.
Q_DECLARE_LOGGING_CATEGORY(lcChart)

} // namespace chart::detail
