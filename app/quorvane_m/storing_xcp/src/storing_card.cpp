/*
 * Draws the storing status of one device's blocks out of the status of the whole system. The card
 * listens to the row cubit, keeps the blocks whose id lies under its device and rebuilds when that
 * selection differs from the one shown. A rebuild makes a new list tile and hands it to
 * replaceCardContent, which also deals with the case of no blocks. Taps travel the other way: the
 * rows pass their block id to the card, which calls the page opener with itself and the id.
 */
#include "quorvane_m/storing_xcp/storing_card.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"
#include "status_rows.h"

#include <QVBoxLayout>

namespace storing_xcp {

using Texts = shell::AppLocalizations;

QString storingStatusLabel(bridge::StoringStatus status)
{
    // There is no default, so compilers can warn about an enumerator left out here. A number
    // outside the enumerators, such as 9, drops out of the switch to the unknown text.
    switch (status) {
    case bridge::StoringStatus::unavailable:
        return Texts::storingUnavailable;
    case bridge::StoringStatus::available:
        return Texts::storingAvailable;
    case bridge::StoringStatus::notStoring:
        return Texts::storingNotStoring;
    case bridge::StoringStatus::continuous:
        return Texts::storingContinuous;
    case bridge::StoringStatus::waitingForTrigger:
        return Texts::storingWaitingForTrigger;
    case bridge::StoringStatus::writingToFile:
        return Texts::storingWritingToFile;
    }
    return Texts::unknownStoringStatus;
}

namespace detail {

// Ids are paths, so a block is the device itself or lies below it after a slash. For device
// /quorvanem/Dev1, /quorvanem/Dev1/FB/Store matches and /quorvanem/Dev1x does not.
bool belongsToDevice(const QString& blockId, const QString& deviceId)
{
    // A plain "contains" would give Dev1's card the blocks of Dev10.
    return blockId == deviceId || blockId.startsWith(deviceId + QLatin1Char('/'));
}

QList<bridge::FunctionBlockStoringStatus>
blocksOfDevice(const QList<bridge::FunctionBlockStoringStatus>& blocks, const QString& deviceId)
{
    // The order of the answer is kept; the rows are drawn in it.
    QList<bridge::FunctionBlockStoringStatus> kept;
    for (const auto& block : blocks)
        if (belongsToDevice(block.id, deviceId))
            kept << block;
    return kept;
}

} // namespace detail

StoringStatusListTile::StoringStatusListTile(QList<bridge::FunctionBlockStoringStatus> blocks,
                                             std::function<void(const QString&)> onTap,
                                             QWidget* parent)
    : QWidget(parent), m_blocks(std::move(blocks))
{
    setObjectName("StoringStatusListTile");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 16, 10);
    column->setSpacing(6);
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        const auto& block = m_blocks.at(i);
        if (i > 0)
            column->addWidget(detail::thinDivider(this));
        // The badge maker may hold the block by reference, because blockRows calls it before it
        // returns.
        auto* rows = detail::blockRows(
            QStringLiteral("Storing"), block.id, block.name, onTap,
            [&block](QWidget* line) {
                return detail::darkBadge(storingStatusLabel(block.status),
                                         QStringLiteral("StoringBlockStatus"), line);
            },
            this);
        // The cast relies on blockRows giving its widget a QVBoxLayout; another layout there would
        // break it without a compile error.
        auto* lines = static_cast<QVBoxLayout*>(rows->layout());

        auto* channels = detail::valueText(QString::number(block.numberOfChannels));
        // Replaces the general name valueText gave, so that this value can be found apart from the
        // location below.
        channels->setObjectName("StoringBlockChannels");
        lines->addWidget(detail::labelledLine(Texts::numberOfChannels, channels, rows));
        auto* file = detail::darkBadge(block.filename, QStringLiteral("StoringBlockFilename"));
        lines->addWidget(detail::labelledLine(Texts::filename, file, rows));
        auto* location = detail::valueText(block.storingLocation);
        location->setObjectName("StoringBlockLocation");
        lines->addWidget(detail::labelledLine(Texts::location, location, rows));
        column->addWidget(rows);
    }
}

QWidget* StoringStatusListTile::blockRows(const QString& blockId) const
{
    // Gives null for an id that has no rows here.
    return findChild<QWidget*>(QStringLiteral("StoringBlock:") + blockId);
}

StoringCard::StoringCard(system_monitor::SystemMonitorRowCubit& cubit, QString deviceId,
                         OpenBlockPage openBlockPage, QWidget* parent)
    : QWidget(parent), m_deviceId(std::move(deviceId)), m_openBlockPage(std::move(openBlockPage))
{
    setObjectName("StoringCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    // The cubit has other kinds of state as well; get_if passes over them, so they leave the rows
    // alone.
    cubit.listen(this, [this](const system_monitor::SystemMonitorRowState& state) {
        if (const auto* storing =
                std::get_if<system_monitor::SystemMonitorRowStoringDataAddedState>(&state))
            onStoring(storing->status);
    });
    // An answer the cubit already holds is drawn at once instead of at the next poll. Either
    // branch ends in a rebuild, since there is no content yet, and that sets the empty property
    // from the start.
    if (const auto* storing =
            cubit.stateAs<system_monitor::SystemMonitorRowStoringDataAddedState>())
        onStoring(storing->status);
    else
        rebuild();
}

void StoringCard::onStoring(const bridge::SystemStoringStatus& status)
{
    auto kept = detail::blocksOfDevice(status.functionBlockStoringStatusList, m_deviceId);
    // A second's answer that changes nothing keeps the rows as they are.
    if (m_content && kept == m_shown)
        return;
    m_shown = std::move(kept);
    rebuild();
}

void StoringCard::rebuild()
{
    // The list stays null when there are no blocks, which replaceCardContent takes as the order to
    // empty the card.
    m_list = nullptr;
    if (!m_shown.isEmpty()) {
        const QPointer<StoringCard> self(this);
        // The tile gets its own copy of the blocks and only a guarded pointer to the card, so a
        // tap after the card is gone does nothing.
        m_list = new StoringStatusListTile(m_shown, [self](const QString& blockId) {
            if (self && self->m_openBlockPage)
                self->m_openBlockPage(self, blockId);
        });
    }
    detail::replaceCardContent(*this, m_content, m_list, [] {
        return detail::cardTitle(QStringLiteral("save"), Texts::storing.toUpper());
    });
}

} // namespace storing_xcp
