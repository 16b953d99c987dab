#pragma once

// The "STORING" card of the configuration page: the recording blocks of the
// page's device with their status, channel count, file name and location, as
// the system-monitor row's holder polls them once a second. It shows the last
// storing answer and draws nothing while that lists none of the device's blocks.

#include "quorvanem/bridge/storing_status.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace system_monitor {
class SystemMonitorRowCubit;
}

namespace storing_xcp {

// The dynamic property a card sets while it has nothing to show; the
// configuration page's list then hides the card's place.
inline constexpr const char* kEmptyCardProperty = "topologyEmpty";

// Opens the component page of the block over `context`.
using OpenBlockPage = std::function<void(QWidget* context, const QString& blockGlobalId)>;

// "Unavailable" … "Writing to File"; "Unknown Storing Status" for any other value.
QString storingStatusLabel(bridge::StoringStatus status);

namespace detail {
// The block belongs to the device: its id is the device's or lies below it.
bool belongsToDevice(const QString& blockId, const QString& deviceId);
QList<bridge::FunctionBlockStoringStatus>
blocksOfDevice(const QList<bridge::FunctionBlockStoringStatus>& blocks, const QString& deviceId);
} // namespace detail

// The rows of the blocks, a thin divider between two blocks.
class StoringStatusListTile : public QWidget
{
    Q_OBJECT

public:
    StoringStatusListTile(QList<bridge::FunctionBlockStoringStatus> blocks,
                          std::function<void(const QString& blockId)> onTap,
                          QWidget* parent = nullptr);

    // The rows of one block, null when it is not listed.
    QWidget* blockRows(const QString& blockId) const;

private:
    QList<bridge::FunctionBlockStoringStatus> m_blocks;
};

class StoringCard : public QWidget
{
    Q_OBJECT

public:
    StoringCard(system_monitor::SystemMonitorRowCubit& cubit, QString deviceId,
                OpenBlockPage openBlockPage, QWidget* parent = nullptr);

    const QString& deviceId() const { return m_deviceId; }
    // The blocks listed now, in the answer's order.
    const QList<bridge::FunctionBlockStoringStatus>& shownBlocks() const { return m_shown; }
    StoringStatusListTile* list() const { return m_list; }
    bool hasContent() const { return m_content != nullptr; }

private:
    void onStoring(const bridge::SystemStoringStatus& status);
    void rebuild();

    QString m_deviceId;
    OpenBlockPage m_openBlockPage;
    QList<bridge::FunctionBlockStoringStatus> m_shown;
    QPointer<QWidget> m_content;
    StoringStatusListTile* m_list = nullptr;
};

} // namespace storing_xcp
