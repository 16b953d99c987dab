// Event kinds, the decoded records and their decoders.
#include "quorvanem/opendaq/events.h"

#include "quorvanem/common/number_text.h"
#include "reference.h"

#include <array>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace opendaq {

using detail::obtain;
using detail::query;
using detail::Reference;

namespace {

// Links the name that toString prints to the id read from event arguments; the CoreEventType value
// itself is the entry's position in the table.
struct CoreEventEntry
{
    const char* name;
    std::int64_t id;
};

// Indexed by position.
constexpr std::array<CoreEventEntry, 20> coreEventTypes{{
    {"propertyValueChanged", 0},
    {"propertyObjectUpdateEnd", 10},
    {"propertyAdded", 20},
    {"propertyRemoved", 30},
    {"componentAdded", 40},
    {"componentRemoved", 50},
    {"signalConnected", 60},
    {"signalDisconnected", 70},
    {"dataDescriptorChanged", 80},
    {"componentUpdateEnd", 90},
    {"attributeChanged", 100},
    {"tagsChanged", 110},
    {"statusChanged", 120},
    {"typeAdded", 130},
    {"typeRemoved", 140},
    {"deviceDomainChanged", 150},
    {"deviceLockStateChanged", 160},
    {"connectionStatusChanged", 170},
    {"deviceOperationModeChanged", 180},
    {"propertyOrderChanged", 190},
}};

// A name's position is its numeric value: propertyEventTypeFromValue accepts 0 to 2 and toString
// indexes with the same number, so reordering or inserting names changes what each number means.
constexpr std::array<const char*, 3> propertyEventTypes{"update", "clear", "read"};

// Disposes each object wrapper held in a value, walking lists and the values of maps at every
// depth. Map keys are not visited, empty wrapper pointers are skipped, and plain numbers or texts
// fall through untouched. The containers keep their entries.
void disposeWrappers(const PlainValue& value)
{
    if (const auto* wrapper = std::get_if<DaqObjectPtr>(&value)) {
        if (*wrapper)
            (*wrapper)->dispose();
    } else if (const auto* list = std::get_if<PlainList>(&value)) {
        for (const auto& item : *list)
            disposeWrappers(item);
    } else if (const auto* map = std::get_if<PlainMap>(&value)) {
        for (const auto& entry : *map)
            disposeWrappers(entry.second);
    }
}

std::string textOf(const std::optional<QString>& text)
{
    return text ? text->toStdString() : "null";
}

// A plain value as the records' text forms show it.
std::string valueText(const PlainValue& value)
{
    // The branch is picked at compile time, and lists and maps call back into valueText for their
    // items: a list of 1, true and an empty value becomes [1, true, null]. The last branch takes
    // the alternatives not named here, so a new one without toString() stops the build.
    return std::visit(
        [](const auto& item) -> std::string {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                return item ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(item);
            } else if constexpr (std::is_same_v<T, double>) {
                return common::numberText(item);
            } else if constexpr (std::is_same_v<T, QString>) {
                return item.toStdString();
            } else if constexpr (std::is_same_v<T, PlainList>) {
                std::string text = "[";
                for (std::size_t i = 0; i < item.size(); ++i)
                    text += (i == 0 ? "" : ", ") + valueText(item[i]);
                return text + "]";
            } else if constexpr (std::is_same_v<T, PlainMap>) {
                std::string text = "{";
                bool first = true;
                for (const auto& [key, mapped] : item) {
                    text += (first ? "" : ", ") + valueText(key) + ": " + valueText(mapped);
                    first = false;
                }
                return text + "}";
            } else if constexpr (std::is_same_v<T, DaqObjectPtr>) {
                return item ? item->toString() : "null";
            } else {
                return item.toString();
            }
        },
        value.base());
}

