#pragma once

// The newest value of each output signal of one component view, on its way
// to the view's rows. Each signal id gets a slot the first time it is asked
// for and keeps it for the life of the values; while polling, a 50 ms tick
// asks the poll merger for a fetch of the current ids under the view's key,
// every fetch result replaces the pending value of each slot it carries, and
// a 200 ms tick publishes the pending values. The generic, math and storing
// views share it.

#include "quorvanem/bridge/signal_values.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge {
struct FetchData;
class OpenDAQFlutter;
} // namespace bridge
namespace signals_feature {
class PollMerger;
class SignalsRepository;
} // namespace signals_feature

namespace component_views {

// One signal's stream of latest values.
class LatestValueSlot : public QObject
{
    Q_OBJECT

public:
    explicit LatestValueSlot(int index, QObject* parent = nullptr) : QObject(parent), m_index(index)
    {}

    int index() const { return m_index; }
    // Delivers at once; false (and nothing delivered) once closed.
    bool add(const bridge::LatestSignalValue& value);
    void close();
    bool isClosed() const { return m_closed; }
    // The last value delivered, none before the first.
    const std::optional<bridge::LatestSignalValue>& last() const { return m_last; }

Q_SIGNALS:
    void added(const bridge::LatestSignalValue& value);

private:
    int m_index;
    bool m_closed = false;
    std::optional<bridge::LatestSignalValue> m_last;
};

struct LiveSignalValuesDeps
{
    bridge::OpenDAQFlutter& facade;
    signals_feature::PollMerger& merger;
    signals_feature::SignalsRepository& catalogue;
    // Whether the connection layer has a current device.
    std::function<bool()> hasCurrentDevice;
};

class LiveSignalValues : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFetchPeriodMs = 50;
    static constexpr int kPublishPeriodMs = 200;

    // `pollerKey` names the view towards the poll merger; `numericOnly`
    // leaves text samples out.
    LiveSignalValues(LiveSignalValuesDeps deps, std::string pollerKey, bool numericOnly = false,
                     QObject* parent = nullptr);
    ~LiveSignalValues() override;

    // The id's slot, made on first use.
    LatestValueSlot* slotFor(const QString& signalId);
    // The id's slot index, -1 before it has one.
    int slotIndex(const QString& signalId) const;
    int slotCount() const { return int(m_slots.size()); }

    // The ids the fetches ask for and the fetch results fill.
    void setCurrentIds(QStringList ids) { m_currentIds = std::move(ids); }
    const QStringList& currentIds() const { return m_currentIds; }

    // Starts what is not running: the fetch subscription and both timers.
    void startPolling();
    // Stops both timers and the subscription; the merger forgets the key.
    void stopPolling();
    bool isPolling() const { return m_fetchTimer != nullptr; }
    bool hasPublishTimer() const { return m_publishTimer != nullptr; }
    bool isSubscribed() const { return bool(m_subscription); }
    // Stops only the fetch timer (a picker page is on top).
    void cancelFetchTimer();

    // What the timers and the stream do, also for tests.
    void fetchTick();
    void onFetch(const bridge::FetchData& fetch);
    void publish();
    const std::map<int, bridge::LatestSignalValue>& pending() const { return m_pending; }

private:
    LiveSignalValuesDeps m_deps;
    std::string m_pollerKey;
    bool m_numericOnly;
    std::map<QString, int> m_index;
    std::vector<std::unique_ptr<LatestValueSlot>> m_slots;
    std::map<int, bridge::LatestSignalValue> m_pending;
    QStringList m_currentIds;
    std::unique_ptr<QTimer> m_fetchTimer;
    std::unique_ptr<QTimer> m_publishTimer;
    QMetaObject::Connection m_subscription;
};

} // namespace component_views
