#include "status_cards.h"

#include "quorvane_m/config/topology_list.h"
#include "quorvane_m/storing_xcp/xcp_card.h"
#include "quorvane_m/storing_xcp/xcp_status_bloc.h"

#include <string_view>

namespace config {

// The cards tell the list by this property that they have nothing to show.
static_assert(std::string_view(TopologyList::kEmptyCard) ==
              std::string_view(storing_xcp::kEmptyCardProperty));

CardBuilder storingCardBuilder(system_monitor::SystemMonitorRowCubit& cubit,
                               storing_xcp::OpenBlockPage openBlockPage)
{
    return [&cubit, openBlockPage = std::move(openBlockPage)](const TopologyContext& context,
                                                              QWidget* parent) -> QWidget* {
        auto* shown = qobject_cast<storing_xcp::StoringCard*>(
            context.page.topologyList()->slotContent(TopologyList::kStoringSlot));
        if (shown && shown->deviceId() == context.resolvedId)
            return shown;
        return new storing_xcp::StoringCard(cubit, context.resolvedId, openBlockPage, parent);
    };
}

CardBuilder xcpCardBuilder(storing_xcp::XcpStatusBloc& bloc,
                           storing_xcp::OpenBlockPage openBlockPage)
{
    return [&bloc, openBlockPage = std::move(openBlockPage)](const TopologyContext& context,
                                                             QWidget* parent) -> QWidget* {
        if (auto* shown = qobject_cast<storing_xcp::XcpCard*>(
                context.page.topologyList()->slotContent(TopologyList::kXcpSlot)))
            return shown;
        return new storing_xcp::XcpCard(bloc, openBlockPage, parent);
    };
}

} // namespace config
