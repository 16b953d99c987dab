#pragma once

// The live displays of the meter family. They share one base: resolved
// signals, the catalogue's "update" and "existence", existence checks for
// silent ids, the error displays and the lifecycle. Each redraw builds a fresh
// card and gauge; only the LED keeps its gauge, so that latched alarms survive.

#include "quorvane/gauges/analog_meter_geometry.h"
#include "quorvane/gauges/led_widget.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/meters/meter_errors.h"
#include "quorvane/meters/meter_records.h"

#include <QPointer>
#include <QString>
#include <functional>

class QVBoxLayout;

namespace instruments {

// The bar's scale divisions for its extent along the bar: from 300 px one per
// 100 px, halves away from zero; below, 2.
int barDivisions(double extent);

// The dial's limits from a record's.
gauges::DialLimits dialLimits(const MeterLimits& limits);

// The live display of a meter record, or null for another kind.
ControlWidgetLiveState* createMeterView(ControlWidgetRecord record, QWidget* parent = nullptr);

namespace detail {

class MeterState : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    explicit MeterState(ControlWidgetRecord record, QWidget* parent = nullptr);

    WidgetCard* card() const { return m_card; }
    const MeterRecord& meter() const;

protected:
    void redraw() override;
    // The content for the space the card leaves.
    virtual QWidget* buildContent() = 0;
    // Whether the card may show the legend at all.
    virtual bool legendAllowed() const { return true; }
    // Before the old card goes: a kind takes back what it keeps.
    virtual void releaseKept() {}
    virtual void onSettingsTapped();

    bool firstResolvedUsed() const;
    const common::SignalInfo* resolvedEntry(const std::string& id) const;
    void checkExistence(const std::string& id) const;
    // The meters' not-active and not-found displays.
    QWidget* meterErrorContent() const;

private:
    QVBoxLayout* m_layout;
    QPointer<WidgetCard> m_card;
};

class AnalogMeterState final : public MeterState
{
    Q_OBJECT

public:
    explicit AnalogMeterState(std::shared_ptr<const AnalogMeter> record, QWidget* parent = nullptr);

    gauges::GaugeValueStream& gaugeStream() const { return *m_gaugeStream; }

protected:
    bool reresolvesSameRecord() const override { return true; }
    void onData(const common::InstrumentData& data) override;
    QWidget* buildContent() override;

private:
    gauges::GaugeValueStream* m_gaugeStream;
};

class BarState final : public MeterState
{
    Q_OBJECT

public:
    explicit BarState(std::shared_ptr<const Bar> record, QWidget* parent = nullptr);

protected:
    bool reresolvesSameRecord() const override { return true; }
    // Hands the messages to the gauge; no existence checks of its own.
    void onData(const common::InstrumentData& data) override;
    QWidget* buildContent() override;

private:
    gauges::GaugeValueStream* m_gaugeStream;
};

class DigitalMeterState final : public MeterState
{
    Q_OBJECT

public:
    explicit DigitalMeterState(std::shared_ptr<const DigitalMeter> record,
                               QWidget* parent = nullptr);

    gauges::SignalValueStream& valueStream() const { return *m_values; }

protected:
    void onData(const common::InstrumentData& data) override;
    QWidget* buildContent() override;
    bool legendAllowed() const override { return resolvedSignals().size() < 2; }

private:
    gauges::SignalValueStream* m_values;
};

class LedState final : public MeterState
{
    Q_OBJECT

public:
    explicit LedState(std::shared_ptr<const Led> record, QWidget* parent = nullptr);

    // The one gauge of this instrument, or null before it was first shown.
    gauges::LedWidget* ledWidget() const { return m_led; }
    bool settingsOpen() const { return m_settingsOpen; }
    // Off with the settings page open, on a hidden page and in the preview.
    bool soundEnabled() const;

protected:
    void onData(const common::InstrumentData& data) override;
    QWidget* buildContent() override;
    bool legendAllowed() const override { return resolvedSignals().size() <= 1; }
    void releaseKept() override;
    void onSettingsTapped() override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshOptions();
    void followVisibility();
    static QCoro::Task<> trackSettings(QPointer<LedState> self);

    gauges::SignalValueStream* m_values;
    QPointer<gauges::LedWidget> m_led;
    QPointer<QObject> m_followedVisibility;
    bool m_settingsOpen = false;
};

} // namespace detail

} // namespace instruments
