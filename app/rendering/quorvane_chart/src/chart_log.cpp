#include "chart_log.h"

namespace chart::detail {

Q_LOGGING_CATEGORY(lcChart, "quorvane.chart", QtInfoMsg)

} // namespace chart::detail
