#pragma once

// What every instrument shares: its kinds, its presentation states, the
// version rule of its stored form, the values its creator injects and the
// interface the views hold it by.

#include "quorvanem/common/data_type.h"
#include "quorvanem/common/instrument_data_controller.h"
#include "quorvanem/common/json.h"
#include "quorvanem/common/meta_type.h"
#include "quorvanem/common/signal_event_channel.h"
#include "quorvanem/common/signal_info.h"

#include <QMetaType>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

namespace instruments {

enum class ControlWidgetType
{
    led,
    bar,
    analogMeter,
    digitalMeter,
    recorder,
    button,
    map,
    storing,
    fft,
    vectorScope,
    recorder2D,
    image,
    generalProperty,
};

enum class ControlWidgetState
{
    editing,
    viewing,
    previewing,
};

// What a subscription of the instrument delivers; stored by the bare name.
using common::DataType;
using common::dataTypeName;

// "ControlWidgetType." and the kind's name.
std::string controlWidgetTypeText(ControlWidgetType type);
std::optional<ControlWidgetType> controlWidgetTypeFromText(std::string_view text);
// The kind's id prefix ("recorder_", "analog_meter_", ...); empty for a kind
// without instruments.
std::string_view instrumentIdPrefix(ControlWidgetType type);
// A new instrument's id: the kind's prefix and a version-1 UUID.
std::string newInstrumentId(ControlWidgetType type);
// "ControlWidgetState." and the state's name.
std::string controlWidgetStateText(ControlWidgetState state);
// The state whose stored text equals `text` exactly, or nothing.
std::optional<ControlWidgetState> getControlWidgetStateFromString(std::string_view text);
// A text that names no value reads as undefined.
inline DataType dataTypeFromName(std::string_view name)
{
    return common::getDataTypeFromString(name);
}

// A read of a stored instrument that cannot go on.
class InstrumentReadError : public common::JsonError
{
public:
    using common::JsonError::JsonError;
};

inline constexpr std::int64_t kSupportedInstrumentVersion = 1;
// "version" as an integer, or a text holding a whole number, else 1. Above 1:
// InstrumentReadError "<className> config version <v> is newer than supported 1".
std::int64_t parseVersion(const common::Json& object, std::string_view className);

class ControlWidget;

// The values the creator of an instrument injects; copies keep them.
struct ControlWidgetCallbacks
{
    // Registers the instrument's data stream with its source and gives its
    // resolved signals.
    std::function<std::vector<common::SignalInfo>(common::InstrumentDataController&,
                                                  const ControlWidget&)>
        initializeWidgetFunction;
    std::function<QWidget*(const ControlWidget&)> settingsWidget;
    std::function<void(std::shared_ptr<const ControlWidget>)> changeWidget;
    std::function<void(std::shared_ptr<const ControlWidget>)> changeWidgetLive;
    std::function<void(const std::string& signalId)> checkExistence;
    // The catalogue's message stream, one for the whole run.
    std::shared_ptr<common::SignalEventChannel> signalsBlocListener;
};

// The named values every instrument's copy accepts; each kind takes the ones
// it has a member for.
struct ControlWidgetCopy
{
    std::optional<std::vector<std::string>> signalIds;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<bool> showLegend;
    std::optional<bool> showTitle;
    std::optional<bool> useMargins;
    std::optional<ControlWidgetState> state;
    std::optional<int> crossAxisCellCount;
    std::optional<int> mainAxisCellCount;
    std::optional<bool> needUpdate;
    std::optional<DataType> dataType;
    std::optional<std::int64_t> displayWindowInMicroseconds;
    std::optional<ControlWidgetCallbacks> callbacks;
};

// Gives a kind's fields the common named values of a copy.
template <typename Fields>
void applyCommonCopy(Fields& fields, const ControlWidgetCopy& changes)
{
    if (changes.signalIds)
        fields.signalIds = *changes.signalIds;
    if (changes.id)
        fields.id = *changes.id;
    if (changes.name)
        fields.name = *changes.name;
    if (changes.showLegend)
        fields.showLegend = *changes.showLegend;
    if (changes.showTitle)
        fields.showTitle = *changes.showTitle;
    if (changes.state)
        fields.state = *changes.state;
}

// For the kinds that keep their signals, legend flag, data type and window:
// only the state, id, name and title flag of the common values.
template <typename Fields>
void applyTitleCopy(Fields& fields, const ControlWidgetCopy& changes)
{
    if (changes.state)
        fields.state = *changes.state;
    if (changes.id)
        fields.id = *changes.id;
    if (changes.name)
        fields.name = *changes.name;
    if (changes.showTitle)
        fields.showTitle = *changes.showTitle;
}

// Records are values: a change makes a new record with copyWith.
class ControlWidget
{
public:
    virtual ~ControlWidget() = default;

    virtual ControlWidgetType type() const = 0;
    // Qt reserves "signals".
    virtual const std::vector<std::string>& signalIds() const = 0;
    virtual ControlWidgetState state() const = 0;
    virtual const std::string& id() const = 0;
    virtual const std::string& name() const = 0;
    virtual bool showLegend() const = 0;
    virtual bool showTitle() const = 0;
    virtual DataType dataType() const = 0;
    virtual std::int64_t displayWindowInMicroseconds() const = 0;
    virtual bool needUpdate() const = 0;
    virtual const ControlWidgetCallbacks& callbacks() const = 0;

    virtual common::Json toJson() const = 0;
    virtual std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const = 0;
};

// The common accessors of a kind that keeps the common values in its
// `Fields`, read through its `fields()`, and its callbacks here. The data type,
// window and update flag come from the fields where the kind keeps them there;
// else the data type and window are the kind's fixed `kDataType` and
// `kDisplayWindowUs`, and the record never needs an update.
template <typename Kind>
class ControlWidgetOf : public ControlWidget
{
public:
    const std::vector<std::string>& signalIds() const override { return own().signalIds; }
    ControlWidgetState state() const override { return own().state; }
    const std::string& id() const override { return own().id; }
    const std::string& name() const override { return own().name; }
    bool showLegend() const override { return own().showLegend; }
    bool showTitle() const override { return own().showTitle; }
    DataType dataType() const override
    {
        if constexpr (requires { Kind::kDataType; })
            return Kind::kDataType;
        else
            return own().dataType;
    }
    std::int64_t displayWindowInMicroseconds() const override
    {
        if constexpr (requires { Kind::kDisplayWindowUs; })
            return Kind::kDisplayWindowUs;
        else
            return own().displayWindowInMicroseconds;
    }
    bool needUpdate() const override
    {
        if constexpr (requires(const typename Kind::Fields& fields) { fields.needUpdate; })
            return own().needUpdate;
        else
            return false;
    }
    const ControlWidgetCallbacks& callbacks() const override { return m_callbacks; }

protected:
    explicit ControlWidgetOf(ControlWidgetCallbacks callbacks) : m_callbacks(std::move(callbacks))
    {}

    ControlWidgetCallbacks m_callbacks;

private:
    const auto& own() const { return static_cast<const Kind&>(*this).fields(); }
};

// A record as views, live states and settings pages hold it: identity
// matters, so the very object is passed around.
using ControlWidgetRecord = std::shared_ptr<const ControlWidget>;

} // namespace instruments

// A settings page pops with the edited record, or with nothing.
QUORVANEM_DECLARE_METATYPE(instruments::ControlWidgetRecord)
