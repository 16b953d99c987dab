#pragma once

// The general-property instrument on a view: it registers with the property
// value service through its wiring, keeps what the service last reported and
// shows the item as fitted text, a table, a slider, a switch or check box, or
// a button that runs a device function or procedure. It never writes to the
// device itself: edits, writes and runs go out through the record's callbacks.

#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvanem/common/clock.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QSlider;

namespace ui_kit {
class BusyOverlay;
}

namespace instruments {

class WidgetCard;

namespace detail {

enum class GeneralPropertyDisplay
{
    callable,
    boolean,
    slider,
    table,
    text,
};

class GeneralPropertyWidgetState : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFade{600};
    static constexpr std::uint32_t kDimmed = 0x61FFFFFF;

    // The hold timer and the end of the fade run on `clock`.
    explicit GeneralPropertyWidgetState(std::shared_ptr<const GeneralPropertyWidget> record,
                                        common::Clock& clock = common::SystemClock::instance(),
                                        QWidget* parent = nullptr);
    ~GeneralPropertyWidgetState() override;

    // A "float" text that parses with exactly `decimalPlaces` (0..20) digits;
    // every other text unchanged.
    static QString formatNumber(const QString& text, std::string_view valueType,
                                std::int64_t decimalPlaces);
    // "int": the nearest integer, halves away from zero; else as formatNumber.
    static QString formatSliderValue(double value, std::string_view valueType,
                                     std::int64_t decimalPlaces);
    // The snapping steps of a slider, or nothing for a continuous one.
    static std::optional<int> sliderSteps(double min, double max, std::string_view valueType);

    const std::shared_ptr<GeneralPropertyEventChannel>& eventChannel() const { return m_channel; }
    const GeneralPropertyWidget& property() const;

    GeneralPropertyDisplay display() const;
    bool isInteractive() const;
    const QString& valueText() const { return m_valueText; }
    bool isUnavailable() const { return m_unavailable; }
    QString title() const;
    // What the value text, the slider's live label or the switch shows now.
    QString shownText() const;
    std::optional<double> sliderValue() const;
    const std::optional<QString>& resultText() const { return m_resultText; }
    bool isResultVisible() const { return m_resultVisible; }
    bool isRunning() const { return m_running; }
    WidgetCard* card() const { return m_card; }

    // A drag movement and its end, as the slider reports them.
    void dragSlider(double value);
    void releaseSlider();
    // The value area's tap and the boolean control's toggle.
    void tapValue();
    // The callable button's press.
    QCoro::Task<> runCallable();

protected:
    bool followsCatalogue() const override { return false; }
    void redraw() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(const GeneralPropertyEvent& event);
    void rebuild();
    QWidget* buildContent();
    QWidget* buildValueText(const QColor& color);
    QWidget* buildTable(const QColor& color);
    QWidget* buildSlider(const QColor& color);
    QWidget* buildBool();
    QWidget* buildCallable();
    void showResult(const std::string& text);
    void clearResult();
    void hideResult();
    void placeOverlays();

    common::Clock& m_clock;
    std::shared_ptr<GeneralPropertyEventChannel> m_channel;
    const ControlWidget* m_initialised = nullptr;
    QString m_valueText;
    QString m_unit;
    QString m_componentPath;
    bool m_readOnly = false;
    bool m_unavailable = false;
    bool m_hasSelection = false;
    std::optional<double> m_min;
    std::optional<double> m_max;
    std::optional<std::vector<std::pair<QString, QString>>> m_rows;
    std::optional<double> m_dragValue;
    std::optional<QString> m_resultText;
    bool m_resultVisible = false;
    std::unique_ptr<common::ClockTimer> m_holdTimer;
    std::unique_ptr<common::ClockTimer> m_fadeTimer;
    bool m_running = false;

    WidgetCard* m_card = nullptr;
    QLabel* m_sliderLabel = nullptr;
    QLabel* m_badge = nullptr;
    QGraphicsOpacityEffect* m_badgeOpacity = nullptr;
    QPropertyAnimation* m_badgeFade = nullptr;
    ui_kit::BusyOverlay* m_busy = nullptr;
};

} // namespace detail

} // namespace instruments
