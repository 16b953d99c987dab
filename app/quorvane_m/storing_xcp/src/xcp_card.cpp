/*
 * Draws the XCP slave blocks of the status the bloc holds. A state change only schedules a read;
 * the read takes the bloc's newest state, not the one passed to the listener. Only a success state
 * with at least one block gives content, so any other state, such as those of an id resolution,
 * empties the card until the next poll answers. Taps hand the block's global id to the page
 * opener.
 */
#include "quorvane_m/storing_xcp/xcp_card.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/storing_xcp/xcp_status_bloc.h"
#include "status_rows.h"

#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace storing_xcp {

namespace detail {

// Connected, not connected, connected counts as 2; a block without measurements counts as 0.
int connectedChannels(const bridge::XcpStoringStatus& block)
{
    return int(std::count_if(block.measurements.begin(), block.measurements.end(),
                             [](const bridge::XcpMeasurement& m) { return m.connected; }));
}

} // namespace detail

XcpStatusListTile::XcpStatusListTile(bridge::XcpStatus status,
                                     std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent)
{
    using Texts = shell::AppLocalizations;
    setObjectName("XcpStatusListTile");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 16, 0);
    column->setSpacing(6);
    // Refers into the constructor's own parameter, so nothing that outlives the constructor may
    // keep it; the labels and the tap closure copy what they need.
    const auto& blocks = status.xcpStoringStatusList;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks.at(i);
        if (i > 0)
            column->addWidget(detail::thinDivider(this));
        auto* rows = detail::blockRows(
            QStringLiteral("Xcp"), block.globalId, block.name, onTap,
            [&block](QWidget* line) {
                return detail::darkBadge(block.name, QStringLiteral("XcpBlockBadge"), line);
            },
            this);
        auto* lines = static_cast<QVBoxLayout*>(rows->layout());

        // This is the number of connected measurements, not of all the block has.
        auto* channels = detail::valueText(QString::number(detail::connectedChannels(block)));
        channels->setObjectName("XcpBlockChannels");
        lines->addWidget(detail::labelledLine(Texts::numberOfChannels, channels, rows));
        auto* ip = detail::valueText(block.ipAddress);
        ip->setObjectName("XcpBlockIp");
        lines->addWidget(detail::labelledLine(Texts::ip, ip, rows));
        auto* port = detail::valueText(block.port);
        port->setObjectName("XcpBlockPort");
        lines->addWidget(detail::labelledLine(Texts::port, port, rows));
        column->addWidget(rows);
    }
    column->addSpacing(10);
}

QWidget* XcpStatusListTile::blockRows(const QString& blockId) const
{
    return findChild<QWidget*>(QStringLiteral("XcpBlock:") + blockId);
}

XcpCard::XcpCard(XcpStatusBloc& bloc, OpenBlockPage openBlockPage, QWidget* parent)
    : QWidget(parent), m_bloc(bloc), m_openBlockPage(std::move(openBlockPage))
{
    setObjectName("XcpCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    // States that come in one go (loading, then the answer) are drawn once,
    // as a frame would: the card reads the newest when the loop comes round.
    m_bloc.listen(this, [this](const XcpStatusState&) {
        if (m_scheduled)
            return;
        // For loading followed by success, the first schedules the read and the second returns
        // above. Drawing each would tear the rows down and build them again on every poll.
        m_scheduled = true;
        // With the card as context, the read is dropped if the card is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the read, so a state that arrives during the redraw schedules another
            // one.
            m_scheduled = false;
            onState();
        });
    });
    // With no data yet, onState finds nothing both shown and wanted and returns early, so the
    // rebuild below is what marks the card empty.
    onState();
    if (!m_content)
        rebuild();
}

void XcpCard::onState()
{
    std::optional<bridge::XcpStatus> next;
    if (const auto* data = m_bloc.stateAs<XcpStatusDataSuccessState>())
        if (!data->status.xcpStoringStatusList.isEmpty())
            next = data->status;
    // Equal data keeps the rows if they exist, and nothing after nothing needs no work. Everything
    // else rebuilds.
    if (next == m_shown && (m_content || !next))
        return;
    m_shown = std::move(next);
    rebuild();
}

void XcpCard::rebuild()
{
    m_list = nullptr;
    if (m_shown) {
        const QPointer<XcpCard> self(this);
        m_list = new XcpStatusListTile(*m_shown, [self](const QString& blockId) {
            if (self && self->m_openBlockPage)
                self->m_openBlockPage(self, blockId);
        });
    }
    detail::replaceCardContent(*this, m_content, m_list, [] {
        return detail::cardTitle(QStringLiteral("developer_board"), shell::AppLocalizations::xcp);
    });
}

} // namespace storing_xcp
