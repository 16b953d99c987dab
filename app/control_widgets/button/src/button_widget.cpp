/*
 * Turns the button's settings into JSON and back, and carries its state messages to the shown
 * button. Small name tables give the enum texts for both directions, so what toJson writes for a
 * listed value the readers accept again. fromJson checks each key as it fills a Fields value and
 * builds the record only when all have passed. A record is changed by copyWith, which leaves the
 * original alone and returns a new object. Callbacks and viewOnly are not part of the JSON and
 * must be supplied on each read.
 */
#include "quorvane/button/button_widget.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvanem/common/json_access.h"

#include <array>

namespace instruments {

namespace {

// Writing and reading both go through these tables, so a new enum value needs its entry here. The
// names end up in stored records; changing one makes older records unreadable.
constexpr std::array<std::pair<ButtonState, std::string_view>, 3> kStateNames{{
    {ButtonState::on, "on"},
    {ButtonState::off, "off"},
    {ButtonState::idle, "idle"},
}};
constexpr std::array<std::pair<ButtonType, std::string_view>, 2> kTypeNames{{
    {ButtonType::toggle, "toggle"},
    {ButtonType::press, "press"},
}};
constexpr std::array<std::pair<ButtonAction, std::string_view>, 2> kActionNames{{
    {ButtonAction::startStop, "startStop"},
    {ButtonAction::custom, "custom"},
}};

template <typename Table, typename Value>
std::string prefixedName(const Table& table, std::string_view prefix, Value value)
{
    for (const auto& [entry, name] : table)
        if (entry == value)
            return std::string(prefix) + "." + std::string(name);
    return {};
}

// Matches prefix, dot and name without building a string. For "ButtonState.on" the size must be 11
// + 1 + 2 = 14, the dot must stand at index 11 and the end must be "on". The size test comes
// first: it keeps the index in range and rejects extra characters in between.
template <typename Value, typename Table>
std::optional<Value> fromPrefixedName(const Table& table, std::string_view prefix,
                                      std::string_view text)
{
    for (const auto& [entry, name] : table)
        if (text.size() == prefix.size() + 1 + name.size() && text.starts_with(prefix) &&
            text[prefix.size()] == '.' && text.ends_with(name))
            return entry;
    return std::nullopt;
}

// A missing or mistyped key fails in requireString; a text that parse does not know fails here
// with the key and the text in the message.
template <typename Value>
Value readEnum(const common::Json& object, std::string_view key,
               std::optional<Value> (*parse)(std::string_view))
{
    const std::string text = common::requireString(object, key);
    const auto value = parse(text);
    if (!value)
        throw InstrumentReadError("\"" + std::string(key) + "\": unknown value \"" + text + "\"");
    return *value;
}

// Every key a state text; `readValue` checks and converts the value.
template <typename Value, typename Read>
std::vector<std::pair<ButtonState, Value>> readStateMap(const common::Json& object,
                                                        std::string_view key, Read readValue)
{
    // States may be missing and an empty object gives an empty list; titleOf and colorOf then
    // return nothing. A single unknown key fails the whole read.
    std::vector<std::pair<ButtonState, Value>> entries;
    for (const auto& [name, value] : common::requireObject(object, key).items()) {
        const auto state = getButtonStateFromString(name);
        if (!state)
            throw InstrumentReadError("\"" + std::string(key) + "\": \"" + name +
                                      "\" is no button state");
        entries.emplace_back(*state, readValue(name, value));
    }
    return entries;
}

// Takes the first entry of the state; the lists are short enough for a linear search.
template <typename Entries>
auto findEntry(const Entries& entries, ButtonState state)
    -> std::optional<typename Entries::value_type::second_type>
{
    for (const auto& [entry, value] : entries)
        if (entry == state)
            return value;
    return std::nullopt;
}

} // namespace

std::string buttonStateText(ButtonState state)
{
    return prefixedName(kStateNames, "ButtonState", state);
}
std::optional<ButtonState> getButtonStateFromString(std::string_view text)
{
    return fromPrefixedName<ButtonState>(kStateNames, "ButtonState", text);
}
std::string buttonTypeText(ButtonType type)
{
    return prefixedName(kTypeNames, "ButtonType", type);
}
std::optional<ButtonType> getButtonTypeFromString(std::string_view text)
{
    return fromPrefixedName<ButtonType>(kTypeNames, "ButtonType", text);
}
std::string buttonActionText(ButtonAction action)
{
    return prefixedName(kActionNames, "ButtonAction", action);
}
std::optional<ButtonAction> getButtonActionFromString(std::string_view text)
{
    return fromPrefixedName<ButtonAction>(kActionNames, "ButtonAction", text);
}

ButtonStateChannel::ButtonStateChannel(QObject* parent) : QObject(parent)
{
    // Qt needs the type registered by name before a queued connection can carry it.
    qRegisterMetaType<instruments::ButtonStateMessage>();
}

// True means that the channel was open, not that anyone was connected. With a direct connection
// the receivers have already run when this returns.
bool ButtonStateChannel::add(const ButtonStateMessage& message)
{
    if (m_closed)
        return false;
    Q_EMIT delivered(message);
    return true;
}

void ButtonStateChannel::close()
{
    // Closing is final, as nothing resets the flag; closing twice does no harm.
    m_closed = true;
}

ButtonWidget::ButtonWidget(Fields fields, ControlWidgetCallbacks callbacks,
                           ButtonCallbacks buttonCallbacks, bool viewOnly)
    : ControlWidgetOf(std::move(callbacks)), m_fields(std::move(fields)),
      m_buttonCallbacks(std::move(buttonCallbacks)), m_viewOnly(viewOnly)
{}

ButtonWidget::Fields ButtonWidget::newButtonFields()
{
    Fields fields;
    fields.id = newInstrumentId(ControlWidgetType::button);
    fields.buttonTitles = {
        {ButtonState::idle, "LOADING"}, {ButtonState::on, "START"}, {ButtonState::off, "STOP"}};
    // Colours are 0xAARRGGBB: 0xFF4CAF50 is opaque with red 4C, green AF and blue 50. The start
    // colour belongs to the on state because a state names what the tap will do.
    fields.buttonColors = {{ButtonState::idle, 0xFF9E9E9E},
                           {ButtonState::on, 0xFF4CAF50},
                           {ButtonState::off, 0xFFF44336}};
    return fields;
}

std::shared_ptr<ButtonWidget> ButtonWidget::fromJson(const common::Json& object,
                                                     ControlWidgetCallbacks callbacks,
                                                     ButtonCallbacks buttonCallbacks, bool viewOnly)
{
    // Called for its check alone, before any other key is read, so a record of a newer version
    // fails as such and not over some changed key.
    parseVersion(object, kClassName);
    Fields fields;
    fields.signalIds = readSignalIds(object);
    fields.state = readState(object);
    fields.id = common::requireString(object, "id");
    fields.name = common::requireString(object, "name");
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.showTitle = common::requireBool(object, "showTitle");
    fields.dataType = dataTypeFromName(common::requireString(object, "dataType"));
    // Without a stored value the window becomes 500000, not the -1 that Fields starts with.
    fields.displayWindowInMicroseconds =
        common::optionalInt(object, "displayWindowInMicroseconds").value_or(500000);
    fields.buttonTitles = readStateMap<std::string>(
        object, "buttonTitles", [](const std::string& key, const common::Json& value) {
            if (!value.is_string())
                throw common::JsonTypeError("\"buttonTitles\": \"" + key + "\" is no text");
            return value.get<std::string>();
        });
    fields.buttonColors = readStateMap<std::uint32_t>(
        object, "buttonColors", [](const std::string& key, const common::Json& value) {
            if (!value.is_number_integer())
                throw common::JsonTypeError("\"buttonColors\": \"" + key + "\" is no integer");
            // Read as 64 bits because an opaque colour such as 4283215696 (0xFF4CAF50) exceeds a
            // signed 32-bit integer. The mask keeps the low 32 bits, so the same colour stored as
            // the negative number -11751600 gives 0xFF4CAF50 too.
            return static_cast<std::uint32_t>(value.get<std::int64_t>() & 0xFFFFFFFF);
        });
    fields.buttonType = readEnum<ButtonType>(object, "buttonType", getButtonTypeFromString);
    fields.buttonAction = readEnum<ButtonAction>(object, "buttonAction", getButtonActionFromString);
    return std::make_shared<ButtonWidget>(std::move(fields), std::move(callbacks),
                                          std::move(buttonCallbacks), viewOnly);
}

std::optional<std::string> ButtonWidget::titleOf(ButtonState state) const
{
    return findEntry(m_fields.buttonTitles, state);
}

std::optional<std::uint32_t> ButtonWidget::colorOf(ButtonState state) const
{
    return findEntry(m_fields.buttonColors, state);
}

common::Json ButtonWidget::toJson() const
{
    // Starting from an explicit object makes an empty list come out as {} and not as null, which
    // readStateMap could not take as an object.
    common::Json titles = common::Json::object();
    for (const auto& [state, title] : m_fields.buttonTitles)
        titles[buttonStateText(state)] = title;
    common::Json colors = common::Json::object();
    for (const auto& [state, color] : m_fields.buttonColors)
        colors[buttonStateText(state)] = color;
    common::Json object = writeCommonKeys(*this);
    object["buttonTitles"] = std::move(titles);
    object["buttonColors"] = std::move(colors);
    object["buttonType"] = buttonTypeText(m_fields.buttonType);
    object["buttonAction"] = buttonActionText(m_fields.buttonAction);
    return object;
}

std::shared_ptr<ControlWidget> ButtonWidget::copyWith(const ControlWidgetCopy& changes) const
{
    // An empty ButtonCopy leaves the titles, colours, type and action as they are.
    return copyWith(changes, ButtonCopy{});
}

std::shared_ptr<ButtonWidget> ButtonWidget::copyWith(const ControlWidgetCopy& changes,
                                                     const ButtonCopy& own) const
{
    Fields fields = m_fields;
    applyTitleCopy(fields, changes);
    // A given map replaces the old one whole, without merging by state; an empty map therefore
    // clears the titles, while an absent one keeps them.
    if (own.buttonTitles)
        fields.buttonTitles = *own.buttonTitles;
    if (own.buttonColors)
        fields.buttonColors = *own.buttonColors;
    if (own.buttonType)
        fields.buttonType = *own.buttonType;
    if (own.buttonAction)
        fields.buttonAction = *own.buttonAction;
    // The copy keeps the callbacks and viewOnly. Being a new object, it makes a started ButtonView
    // register its channel again on the next redraw.
    return std::make_shared<ButtonWidget>(std::move(fields), m_callbacks, m_buttonCallbacks,
                                          m_viewOnly);
}

} // namespace instruments

QUORVANEM_DEFINE_METATYPE(instruments::ButtonStateMessage)
