#include "quorvane/instruments/control_widget_live_state.h"

#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QDebug>
#include <algorithm>
#include <utility>

namespace instruments {

ControlWidgetLiveState::ControlWidgetLiveState(ControlWidgetRecord record, QWidget* parent)
    : QWidget(parent), m_record(std::move(record)),
      m_channel(std::make_unique<common::InstrumentDataController>())
{}

ControlWidgetLiveState::~ControlWidgetLiveState()
{
    m_channel->close();
}

void ControlWidgetLiveState::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start();
}

void ControlWidgetLiveState::start()
{
    if (m_started)
        return;
    m_started = true;
    resolve();
    connect(m_channel.get(), &common::InstrumentDataController::delivered, this,
            [this](const common::InstrumentData& data) { onData(data); });
    const auto& channel = m_record->callbacks().signalsBlocListener;
    if (followsCatalogue() && channel) {
        // Queued: an answer never edits the resolved list while a message is
        // still being delivered.
        connect(channel.get(), &common::SignalEventChannel::message, this,
                &ControlWidgetLiveState::handle, Qt::QueuedConnection);
    }
    onStarted();
    redraw();
}

void ControlWidgetLiveState::resolve()
{
    // A closed channel means a newer display of the same instrument took its
    // place (or the instrument went): registering again would close that
    // display's channel and leave the instrument without data.
    if (m_channel->isClosed())
        return;
    m_resolved.clear();
    const auto& initialize = m_record->callbacks().initializeWidgetFunction;
    if (initialize)
        m_resolved = initialize(*m_channel, *m_record);
    onResolved();
}

void ControlWidgetLiveState::handle(const common::SignalEventMessage& message)
{
    if (std::holds_alternative<common::SignalsUpdateMessage>(message)) {
        resolve();
        catalogueUpdated();
        redraw();
        return;
    }
    if (std::holds_alternative<common::SignalsResetMessage>(message)) {
        onReset();
        return;
    }
    const auto& existence = std::get<common::SignalExistenceMessage>(message);
    const auto& ids = m_record->signalIds();
    if (std::find(ids.begin(), ids.end(), existence.id) == ids.end())
        return;
    const auto resolved = std::find_if(m_resolved.begin(), m_resolved.end(),
                                       [&](const auto& info) { return info.id == existence.id; });
    if (existence.known()) {
        if (resolved == m_resolved.end()) {
            resolve();
            redraw();
        }
    } else if (resolved != m_resolved.end()) {
        m_resolved.erase(resolved);
        redraw();
    }
}

void ControlWidgetLiveState::setRecord(ControlWidgetRecord record)
{
    if (!record)
        return;
    if (record == m_record) {
        if (reresolvesSameRecord() && m_started) {
            resolve();
            redraw();
        }
        return;
    }
    if (record->needUpdate()) {
        ControlWidgetCopy settled;
        settled.needUpdate = false;
        record = record->copyWith(settled);
    }
    const ControlWidgetRecord previous = std::exchange(m_record, std::move(record));
    onRecordAdopting();
    if (m_started && resolvesFor(*previous, *m_record))
        resolve();
    onRecordAdopted();
    recordReplaced(previous);
    redraw();
}

QCoro::Task<> ControlWidgetLiveState::openSettings()
{
    const auto& build = m_record->callbacks().settingsWidget;
    auto* stack = ui_kit::NavigationStack::rootOf(this);
    if (m_record->state() != ControlWidgetState::editing || !build || !stack)
        co_return;
    const ControlWidgetRecord opened = m_record;
    QWidget* page = build(*opened);
    if (!page)
        co_return;
    const QVariant answer = co_await stack->push(page);
    const auto edited = answer.value<ControlWidgetRecord>();
    if (!edited)
        co_return;
    // The view may already have dropped this tile; the record still goes to it.
    const auto changeWidget = opened->callbacks().changeWidget;
    if (changeWidget)
        changeWidget(edited);
}

} // namespace instruments
