#pragma once

// The button instrument's settings record: one large toggle that starts and
// stops acquisition on the connected device, with a title and a colour for
// each state. Its state reaches the shown button on a channel of its own.

#include "quorvane/instruments/control_widget.h"
#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instruments {

// on: a tap starts; off: a tap stops; idle: no state known yet.
enum class ButtonState
{
    on,
    off,
    idle,
};
// Only toggle is built.
enum class ButtonType
{
    toggle,
    press,
};
// custom shows nothing.
enum class ButtonAction
{
    startStop,
    custom,
};

// "ButtonState.on" and so on; the readers take exact texts only.
std::string buttonStateText(ButtonState state);
std::optional<ButtonState> getButtonStateFromString(std::string_view text);
std::string buttonTypeText(ButtonType type);
std::optional<ButtonType> getButtonTypeFromString(std::string_view text);
std::string buttonActionText(ButtonAction action);
std::optional<ButtonAction> getButtonActionFromString(std::string_view text);

// One entry per state, in the order they were stored.
using ButtonTitles = std::vector<std::pair<ButtonState, std::string>>;
using ButtonColors = std::vector<std::pair<ButtonState, std::uint32_t>>;

// [locked, state], what every message on a button's channel says.
struct ButtonStateMessage
{
    bool locked = false;
    ButtonState state = ButtonState::idle;

    bool operator==(const ButtonStateMessage&) const = default;
};

// The shown button makes it and closes it when it goes; the function service
// adds to it. Nothing goes into a closed channel.
class ButtonStateChannel : public QObject
{
    Q_OBJECT

public:
    explicit ButtonStateChannel(QObject* parent = nullptr);

    bool add(const ButtonStateMessage& message);
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void delivered(const instruments::ButtonStateMessage& message);

private:
    bool m_closed = false;
};

class ButtonWidget;

// What the creator wires in besides the common values; never stored.
struct ButtonCallbacks
{
    // Registers the shown button's channel with the function service; called
    // when first shown and again for every new record.
    std::function<void(std::shared_ptr<ButtonStateChannel>, const ButtonWidget&)>
        initializeWidgetFunction;
    // Called with the shown state on a tap.
    std::function<void(ButtonState)> onTap;
};

// The button's own named values of copyWith.
struct ButtonCopy
{
    std::optional<ButtonTitles> buttonTitles;
    std::optional<ButtonColors> buttonColors;
    std::optional<ButtonType> buttonType;
    std::optional<ButtonAction> buttonAction;
};

class ButtonWidget final : public ControlWidgetOf<ButtonWidget>
{
public:
    static constexpr const char* kClassName = "ButtonWidget";

    struct Fields
    {
        std::vector<std::string> signalIds;
        ControlWidgetState state = ControlWidgetState::editing;
        std::string id;
        std::string name = "START/STOP";
        bool showLegend = false;
        bool showTitle = true;
        DataType dataType = DataType::act;
        std::int64_t displayWindowInMicroseconds = -1;
        ButtonTitles buttonTitles;
        ButtonColors buttonColors;
        ButtonType buttonType = ButtonType::toggle;
        ButtonAction buttonAction = ButtonAction::startStop;
    };

    ButtonWidget(Fields fields, ControlWidgetCallbacks callbacks, ButtonCallbacks buttonCallbacks,
                 bool viewOnly);

    // A new button of the add-instrument sheet: "LOADING", "START", "STOP".
    static Fields newButtonFields();

    // Fails with common::JsonTypeError for a missing or mistyped key,
    // InstrumentReadError for an unknown state, type, action or title key,
    // or a newer version.
    static std::shared_ptr<ButtonWidget> fromJson(const common::Json& object,
                                                  ControlWidgetCallbacks callbacks,
                                                  ButtonCallbacks buttonCallbacks, bool viewOnly);

    ControlWidgetType type() const override { return ControlWidgetType::button; }
    const ButtonCallbacks& buttonCallbacks() const { return m_buttonCallbacks; }
    bool viewOnly() const { return m_viewOnly; }
    const Fields& fields() const { return m_fields; }

    // The entry of `state`, or nothing when the map lacks it.
    std::optional<std::string> titleOf(ButtonState state) const;
    std::optional<std::uint32_t> colorOf(ButtonState state) const;

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<ButtonWidget> copyWith(const ControlWidgetCopy& changes,
                                           const ButtonCopy& own) const;

private:
    Fields m_fields;
    ButtonCallbacks m_buttonCallbacks;
    bool m_viewOnly;
};

} // namespace instruments

QUORVANEM_DECLARE_METATYPE(instruments::ButtonStateMessage)