// The parameter dictionary; any failure gives none.
PlainMap readParameters(void* arguments, const OpenDaqPtr& runtime)
{
    // Takes its own reference to the core event interface, so the caller's arguments pointer stays
    // the caller's. A standard exception ends in an empty map, which lets decodeCoreEvent deliver
    // an event whose parameters cannot be read.
    auto& bindings = runtime->bindings();
    try {
        const Reference coreArgs =
            query(*runtime, arguments, bindings.DAQ_CORE_EVENT_ARGS_INTF_ID(), "queryInterface");
        Reference dictionary =
            obtain<daqDict>(*runtime, "daqCoreEventArgs_getParameters", [&](daqDict** cell) {
                return bindings.daqCoreEventArgs_getParameters(coreArgs.as<daqCoreEventArgs>(),
                                                               cell);
            });
        if (dictionary.get() == nullptr)
            return {};
        PlainValue converted = fromDaq(dictionary.take(), runtime);
        if (auto* map = std::get_if<PlainMap>(&converted))
            return std::move(*map);
        // A value that is not a map is dropped here, so wrappers inside it are disposed now; no
        // record will carry them to a later dispose().
        disposeWrappers(converted);
    } catch (const std::exception&) {
    }
    return {};
}

// An event without a sender, or one whose sender id cannot be read, still decodes; the id is then
// an empty optional.
std::optional<QString> senderIdOf(void* sender, const OpenDaqPtr& runtime)
{
    if (sender == nullptr)
        return std::nullopt;
    try {
        const Component view(sender, runtime, false);
        return view.globalId();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Uses the enumerator's number as a table position, so 3 gives 30. A number outside the table
// makes at() throw std::out_of_range.
std::int64_t sdkId(CoreEventType type)
{
    return coreEventTypes.at(static_cast<std::size_t>(type)).id;
}

// Reverse of sdkId: searches for the id and returns its position, so 40 is found at position 4. An
// id between entries, such as 45, matches nothing and throws.
CoreEventType coreEventTypeFromValue(std::int64_t id)
{
    for (std::size_t position = 0; position < coreEventTypes.size(); ++position) {
        if (coreEventTypes[position].id == id)
            return static_cast<CoreEventType>(position);
    }
    throw std::invalid_argument("Unknown value for CoreEventType: " + std::to_string(id));
}

std::string toString(CoreEventType type)
{
    return std::string("CoreEventType.") + coreEventTypes.at(static_cast<std::size_t>(type)).name;
}

// The range test has to come before the cast, since the result later indexes propertyEventTypes: 2
// passes, 3 and -1 throw.
PropertyEventType propertyEventTypeFromValue(std::int64_t value)
{
    if (value < 0 || value >= static_cast<std::int64_t>(propertyEventTypes.size()))
        throw std::invalid_argument("Unknown value for PropertyEventType: " +
                                    std::to_string(value));
    return static_cast<PropertyEventType>(value);
}

std::string toString(PropertyEventType type)
{
    return std::string("PropertyEventType.") +
           propertyEventTypes.at(static_cast<std::size_t>(type));
}

// ---- Records -------------------------------------------------------------------------------

std::optional<QString> CoreEvent::attributeName() const
{
    const PlainValue* name = parameters.find("AttributeName");
    if (name == nullptr || name->isNull())
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(name))
        return *text;
    throw TypeError("The parameter AttributeName is not a text");
}

// Looks up twice: the text stored under AttributeName is itself the key of the value. Without a
// name, or without an entry under it, the result is null, just as for a stored null. A name that
// is not a text throws from attributeName().
PlainValue CoreEvent::attributeValue() const
{
    const auto name = attributeName();
    if (!name)
        return {};
    const PlainValue* value = parameters.find(*name);
    return value == nullptr ? PlainValue() : *value;
}

void CoreEvent::dispose()
{
    for (const auto& entry : parameters)
        disposeWrappers(entry.second);
}

// Prints parameter keys without their values, for example CoreEvent(Changed, sender=null,
// params=[Name, Value]).
std::string CoreEvent::toString() const
{
    std::string keys = "[";
    bool first = true;
    for (const auto& entry : parameters) {
        keys += (first ? "" : ", ") + valueText(entry.first);
        first = false;
    }
    return "CoreEvent(" + eventName.toStdString() + ", sender=" + textOf(senderGlobalId) +
           ", params=" + keys + "])";
}

void PropertyValueEventArgs::dispose()
{
    disposeWrappers(value);
    disposeWrappers(oldValue);
}

std::string PropertyValueEventArgs::toString() const
{
    // The qualified name is needed because the member toString() hides the free functions. The old
    // value is not printed, and the updating mark appears only when isUpdating is set.
    return "PropertyValueEventArgs(" + opendaq::toString(type) +
           ", property=" + textOf(propertyName) + ", value=" + valueText(value) +
           (isUpdating ? ", updating" : "") + ")";
}

// ---- Decoders ------------------------------------------------------------------------------

CoreEvent decodeCoreEvent(void* arguments, void* sender, const OpenDaqPtr& runtime)
{
    // A failing code while reading the id or the name throws, whereas parameters and sender fall
    // back to empty results in their helpers.
    auto& bindings = runtime->bindings();
    daqInt id = 0;
    std::optional<QString> name;
    {
        // The inner block releases this interface reference and the name string before the
        // parameters are read; only the id and the converted name outlive it.
        const Reference eventArgs =
            query(*runtime, arguments, bindings.DAQ_EVENT_ARGS_INTF_ID(), "queryInterface");
        check(bindings.daqEventArgs_getEventId(eventArgs.as<daqEventArgs>(), &id),
              "daqEventArgs_getEventId");
        Reference nameString =
            obtain<daqString>(*runtime, "daqEventArgs_getEventName", [&](daqString** cell) {
                return bindings.daqEventArgs_getEventName(eventArgs.as<daqEventArgs>(), cell);
            });
        name = readOwnedDaqString(static_cast<daqString*>(nameString.take()), runtime);
    }
    CoreEvent event;
    event.parameters = readParameters(arguments, runtime);
    event.senderGlobalId = senderIdOf(sender, runtime);
    // Wrappers already read go back with the record when this throws.
    event.type = coreEventTypeFromValue(id);
    // A null name string becomes an empty text, so a missing name and an empty one look the same
    // in the record.
    event.eventName = name.value_or(QString());
    return event;
}

// A failing code from any getter here throws, unlike the parameter read in decodeCoreEvent, and
// unwinding then releases the local References and destroys the partly filled record.
PropertyValueEventArgs decodePropertyValueEventArgs(void* arguments, const OpenDaqPtr& runtime)
{
    auto& bindings = runtime->bindings();
    const Reference valueArgs = query(
        *runtime, arguments, bindings.DAQ_PROPERTY_VALUE_EVENT_ARGS_INTF_ID(), "queryInterface");
    auto* args = valueArgs.as<daqPropertyValueEventArgs>();

    // A plain 32-bit cell can hold a number that the C enumeration does not list;
    // propertyEventTypeFromValue then rejects it with an exception.
    std::uint32_t type = 0;
    check(bindings.daqPropertyValueEventArgs_getPropertyEventType(
              args, reinterpret_cast<daqPropertyEventType*>(&type)),
          "daqPropertyValueEventArgs_getPropertyEventType");
    daqBool updating = 0;
    check(bindings.daqPropertyValueEventArgs_getIsUpdating(args, &updating),
          "daqPropertyValueEventArgs_getIsUpdating");

    PropertyValueEventArgs event;
    const auto readValue = [&](auto& getter, const char* where) {
        Reference value = obtain<daqBaseObject>(
            *runtime, where, [&](daqBaseObject** cell) { return getter(args, cell); });
        return fromDaq(value.take(), runtime);
    };
    event.value = readValue(bindings.daqPropertyValueEventArgs_getValue,
                            "daqPropertyValueEventArgs_getValue");
    event.oldValue = readValue(bindings.daqPropertyValueEventArgs_getOldValue,
                               "daqPropertyValueEventArgs_getOldValue");

    const Reference property = obtain<daqProperty>(
        *runtime, "daqPropertyValueEventArgs_getProperty", [&](daqProperty** cell) {
            return bindings.daqPropertyValueEventArgs_getProperty(args, cell);
        });
    // A null property is accepted and leaves propertyName unset; a failing code while reading the
    // name of an existing property throws.
    if (property.get() != nullptr) {
        Reference name = obtain<daqString>(*runtime, "daqProperty_getName", [&](daqString** cell) {
            return bindings.daqProperty_getName(property.as<daqProperty>(), cell);
        });
        event.propertyName = readOwnedDaqString(static_cast<daqString*>(name.take()), runtime);
    }

    event.type = propertyEventTypeFromValue(type);
    event.isUpdating = updating != 0;
    return event;
}

} // namespace opendaq
