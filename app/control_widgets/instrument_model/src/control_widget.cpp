/*
 * Turns instrument kinds and states into their stored texts and back, builds new instrument ids,
 * and refuses records whose version is too new. Writing and reading walk the same name tables, so
 * a text written for a listed value reads back as that value. A value without a row yields an
 * empty name, an unmatched text yields nullopt, and only parseVersion itself throws.
 */
#include "quorvane/instruments/control_widget.h"

#include "quorvanem/common/uuid.h"

#include <array>
#include <charconv>
#include <utility>

namespace instruments {

namespace {

// The array size must follow the number of rows. A spare slot would be value-initialised with an
// empty name, and the bare prefix "ControlWidgetType." would then be accepted as a kind.
constexpr std::array<std::pair<ControlWidgetType, std::string_view>, 13> kTypeNames{{
    {ControlWidgetType::led, "led"},
    {ControlWidgetType::bar, "bar"},
    {ControlWidgetType::analogMeter, "analogMeter"},
    {ControlWidgetType::digitalMeter, "digitalMeter"},
    {ControlWidgetType::recorder, "recorder"},
    {ControlWidgetType::button, "button"},
    {ControlWidgetType::map, "map"},
    {ControlWidgetType::storing, "storing"},
    {ControlWidgetType::fft, "fft"},
    {ControlWidgetType::vectorScope, "vectorScope"},
    {ControlWidgetType::recorder2D, "recorder2D"},
    {ControlWidgetType::image, "image"},
    {ControlWidgetType::generalProperty, "generalProperty"},
}};

constexpr std::array<std::pair<ControlWidgetState, std::string_view>, 3> kStateNames{{
    {ControlWidgetState::editing, "editing"},
    {ControlWidgetState::viewing, "viewing"},
    {ControlWidgetState::previewing, "previewing"},
}};

// Linear search; the returned view points at a string literal of the table, so it stays valid
// after the call. No match gives an empty view.
template <typename Table, typename Value>
std::string_view nameIn(const Table& table, Value value)
{
    for (const auto& [entry, name] : table)
        if (entry == value)
            return name;
    return {};
}

// `storing` has no row, so its prefix is empty and its ids are the bare UUID. The spellings differ
// from kTypeNames ("analog_meter_" against "analogMeter"), so neither table can be derived from
// the other.
constexpr std::array<std::pair<ControlWidgetType, std::string_view>, 12> kIdPrefixes{{
    {ControlWidgetType::led, "led_"},
    {ControlWidgetType::bar, "bar_"},
    {ControlWidgetType::analogMeter, "analog_meter_"},
    {ControlWidgetType::digitalMeter, "digital_meter_"},
    {ControlWidgetType::recorder, "recorder_"},
    {ControlWidgetType::button, "button_"},
    {ControlWidgetType::map, "map_"},
    {ControlWidgetType::fft, "fft_"},
    {ControlWidgetType::vectorScope, "vector_scope_"},
    {ControlWidgetType::recorder2D, "recorder2d_"},
    {ControlWidgetType::image, "image_"},
    {ControlWidgetType::generalProperty, "generalProperty_"},
}};

constexpr std::string_view kTypePrefix = "ControlWidgetType.";
constexpr std::string_view kStatePrefix = "ControlWidgetState.";

} // namespace

std::string controlWidgetTypeText(ControlWidgetType type)
{
    return std::string(kTypePrefix) + std::string(nameIn(kTypeNames, type));
}

std::optional<ControlWidgetType> controlWidgetTypeFromText(std::string_view text)
{
    // The length test makes prefix and name fill the text exactly: "ControlWidgetType.map" is 18 +
    // 3 = 21 characters. Without it "ControlWidgetType.xmap" would also pass as map. Case matters.
    for (const auto& [type, name] : kTypeNames)
        if (text.size() == kTypePrefix.size() + name.size() && text.starts_with(kTypePrefix) &&
            text.ends_with(name))
            return type;
    return std::nullopt;
}

std::string_view instrumentIdPrefix(ControlWidgetType type)
{
    return nameIn(kIdPrefixes, type);
}

std::string newInstrumentId(ControlWidgetType type)
{
    return std::string(instrumentIdPrefix(type)) + common::newUuidV1();
}

std::string controlWidgetStateText(ControlWidgetState state)
{
    return std::string(kStatePrefix) + std::string(nameIn(kStateNames, state));
}

std::optional<ControlWidgetState> getControlWidgetStateFromString(std::string_view text)
{
    for (const auto& [state, name] : kStateNames)
        if (text.size() == kStatePrefix.size() + name.size() && text.starts_with(kStatePrefix) &&
            text.ends_with(name))
            return state;
    return std::nullopt;
}

// A missing, null, fractional or unreadable version counts as 1. Zero and negative integers are
// returned unchanged, since only the upper bound is checked.
std::int64_t parseVersion(const common::Json& object, std::string_view className)
{
    std::int64_t version = 1;
    const auto found = object.is_object() ? object.find("version") : object.end();
    if (found != object.end()) {
        if (found->is_number_integer()) {
            version = found->get<std::int64_t>();
        } else if (found->is_string()) {
            const auto& text = found->get_ref<const std::string&>();
            std::int64_t parsed = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), parsed);
            // from_chars stops at the first character it can't use without reporting an error, so
            // "2abc" parses as 2. The end check rejects such a partial read and keeps 1.
            if (error == std::errc() && end == text.data() + text.size())
                version = parsed;
        }
    }
    if (version > kSupportedInstrumentVersion)
        throw InstrumentReadError(std::string(className) + " config version " +
                                  std::to_string(version) + " is newer than supported " +
                                  std::to_string(kSupportedInstrumentVersion));
    return version;
}

} // namespace instruments

QUORVANEM_DEFINE_METATYPE(instruments::ControlWidgetRecord)
