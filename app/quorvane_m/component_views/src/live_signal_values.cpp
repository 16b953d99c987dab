/*
 * Polls the latest values of a changeable set of signals and passes them on at a steady pace. One
 * timer asks the merger for data, replies arrive through the facade's fetch stream and land in a
 * pending map, and a second timer empties that map into per-signal slots, which emit the values.
 * Signal ids map to slot indexes, and the pending map is keyed by the same index.
 */
#include "quorvane_m/component_views/live_signal_values.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/poll_merger.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QDebug>

namespace component_views {

bool LatestValueSlot::add(const bridge::LatestSignalValue& value)
{
    // A closed slot refuses the value, keeps its last one and emits nothing.
    if (m_closed)
        return false;
    m_last = value;
    Q_EMIT added(value);
    return true;
}

void LatestValueSlot::close()
{
    m_closed = true;
}

LiveSignalValues::LiveSignalValues(LiveSignalValuesDeps deps, std::string pollerKey,
                                   bool numericOnly, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_pollerKey(std::move(pollerKey)),
      m_numericOnly(numericOnly)
{}

LiveSignalValues::~LiveSignalValues()
{
    stopPolling();
    for (auto& slot : m_slots)
        slot->close();
}

LatestValueSlot* LiveSignalValues::slotFor(const QString& signalId)
{
    const auto found = m_index.find(signalId);
    if (found != m_index.end())
        return m_slots[std::size_t(found->second)].get();
    // The new index is the current slot count, so the third id gets 2. Slots are only appended
    // here, which keeps indexes in m_pending valid, and the unique_ptr keeps returned pointers
    // steady while the vector grows.
    const int index = int(m_slots.size());
    m_index.emplace(signalId, index);
    m_slots.push_back(std::make_unique<LatestValueSlot>(index));
    return m_slots.back().get();
}

int LiveSignalValues::slotIndex(const QString& signalId) const
{
    const auto found = m_index.find(signalId);
    return found == m_index.end() ? -1 : found->second;
}

void LiveSignalValues::startPolling()
{
    // The three parts are tested separately, so repeated calls change nothing and a call after
    // cancelFetchTimer brings back just the fetch timer.
    if (!m_subscription)
        m_subscription = connect(&m_deps.facade, &bridge::OpenDAQFlutter::fetchDataStream, this,
                                 [this](const bridge::FetchData& fetch) { onFetch(fetch); });
    if (!m_publishTimer) {
        m_publishTimer = std::make_unique<QTimer>();
        m_publishTimer->setInterval(kPublishPeriodMs);
        connect(m_publishTimer.get(), &QTimer::timeout, this, [this] { publish(); });
        m_publishTimer->start();
    }
    if (!m_fetchTimer) {
        m_fetchTimer = std::make_unique<QTimer>();
        m_fetchTimer->setInterval(kFetchPeriodMs);
        connect(m_fetchTimer.get(), &QTimer::timeout, this, [this] { fetchTick(); });
        m_fetchTimer->start();
    }
}

void LiveSignalValues::stopPolling()
{
    m_fetchTimer.reset();
    m_publishTimer.reset();
    disconnect(m_subscription);
    m_subscription = {};
    m_deps.merger.forget(m_pollerKey);
}

void LiveSignalValues::cancelFetchTimer()
{
    m_fetchTimer.reset();
}

void LiveSignalValues::fetchTick()
{
    try {
        if (m_deps.hasCurrentDevice && !m_deps.hasCurrentDevice())
            return;
        std::vector<std::string> ids;
        ids.reserve(std::size_t(m_currentIds.size()));
        for (const auto& id : m_currentIds)
            ids.push_back(id.toStdString());
        m_deps.merger.request(m_pollerKey, m_deps.catalogue.signalList(), std::move(ids));
    } catch (...) {
        // An exception must not escape into Qt's event loop; the timer keeps running and tries
        // again at its next tick.
        qDebug().noquote() << "getData failed:" << shell::describeError(std::current_exception());
    }
}

void LiveSignalValues::onFetch(const bridge::FetchData& fetch)
{
    if (fetch.hasError)
        return;
    for (const auto& id : m_currentIds) {
        const auto slot = m_index.find(id);
        if (slot == m_index.end() || m_slots[std::size_t(slot->second)]->isClosed())
            continue;
        const bridge::Data* data = fetch.data.find(id);
        if (!data)
            continue;
        const auto& texts = data->strings();
        bridge::LatestSignalValue value;
        // Text takes precedence: numbers are read only when there are no strings, and a
        // numeric-only instance skips a signal that carries text.
        if (!texts || texts->isEmpty()) {
            if (data->values().empty())
                continue;
            value.value = data->values().back();
            value.type = bridge::LatestSignalValueType::floating;
            if (const auto* info = m_deps.catalogue.findSignal(id.toStdString()))
                value.unit = QString::fromStdString(info->unit);
        } else {
            if (m_numericOnly)
                continue;
            value.value = texts->back();
            value.type = bridge::LatestSignalValueType::structure;
        }
        // Overwrites what an earlier fetch left, so three fetches between two publishes give one
        // emission, with the newest value.
        m_pending[slot->second] = std::move(value);
    }
}

void LiveSignalValues::publish()
{
    // Taken out first, so a value stored while a slot's listeners run goes into the emptied map
    // and waits for the next publish.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (const auto& [index, value] : pending)
        m_slots[std::size_t(index)]->add(value);
}

} // namespace component_views
