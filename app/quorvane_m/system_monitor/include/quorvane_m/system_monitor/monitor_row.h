#pragma once

// The live page's strip of chosen system-monitor values and storing states.

#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"

#include <QColor>
#include <QFrame>
#include <QMetaObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace system_monitor {

class CenteredFlowLayout;

// The signal's name as the operator sees it ("A/CPU1" inside a group).
QString displayNameOf(const common::SignalInfo& signal);
// The value's text colour: white, or red past the threshold of the first
// matching table entry; nothing when no entry matches (the item is not shown).
// A value that is not a number is never red; a total that is missing or 0
// leaves the value unscaled.
std::optional<QColor> monitorValueColor(const bridge::LatestSignalValue& value,
                                        const std::optional<bridge::LatestSignalValue>& total,
                                        const QString& signalId);
QColor storingStatusColor(bridge::StoringStatus status);

// One value: the name upper-cased over the value's text.
class MonitorRowItem : public QFrame
{
    Q_OBJECT

public:
    MonitorRowItem(bridge::LatestSignalValue value, std::optional<bridge::LatestSignalValue> total,
                   QString name, QString signalId, QWidget* parent = nullptr);

    // Nothing when no threshold entry matches: the item shows nothing.
    std::optional<QColor> color() const { return m_color; }
    QString nameText() const;
    QString valueText() const;

private:
    std::optional<QColor> m_color;
};

// One storing block: the name upper-cased over the status text.
class StorageRowItem : public QFrame
{
    Q_OBJECT

public:
    StorageRowItem(bridge::StoringStatus status, QString name, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    QString nameText() const;
    QString statusText() const;

private:
    QColor m_color;
};

struct MonitorValueEntry
{
    bridge::LatestSignalValue value;
    std::optional<bridge::LatestSignalValue> total;
    QString name;
    QString signalId;
};
struct MonitorStorageEntry
{
    bridge::StoringStatus status = bridge::StoringStatus::unavailable;
    QString name;
};
// What one place of the row shows; an empty entry is a zero-size view.
using MonitorRowEntry = std::variant<std::monostate, MonitorValueEntry, MonitorStorageEntry>;

// The value entries of one answer, one per selected id in selection order.
// An id matches the answer key equal to it or ending in "/" and the id, and
// takes its name from the catalogue signal with that id (or whose id it ends
// in after a "/"); without a key the place is empty, without a catalogue
// signal it is left out.
std::vector<MonitorRowEntry> valueEntriesOf(const bridge::LatestSignalValueMap& values,
                                            const QStringList& selectedIds,
                                            const std::vector<common::SignalInfo>& catalogue);

class MonitorRow : public QWidget
{
    Q_OBJECT

public:
    // Opens the selection page with copies of the two selections.
    using OpenSelection = std::function<void(QStringList signalIds, QStringList storingIds)>;

    MonitorRow(SystemMonitorRowCubit& cubit, OpenSelection openSelection,
               QWidget* parent = nullptr);
    ~MonitorRow() override;

    // The signal entries followed by the storing entries.
    std::vector<MonitorRowEntry> items() const;
    CenteredFlowLayout* flow() const { return m_flow; }
    bool showsBottomLine() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showPlaceholders();
    void onValues(const bridge::LatestSignalValueMap& values);
    void onStoring(const bridge::SystemStoringStatus& status);
    void rebuild();

    SystemMonitorRowCubit& m_cubit;
    OpenSelection m_openSelection;
    std::vector<MonitorRowEntry> m_signalItems;
    std::vector<MonitorRowEntry> m_storingItems;
    CenteredFlowLayout* m_flow;
};

} // namespace system_monitor
