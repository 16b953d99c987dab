#pragma once

#include "quorvane/gauges/alert_reset.h"
#include "quorvane/gauges/alert_sound_client.h"
#include "quorvane/gauges/meter_grid_widget.h"
#include "quorvane/gauges/meter_signals.h"
#include "quorvane/gauges/value_stream.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QSizeF>
#include <memory>
#include <quorvanem/common/clock.h>

namespace gauges {

struct LedWidgetOptions
{
    MeterSignals meterSignals; // the unit is not shown
    QSizeF constraints;        // the owner's maximum width and height; sizes the names
    QColor color = Qt::green;
    bool enableUpperLimit = false;
    double upperLimit = 0;
    QColor upperLimitColor = Qt::red;
    bool enableLowerLimit = false;
    double lowerLimit = 0;
    QColor lowerLimitColor = Qt::blue;
    QFont nameStyle;
    QColor nameColor = Qt::white;
    MissingSignalBuilder missingSignalBuilder;
    bool enableSoundAlert = false;
    int timeoutInMs = 5000;
    AlertReset resetType = AlertReset::user;
};

// One round light per signal in the colour of its limit state. With the user and
// time resets a violation latches the alarm colour and beeps every 500 ms until a
// tap (or, for time, the hold time after the light's last violation) releases it.
class LedWidget : public MeterGridWidget
{
    Q_OBJECT
public:
    // `alert` may be null (no sound); `clock` null means the system clock.
    LedWidget(SignalValueStream* valueController, LedWidgetOptions options,
              std::unique_ptr<AlertSoundClient> alert, common::Clock* clock = nullptr,
              QWidget* parent = nullptr);
    ~LedWidget() override;

    // The owner rebuilt the gauge with new options; holds survive unless the limits
    // or the reset settings changed.
    void setOptions(LedWidgetOptions options);

    QColor lightColor(const QString& signalId) const;
    bool isHeld(const QString& signalId) const { return m_heldColors.contains(signalId); }
    bool isAlarmSounding() const { return m_alarmTimer != nullptr; }
    double nameFontSize() const { return m_nameSize; }

signals:
    // A failure that the app's error handling should see (an unsupported reset kind).
    void errorReported(const QString& message);

protected:
    void paintCellValue(QPainter& painter, int index, const QRectF& box) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onValues(const SignalValues& values);
    void changeValueNotifier(const QString& id, double value);
    void showColor(const QString& id, const QColor& color);
    void latchHold(const QString& id, const QColor& color);
    void releaseHold(const QString& id);
    void releaseAllHolds();
    void startAlarmSound();
    void armAlarmTimer();
    void stopAlarmSound();
    void playAlertSound(std::function<void(bool)> onResult = {});
    void syncValueNotifiers();
    void calculateGrid();
    void calculateSizes();
    void rebuildCells();

    LedWidgetOptions m_options;
    std::unique_ptr<AlertSoundClient> m_alert;
    common::Clock* m_clock;
    QPointer<SignalValueStream> m_stream;
    QHash<QString, QColor> m_valueNotifiers;
    QHash<QString, QColor> m_heldColors;
    QHash<QString, std::shared_ptr<common::ClockTimer>> m_holdTimers;
    QHash<QString, int> m_cellIndex;
    std::unique_ptr<common::ClockTimer> m_alarmTimer;
    std::unique_ptr<common::ClockTimer> m_retryTimer;
    // Beep results that arrive after the gauge is gone find this expired.
    std::shared_ptr<LedWidget*> m_alive;
    MeterGrid m_stateGrid;
    double m_charWidth = 0.6;
    int m_longestName = 10;
    double m_nameSize = 0;
    bool m_reportedUnsupportedReset = false;
};

} // namespace gauges
