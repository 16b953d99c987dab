#pragma once

// The page that chooses the row's system-monitor signals and storing blocks.
// Every way of leaving it saves the selection into the row.

#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace system_monitor {

// Block id to name in the answer's order; a repeated id keeps its last name.
common::OrderedMap<QString, QString> storingBlocksOf(const bridge::SystemStoringStatus& status);

// One tile per signal with a check-box mark; a tap hands on a changed copy of
// the selection.
class SystemMonitorSignalList : public QWidget
{
    Q_OBJECT

public:
    SystemMonitorSignalList(std::vector<common::SignalInfo> monitorSignals, QStringList selectedIds,
                            std::function<void(QStringList)> onChanged, QWidget* parent = nullptr);
};

// One tile per block; a tap removes a checked block and adds another one.
class StoringList : public QWidget
{
    Q_OBJECT

public:
    StoringList(common::OrderedMap<QString, QString> storingBlocks,
                std::function<void(QString)> onAdd, std::function<void(QString)> onRemove,
                QStringList selectedIds, QWidget* parent = nullptr);
};

class SystemMonitorSelectionPage : public QWidget, public ui_kit::PageBackHandler
{
    Q_OBJECT

public:
    // `requestSignals` asks the signal catalogue's holder for the system-
    // monitor signals; they arrive through setSystemMonitorSignals.
    SystemMonitorSelectionPage(QStringList signalIds, QStringList storingIds,
                               SystemMonitorRowCubit& cubit, std::function<void()> requestSignals,
                               QWidget* parent = nullptr);

    void setSystemMonitorSignals(std::vector<common::SignalInfo> monitorSignals);

    const QStringList& selectedSignalIds() const { return m_selectedSignalIds; }
    const QStringList& selectedStoringIds() const { return m_selectedStoringIds; }
    const std::optional<bridge::SystemStoringStatus>& storingAnswer() const
    {
        return m_storingAnswer;
    }
    // Checks or unchecks, as a tap on the tile does.
    void toggleSignal(const QString& id);
    void toggleStoring(const QString& id);

    // Saves and pops.
    void onBackRequested() override;

private:
    void requestStoring();
    void rebuild();

    SystemMonitorRowCubit& m_cubit;
    QStringList m_selectedSignalIds;
    std::vector<common::SignalInfo> m_signals;
    QStringList m_selectedStoringIds;
    std::optional<bridge::SystemStoringStatus> m_storingAnswer;
    std::uint64_t m_storingRequests = 0;
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
};

} // namespace system_monitor
