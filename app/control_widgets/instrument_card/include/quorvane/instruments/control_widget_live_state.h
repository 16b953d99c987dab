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
    // Adopts a record the view hands over; the very same record changes
    // nothing, unless the kind re-resolves on it.
    void setRecord(ControlWidgetRecord record);
    // Pushes the settings page (editing only); an edited record goes to changeWidget.
    QCoro::Task<> openSettings();

protected:
    // The button and the general-property instrument do not follow the catalogue.
    virtual bool followsCatalogue() const { return true; }
    // The analog meter and the bar resolve again when handed their own record.
    virtual bool reresolvesSameRecord() const { return false; }
    virtual void onData(const common::InstrumentData&) {}
    // Only recorders react to a reset.
    virtual void onReset() {}
    // Rebuilds what the instrument shows.
    virtual void redraw() {}
    // Whether adopting `next` resolves the signals again; always, unless a kind says otherwise.
    virtual bool resolvesFor(const ControlWidget& previous, const ControlWidget& next) const
    {
        (void)previous;
        (void)next;
        return true;
    }
    // After a new record is adopted (and resolved when it asked to be), before the redraw.
    virtual void recordReplaced(const ControlWidgetRecord& previous) { (void)previous; }
    // After the catalogue's "update" resolved the signals, before the redraw.
    virtual void catalogueUpdated() {}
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
