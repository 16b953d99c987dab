#pragma once

// The topology list's builders of the storing and XCP cards: a card the list
// already shows for the same device is handed back, so it keeps its rows.

#include "quorvane_m/config/config_page.h"
#include "quorvane_m/storing_xcp/storing_card.h"

namespace storing_xcp {
class XcpStatusBloc;
}
namespace system_monitor {
class SystemMonitorRowCubit;
}

namespace config {

CardBuilder storingCardBuilder(system_monitor::SystemMonitorRowCubit& cubit,
                               storing_xcp::OpenBlockPage openBlockPage);
CardBuilder xcpCardBuilder(storing_xcp::XcpStatusBloc& bloc,
                           storing_xcp::OpenBlockPage openBlockPage);

} // namespace config
