#pragma once

// The button instrument on a view: the card with one large toggle that shows
// whether a tap will start or stop, rebuilt on every message of its state
// channel.

#include "quorvane/button/button_widget.h"
#include "quorvane/instruments/control_widget_live_state.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace instruments {

class WidgetCard;

// A raised button filling its space less 8 px on every side.
class ToggleButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kInset = 8;

    ToggleButton(const QString& title, QColor onColor, QColor offColor, std::function<void()> onTap,
                 bool ignoreInput, bool isOn, bool viewOnly, QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    bool ignoresInput() const { return m_ignoreInput; }
    QColor background() const { return m_background; }

private:
    QPushButton* m_button;
    bool m_ignoreInput;
    QColor m_background;
};

class ButtonView : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    explicit ButtonView(std::shared_ptr<const ButtonWidget> record, QWidget* parent = nullptr);
    ~ButtonView() override;

    const std::shared_ptr<ButtonStateChannel>& stateChannel() const { return m_channel; }
    // The shown state: idle and unlocked until the first message.
    const ButtonStateMessage& shownState() const { return m_shown; }
    // Null for the press type and the custom action.
    ToggleButton* toggle() const { return m_toggle; }
    WidgetCard* card() const { return m_card; }

protected:
    bool followsCatalogue() const override { return false; }
    void redraw() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const ButtonWidget& button() const;
    void onMessage(const ButtonStateMessage& message);
    void rebuildContent();

    std::shared_ptr<ButtonStateChannel> m_channel;
    ButtonStateMessage m_shown;
    const ControlWidget* m_initialised = nullptr;
    WidgetCard* m_card = nullptr;
    QWidget* m_content = nullptr;
    ToggleButton* m_toggle = nullptr;
    bool m_pressLogged = false;
};

} // namespace instruments
