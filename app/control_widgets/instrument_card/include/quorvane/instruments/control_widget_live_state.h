#pragma once

// The live side every instrument kind shares: it owns the instrument's data
// stream, resolves its signals through the creator's initializer, follows the
// catalogue's messages, opens the settings page and adopts new records. A
// kind derives from it and draws; drawing rebuilds children on these events,
// never in paintEvent.

#include "quorvane/instruments/control_widget.h"

#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace instruments {

class ControlWidgetLiveState : public QWidget
{
    Q_OBJECT

public:
    explicit ControlWidgetLiveState(ControlWidgetRecord record, QWidget* parent = nullptr);
    // Closes the data stream; unsubscribing is the views' business.
    ~ControlWidgetLiveState() override;

    const ControlWidgetRecord& record() const { return m_record; }
    const std::vector<common::SignalInfo>& resolvedSignals() const { return m_resolved; }
    common::InstrumentDataController& dataChannel() { return *m_channel; }

    // The first showing: resolves the signals and starts listening. Once.
    void start();
    bool isStarted() const { return m_started; }
    // Adopts a record the view hands over; the very same record changes nothing.
    void setRecord(ControlWidgetRecord record);
    // Pushes the settings page (editing only); an edited record goes to changeWidget.
    QCoro::Task<> openSettings();

protected:
    // The button and the general-property instrument do not follow the catalogue.
    virtual bool followsCatalogue() const { return true; }
    virtual void onData(const common::InstrumentData&) {}
    // Only recorders react to a reset.
    virtual void onReset() {}
    // Rebuilds what the instrument shows.
    virtual void redraw() {}
    // After the first showing has resolved the signals and started listening.
    virtual void onStarted() {}
    // After every resolution of the signals.
    virtual void onResolved() {}
    // A new record was taken over, before and after its signals are resolved.
    virtual void onRecordAdopting() {}
    virtual void onRecordAdopted() {}

    void showEvent(QShowEvent* event) override;

private:
    void resolve();
    void handle(const common::SignalEventMessage& message);

    ControlWidgetRecord m_record;
    std::unique_ptr<common::InstrumentDataController> m_channel;
    std::vector<common::SignalInfo> m_resolved;
    bool m_started = false;
};

} // namespace instruments
