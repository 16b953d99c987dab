/*
 * Turns device nodes, property writes and attribute changes into display events for registered
 * instruments. A registration goes through fetchInitialValue, where applyNode stores the
 * property's metadata and reports its value, and then through subscribe; later writes are reported
 * with that stored metadata. Device events are matched to registrations by component id and path,
 * and revalidate repeats the fetch for those still stored. A co_await lets other calls run in
 * between, so a coroutine that goes on to use the repository first checks that it still exists and
 * that its registration is still the stored one.
 */
#include "quorvane_m/property_values/property_value_repository.h"

#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <algorithm>
#include <utility>

namespace property_values {

namespace {

using instruments::GeneralPropertyDisplayValue;
using instruments::PropertyBindingKind;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The error's own text, for the debug console.
QString errorText(const std::exception_ptr& error)
{
    return qs(common::describeException(error));
}

// A written or attribute value as JSON, so that a selection can resolve it.
common::Json sendableJson(const bridge::SendableValue& value)
{
    // The return type is spelled out because the branches yield different types, and std::visit
    // needs a single one. Lists and pairs call sendableJson again for their items, so nesting of
    // either kind is kept.
    return std::visit(
        [&](const auto& v) -> common::Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                               std::is_same_v<T, double>)
                return v;
            else if constexpr (std::is_same_v<T, QString>)
                return v.toStdString();
            else if constexpr (std::is_same_v<T, bridge::SendableList>) {
                auto list = common::Json::array();
                for (const auto& item : v)
                    list.push_back(sendableJson(item));
                return list;
            } else if constexpr (std::is_same_v<T, bridge::SendablePairs>) {
                // JSON keys must be strings, so a key of another type is stored under its text.
                // Two keys with the same text end up as one entry holding the later item.
                auto object = common::Json::object();
                for (const auto& [key, item] : v)
                    object[bridge::sendableText(key).toStdString()] = sendableJson(item);
                return object;
            } else
                return bridge::sendableText(value).toStdString();
        },
        value.base());
}

// Picks the display alternative by JSON type. Integers are tested before numbers in general,
// because is_number() holds for them too and would turn an integer 5 into a double. Items of
// arrays and objects become text, so a nested list shows as one string within its parent.
GeneralPropertyDisplayValue displayValueOf(const common::Json& value)
{
    if (value.is_null())
        return std::monostate{};
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_array()) {
        std::vector<std::string> items;
        for (const auto& item : value)
            items.push_back(property_editing::displayText(item).toStdString());
        return items;
    }
    // Only an object is left at this point; each of its members becomes a row of key and text.
    instruments::GeneralPropertyEntries entries;
    for (const auto& [key, item] : value.items())
        entries.emplace_back(key, property_editing::displayText(item).toStdString());
    return entries;
}

// A selection can resolve to something other than JSON. JSON keeps its type through the overload
// above, anything else is shown as text.
GeneralPropertyDisplayValue displayValueOf(const property_editing::PlainValue& value)
{
    if (const auto* plain = std::get_if<common::Json>(&value))
        return displayValueOf(*plain);
    return property_editing::displayText(value).toStdString();
}

instruments::GeneralPropertyEntries entriesOf(const property_editing::DisplayEntries& rows)
{
    instruments::GeneralPropertyEntries entries;
    for (const auto& [key, item] : rows)
        entries.emplace_back(key.toStdString(), item.toStdString());
    return entries;
}

// The same id, or a component below it.
bool liesUnder(const std::string& componentId, const QString& id)
{
    // The character after the prefix must be a slash, so that siblings with a common start stay
    // apart: "/dev1/ch0" lies under "/dev1", while "/dev10" does not, because '0' follows the
    // prefix there. The size test keeps the index in range.
    const std::string parent = id.toStdString();
    return componentId == parent ||
           (componentId.size() > parent.size() && componentId.starts_with(parent) &&
            componentId[parent.size()] == '/');
}

// Accepts a bool or the exact text "true". Everything else counts as false, including null and the
// number 1, so a Visible event with such a value is treated as hiding the component.
bool isTrue(const bridge::SendableValue& value)
{
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto* text = std::get_if<QString>(&value))
        return *text == QLatin1String("true");
    return false;
}

// Over the repositories of the running app.
class RepositorySource final : public PropertyValueSource
{
public:
    // Passes the signals of the repository and its facade on as this object's own. With this
    // object as the receiver, Qt drops the connections when it is destroyed.
    RepositorySource(connection::OpenDAQRepository& repository,
                     connection::OpenDAQDeviceRepository& devices)
        : m_repository(repository), m_devices(devices)
    {
        auto& facade = repository.facade();
        connect(&repository, &connection::OpenDAQRepository::propertyWrites, this,
                &PropertyValueSource::propertyWrites);
        connect(&facade, &bridge::OpenDAQFlutter::onCoreAttributeChanged, this,
                &PropertyValueSource::coreAttributeChanged);
        connect(&repository, &connection::OpenDAQRepository::propertyWriteRemovals, this,
                &PropertyValueSource::propertyWriteRemovals);
        connect(&facade, &bridge::OpenDAQFlutter::onCoreComponentRemoved, this,
                &PropertyValueSource::coreComponentRemoved);
        // The new device structure is dropped on purpose: the signal has no argument, and
        // revalidate fetches the nodes it needs itself.
        connect(&facade, &bridge::OpenDAQFlutter::onTreeChanged, this,
                [this](const bridge::DeviceStructure&) { Q_EMIT treeChanged(); });
    }

    // This and the four calls below are not coroutines themselves. They move the strings on and
    // hand back the repository's own task, so no further coroutine frame is involved.
    QCoro::Task<bridge::TreeNode> getComponent(QString globalId) override
    {
        return m_repository.getComponent(std::move(globalId));
    }
    QCoro::Task<bridge::ComponentPathEntryList> getComponentPath(QString globalId) override
    {
        return m_repository.getComponentPath(std::move(globalId));
    }
    QCoro::Task<bool> isComponentChainVisible(QString globalId) override
    {
        return m_repository.isComponentChainVisible(std::move(globalId));
    }
    QCoro::Task<> subscribePropertyWrite(QString globalId, QString propertyPath) override
    {
        return m_repository.subscribePropertyWrite(std::move(globalId), std::move(propertyPath));
    }
    QCoro::Task<> unsubscribePropertyWrite(QString globalId, QString propertyPath) override
    {
        return m_repository.unsubscribePropertyWrite(std::move(globalId), std::move(propertyPath));
    }
    std::optional<QString> deviceGroupId() const override { return m_devices.deviceGroupId(); }

private:
    // Both are held by reference, so the repositories have to outlive this source.
    connection::OpenDAQRepository& m_repository;
    connection::OpenDAQDeviceRepository& m_devices;
};

} // namespace

PropertyValueSource::~PropertyValueSource() = default;

std::unique_ptr<PropertyValueSource> repositorySource(connection::OpenDAQRepository& repository,
                                                      connection::OpenDAQDeviceRepository& devices)
{
    return std::make_unique<RepositorySource>(repository, devices);
}

// One instrument's binding with the state last learned about it. Coroutines hold it by shared
// pointer, so it stays readable after it has been replaced or erased; isCurrent tells whether it
// still counts.
struct PropertyValueRepository::Registration
{
    std::string id;
    instruments::PropertyBinding binding;
    // Weak, so that a registration does not keep an instrument's channel alive. Once the channel
    // is gone, add() does nothing.
    std::weak_ptr<instruments::GeneralPropertyEventChannel> channel;
    // True while this registration owes the source one unsubscribe. Hiding a component leaves it
    // set; a removal clears it, since there is nothing left to release.
    bool subscribed = false;
    // While set, property writes are ignored; a fetch that finds the property again clears it
    // through emitDisplayValue.
    bool unavailable = false;
    bool readOnly = false;
    bool isCallable = false;
    // The six kinds below are set together from one value type, so at most one of them is true.
    bool isList = false;
    bool isDict = false;
    bool isStruct = false;
    bool isEnum = false;
    bool isRatio = false;
    bool isComplex = false;
    std::string unit;
    // Either both limits are set or neither is.
    std::optional<double> min;
    std::optional<double> max;
    // Null when the property has no selection; emitJson then shows the raw value.
    bridge::DaqTypePtr selectionValues;

    bool isProperty() const { return binding.bindingKind == PropertyBindingKind::property; }
    bool isComposite() const
    {
        return isList || isDict || isStruct || isEnum || isRatio || isComplex;
    }
    QString componentId() const { return qs(binding.componentGlobalId); }
    QString path() const { return qs(binding.bindingPath); }
    QString text() const { return qs(binding.text()); }

    // Each event passes through here, so an expired or closed channel is skipped in one place and
    // callers need no check.
    void add(const instruments::GeneralPropertyEvent& event) const
    {
        if (const auto open = channel.lock(); open && !open->isClosed())
            open->add(event);
    }
};

PropertyValueRepository::PropertyValueRepository(connection::OpenDAQRepository& repository,
                                                 connection::OpenDAQDeviceRepository& devices,
                                                 common::Clock& clock, QObject* parent)
    : PropertyValueRepository(repositorySource(repository, devices), clock, parent)
{}

PropertyValueRepository::PropertyValueRepository(std::unique_ptr<PropertyValueSource> source,
                                                 common::Clock& clock, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_clock(clock)
{}

PropertyValueRepository::~PropertyValueRepository() = default;

PropertyValueRepository::RegistrationRef
PropertyValueRepository::find(const std::string& instrumentId) const
{
    // A linear search over the vector, which is kept in this form to preserve the order of
    // registration.
    const auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                                 [&](const auto& entry) { return entry.first == instrumentId; });
    return it == m_registrations.end() ? nullptr : it->second;
}

// Compares the pointer and not just the id: after an id has been registered anew, the earlier
// registration is found under the same id but is no longer current.
bool PropertyValueRepository::isCurrent(const RegistrationRef& registration) const
{
    return registration && find(registration->id) == registration;
}

bool PropertyValueRepository::isRegistered(const std::string& instrumentId) const
{
    return find(instrumentId) != nullptr;
}

bool PropertyValueRepository::isSubscribed(const std::string& instrumentId) const
{
    const auto registration = find(instrumentId);
    return registration && registration->subscribed;
}

bool PropertyValueRepository::isUnavailable(const std::string& instrumentId) const
{
    const auto registration = find(instrumentId);
    return registration && registration->unavailable;
}

void PropertyValueRepository::listen()
{
    if (m_listening)
        return;
    // Set before connecting, and never cleared, so that later registrations do not connect the
    // handlers a second time, which would report each write twice.
    m_listening = true;
    // A handler's failure must not reach the event loop.
    const auto guarded = [](auto handler) {
        // Covers what a handler throws while it runs. Coroutines started from a handler can fail
        // after it has returned, so they catch their source errors themselves.
        return [handler](const auto&... arguments) {
            try {
                handler(arguments...);
            } catch (...) {
                shell::logError(std::current_exception());
            }
        };
    };
    auto* source = m_source.get();
    connect(source, &PropertyValueSource::propertyWrites, this,
            guarded([this](const bridge::PropertyWriteEvent& event) { onPropertyWrite(event); }));
    connect(
        source, &PropertyValueSource::coreAttributeChanged, this,
        guarded([this](const bridge::AttributeChangeEvent& event) { onAttributeChanged(event); }));
    connect(source, &PropertyValueSource::propertyWriteRemovals, this,
            guarded([this](const QString& id, const QString& path) {
                onPropertyWriteRemoved(id, path);
            }));
    connect(source, &PropertyValueSource::coreComponentRemoved, this,
            guarded([this](const QString& id) { onComponentRemoved(id); }));
    connect(source, &PropertyValueSource::treeChanged, this,
            guarded([this] { scheduleRevalidate(); }));
}

QCoro::Task<> PropertyValueRepository::register_(std::string instrumentId,
                                                 instruments::PropertyBinding binding,
                                                 GeneralPropertyChannel channel)
{
    // Connected before the first fetch, so that changes arriving during the fetch are already
    // heard.
    listen();
    // The coroutine may resume after the repository has been destroyed, when this would dangle.
    // The QPointer lives in the coroutine frame and turns null in that case, so it is tested
    // before any member is used.
    QPointer<PropertyValueRepository> self(this);
    bool subscribed = false;
    RegistrationRef previous = find(instrumentId);
    if (previous) {
        const auto oldChannel = previous->channel.lock();
        const bool sameBinding = previous->binding == binding;
        // Same binding and same open instrument: the registration stays as it is, and only the
        // path and value are reported again.
        if (sameBinding && oldChannel && oldChannel == channel) {
            co_await fetchInitialValue(previous, nullptr, true);
            co_return;
        }
        if (oldChannel && oldChannel != channel && !oldChannel->isClosed())
            oldChannel->close();
        // The write subscription belongs to the component and path, not to the channel. With an
        // equal binding the new registration takes it over, which saves an unsubscribe followed by
        // a subscribe.
        if (sameBinding)
            subscribed = previous->subscribed;
    }

    auto registration = std::make_shared<Registration>();
    registration->id = instrumentId;
    registration->binding = std::move(binding);
    registration->channel = channel;
    registration->subscribed = subscribed;
    if (previous) {
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                               [&](const auto& entry) { return entry.first == instrumentId; });
        // Replaced in place, which keeps its position, and before the first co_await, so that
        // events arriving meanwhile reach the new registration and the previous one stops being
        // current.
        it->second = registration;
        // Compares with the stored copy because the parameter has been moved from. Only a changed
        // binding gives up the old subscription; with an equal one it has just been taken over.
        if (!(previous->binding == registration->binding)) {
            co_await unsubscribe(previous);
            if (!self || !isCurrent(registration))
                co_return;
        }
    } else {
        m_registrations.emplace_back(instrumentId, registration);
    }

    co_await fetchInitialValue(registration, nullptr, true);
    // During the fetch the id may have been unregistered or registered again. Subscribing then
    // would leave a subscription that belongs to no stored registration.
    if (!self || !isCurrent(registration))
        co_return;
    // An unavailable property is not subscribed here; revalidate does it once the property can be
    // shown.
    if (!registration->subscribed && !registration->unavailable)
        co_await subscribe(registration);
}

QCoro::Task<> PropertyValueRepository::unregister(std::string instrumentId)
{
    const auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                                 [&](const auto& entry) { return entry.first == instrumentId; });
    if (it == m_registrations.end())
        co_return;
    const RegistrationRef registration = it->second;
    // Erased before the co_await, so that isRegistered is false at once and a fetch or subscribe
    // still running for it sees that it is no longer current.
    m_registrations.erase(it);
    co_await unsubscribe(registration);
}

// Reports the path, when asked to, and then the value or "unavailable". Errors from the source and
// from decoding the node both end in the handler below, so callers get no exception from them.
// With a cache, registrations on one component share one getComponent call; a failed call is not
// cached, so the next registration tries again.
QCoro::Task<> PropertyValueRepository::fetchInitialValue(RegistrationRef registration,
                                                         NodeCache* cache, bool refreshPath)
{
    QPointer<PropertyValueRepository> self(this);
    try {
        const QString componentId = registration->componentId();
        std::shared_ptr<const bridge::TreeNode> node;
        if (cache) {
            if (const auto hit = cache->find(componentId); hit != cache->end())
                node = hit->second;
        }
        if (!node) {
            node = std::make_shared<const bridge::TreeNode>(
                co_await m_source->getComponent(componentId));
            if (!self)
                co_return;
            // A cache lives only as long as the revalidation that owns it.
            if (cache)
                (*cache)[componentId] = node;
        }
        // Checked after the node is cached, because the node remains useful to other registrations
        // of the same component.
        if (!isCurrent(registration))
            co_return;
        if (refreshPath) {
            co_await refreshDisplayPath(registration, node->name);
            if (!self || !isCurrent(registration))
                co_return;
        }
        bool chainVisible = true;
        // Ancestors matter only for a property. Attributes are reported whatever the visibility,
        // and a node that is hidden itself is already unavailable, so both cases save the call.
        if (registration->isProperty() && node->visible) {
            chainVisible = co_await m_source->isComponentChainVisible(componentId);
            if (!self || !isCurrent(registration))
                co_return;
        }
        applyNode(*registration, *node, chainVisible);
    } catch (...) {
        // The existence test comes first because isCurrent reads members of the repository.
        if (!self || !isCurrent(registration))
            co_return;
        qDebug().noquote() << "PropertyValueRepository: initial fetch failed for " +
                                  registration->text() + ": " + errorText(std::current_exception());
        emitUnavailable(*registration);
    }
}

// Reports the component's name as a path. If the lookup fails or returns nothing, the fallback is
// reported, and an empty fallback leaves the name shown so far untouched.
QCoro::Task<> PropertyValueRepository::refreshDisplayPath(RegistrationRef registration,
                                                          QString fallback)
{
    QPointer<PropertyValueRepository> self(this);
    bridge::ComponentPathEntryList entries;
    try {
        entries = co_await m_source->getComponentPath(registration->componentId());
    } catch (...) {
        if (!self)
            co_return;
        qDebug().noquote() << "PropertyValueRepository: display path fetch failed for " +
                                  registration->text() + ": " + errorText(std::current_exception());
        entries.clear();
    }
    if (!self || !isCurrent(registration))
        co_return;
    if (!entries.isEmpty()) {
        QStringList names;
        const qsizetype last = entries.size() - 1;
        // In a group the first device below the root leads the path, to tell equal channels of
        // different devices apart. For root, device "A", folder "IO", channel "ch0" the result is
        // "A / IO / ch0"; for a single device it is "IO / ch0".
        if (m_source->deviceGroupId()) {
            for (qsizetype i = 1; i < last; ++i) {
                if (entries[i].kind == QLatin1String("device")) {
                    names << entries[i].name;
                    break;
                }
            }
        }
        // Starts at 1 to leave out the root and stops before the last entry, which is appended
        // below whatever its kind. A path of one entry skips both loops and shows just that entry.
        for (qsizetype i = 1; i < last; ++i) {
            if (entries[i].kind != QLatin1String("device"))
                names << entries[i].name;
        }
        names << entries[last].name;
        registration->add(instruments::GeneralPropertyComponentName{
            names.join(QStringLiteral(" / ")).toStdString()});
        co_return;
    }
    if (!fallback.isEmpty())
        registration->add(instruments::GeneralPropertyComponentName{fallback.toStdString()});
}

// Stores the metadata first and reports afterwards, because emitDisplayValue reads unit, limits,
// selection and the read-only flag from the registration.
void PropertyValueRepository::applyNode(Registration& registration, const bridge::TreeNode& node,
                                        bool chainVisible)
{
    // Attributes are read from the node's own fields; a name outside these four is reported as
    // unavailable.
    if (!registration.isProperty()) {
        const std::string& path = registration.binding.bindingPath;
        common::Json value;
        if (path == "Name")
            value = node.name.toStdString();
        else if (path == "Description")
            value = node.description.toStdString();
        else if (path == "Active")
            value = node.active;
        else if (path == "Visible")
            value = node.visible;
        else {
            emitUnavailable(registration);
            return;
        }
        registration.readOnly = false;
        emitJson(registration, value);
        return;
    }
    // A hidden node or ancestor gives null just like a missing property, so all three cases end as
    // unavailable.
    const bridge::NodeProperty* property =
        node.visible && chainVisible
            ? property_editing::findNodePropertyByPath(node.properties, registration.path())
            : nullptr;
    if (!property) {
        emitUnavailable(registration);
        return;
    }
    const QString& type = property->valueType;
    if (type == QLatin1String("proc") || type == QLatin1String("func")) {
        // A callable has no value to show, so an empty string is reported, with unit, limits and
        // selection cleared. The flag makes subscribe skip it.
        registration.isCallable = true;
        registration.readOnly = false;
        registration.unit.clear();
        registration.selectionValues.reset();
        registration.min.reset();
        registration.max.reset();
        emitJson(registration, std::string());
        return;
    }
    registration.isCallable = false;
    registration.isList = type == QLatin1String("list");
    registration.isDict = type == QLatin1String("dict");
    registration.isStruct = type == QLatin1String("struct");
    registration.isEnum = type == QLatin1String("enum");
    registration.isRatio = type == QLatin1String("ratio");
    registration.isComplex = type == QLatin1String("complex");
    registration.readOnly = property->readOnly;
    registration.unit = property->unit
                            ? bridge::DaqUnit::fromMap(*property->unit).symbol.toStdString()
                            : std::string();
    const bool numeric = type == QLatin1String("int") || type == QLatin1String("float");
    // Limits are passed on only when they form a real range and the number is not an index or key
    // into a selection. Equal limits, such as 0 and 0, therefore mean no range.
    if (numeric && property->maxValue > property->minValue &&
        !property_editing::decodeSelectionValues(property->selectionValues)) {
        registration.min = property->minValue;
        registration.max = property->maxValue;
    } else {
        registration.min.reset();
        registration.max.reset();
    }

    // Composite values arrive as JSON text and are formatted by kind: lists as items, dictionaries
    // and structs as rows, the others as one string. A ratio with 1 and 1000 becomes "1/1000".
    if (registration.isComposite()) {
        registration.selectionValues.reset();
        const common::Json decoded = common::parseJson(property->value.toStdString());
        GeneralPropertyDisplayValue value;
        if (registration.isList) {
            std::vector<std::string> items;
            for (const auto& item :
                 property_editing::daqListDisplayItems(*bridge::DaqList::fromMap(decoded)))
                items.push_back(item.toStdString());
            value = std::move(items);
        } else if (registration.isDict) {
            value = entriesOf(
                property_editing::daqDictDisplayEntries(*bridge::DaqDictionary::fromMap(decoded)));
        } else if (registration.isStruct) {
            value = entriesOf(
                property_editing::daqStructDisplayEntries(*bridge::DaqStruct::fromMap(decoded)));
        } else if (registration.isEnum) {
            value = bridge::DaqEnumeration::fromMap(decoded, common::Json::object())
                        ->value()
                        .toStdString();
        } else if (registration.isRatio) {
            const auto ratio = bridge::DaqRatio::fromMap(decoded);
            value = common::jsonTextForm(ratio->num()) + "/" + common::jsonTextForm(ratio->den());
        } else {
            value = bridge::DaqComplexNumber::fromMap(decoded)->toString();
        }
        emitDisplayValue(registration, std::move(value));
        return;
    }
    // Set before emitJson, which resolves the value through it.
    registration.selectionValues =
        property_editing::decodeSelectionValues(property->selectionValues);
    // The node carries the value as text, so this first report is a string unless a selection
    // resolves it. A later write keeps its type through sendableJson.
    emitJson(registration, property->value.toStdString());
}

void PropertyValueRepository::emitJson(Registration& registration, const common::Json& value)
{
    GeneralPropertyDisplayValue shown =
        registration.selectionValues ? displayValueOf(property_editing::resolveSelectionValue(
                                           value, registration.selectionValues))
                                     : displayValueOf(value);
    emitDisplayValue(registration, std::move(shown));
}

void PropertyValueRepository::emitDisplayValue(Registration& registration,
                                               GeneralPropertyDisplayValue value)
{
    // Reporting a value is what ends the unavailable state, so onPropertyWrite follows the
    // property again from here on.
    registration.unavailable = false;
    registration.add(instruments::GeneralPropertyValue{
        std::move(value), registration.readOnly, registration.unit, registration.min,
        registration.max, registration.selectionValues != nullptr});
}

void PropertyValueRepository::emitUnavailable(Registration& registration)
{
    registration.unavailable = true;
    registration.add(instruments::GeneralPropertyUnavailable{});
}

QCoro::Task<> PropertyValueRepository::subscribe(RegistrationRef registration)
{
    // Attributes are followed through onAttributeChanged, and a callable has no value to follow.
    if (!registration->isProperty() || registration->isCallable)
        co_return;
    QPointer<PropertyValueRepository> self(this);
    try {
        co_await m_source->subscribePropertyWrite(registration->componentId(),
                                                  registration->path());
    } catch (...) {
        if (!self)
            co_return;
        qDebug().noquote() << "PropertyValueRepository: subscribe failed for " +
                                  registration->text() + ": " + errorText(std::current_exception());
        // Without a subscription the shown value would silently go stale, so it is reported as
        // unavailable. A later revalidate fetches it and tries to subscribe again.
        if (isCurrent(registration))
            emitUnavailable(*registration);
        co_return;
    }
    if (!self)
        co_return;
    if (!isCurrent(registration)) {
        // Unregistered or replaced meanwhile: the worker's reference is nobody's.
        registration->subscribed = true;
        co_await unsubscribe(registration);
        co_return;
    }
    registration->subscribed = true;
}

QCoro::Task<> PropertyValueRepository::unsubscribe(RegistrationRef registration)
{
    if (!registration->subscribed)
        co_return;
    // Cleared before the co_await, so that a second call in the meantime returns at once and the
    // subscription is released just once. No existence check follows, because nothing after the
    // co_await uses the repository.
    registration->subscribed = false;
    try {
        co_await m_source->unsubscribePropertyWrite(registration->componentId(),
                                                    registration->path());
    } catch (...) {
        qDebug().noquote() << "PropertyValueRepository: unsubscribe failed for " +
                                  registration->text() + ": " + errorText(std::current_exception());
    }
}

void PropertyValueRepository::onPropertyWrite(const bridge::PropertyWriteEvent& event)
{
    const std::string id = event.globalId.toStdString();
    const std::string path = event.propertyPath.toStdString();
    // A copy, because reporting a value can lead to registrations being added or removed, which
    // would invalidate iterators of the member vector. The other handlers copy it for the same
    // reason.
    const auto snapshot = m_registrations;
    for (const auto& [instrumentId, registration] : snapshot) {
        if (!registration->isProperty() || registration->binding.componentGlobalId != id ||
            registration->binding.bindingPath != path || registration->unavailable)
            continue;
        // A composite is formatted from the JSON text in its node, so the event's value is left
        // aside and the node is fetched anew.
        if (registration->isComposite())
            shell::fireAndForget(fetchInitialValue(registration, nullptr, true));
        else
            emitJson(*registration, sendableJson(event.value));
    }
}

// One event can matter in three ways: a rename changes the paths of everything below the
// component, a visibility change affects the properties below it, and an attribute registration
// follows its own component's value.
void PropertyValueRepository::onAttributeChanged(const bridge::AttributeChangeEvent& event)
{
    const auto snapshot = m_registrations;
    for (const auto& [instrumentId, registration] : snapshot) {
        const bool under = liesUnder(registration->binding.componentGlobalId, event.globalId);
        // The empty fallback keeps the current name on display if the path cannot be fetched.
        if (event.attribute == QLatin1String("Name") && under)
            shell::fireAndForget(refreshDisplayPath(registration, QString()));
        if (event.attribute == QLatin1String("Visible") && under) {
            // Becoming visible is not enough to show a property, since an ancestor may still be
            // hidden, so revalidate checks the chain. Hiding is certain and is reported at once;
            // the write subscription stays for the property's return.
            if (isTrue(event.value))
                scheduleRevalidate();
            else if (registration->isProperty())
                emitUnavailable(*registration);
        }
        if (!registration->isProperty() &&
            registration->binding.componentGlobalId == event.globalId.toStdString() &&
            registration->path() == event.attribute)
            emitJson(*registration, sendableJson(event.value));
    }
}

void PropertyValueRepository::onPropertyWriteRemoved(const QString& componentGlobalId,
                                                     const QString& propertyPath)
{
    const auto snapshot = m_registrations;
    for (const auto& [instrumentId, registration] : snapshot) {
        if (!registration->isProperty() || registration->componentId() != componentGlobalId ||
            registration->path() != propertyPath)
            continue;
        // The source has already dropped the subscription, so no unsubscribe is sent. With the
        // flag cleared, revalidate can subscribe again if the property comes back.
        registration->subscribed = false;
        emitUnavailable(*registration);
    }
}

void PropertyValueRepository::onComponentRemoved(const QString& globalId)
{
    const auto snapshot = m_registrations;
    for (const auto& [instrumentId, registration] : snapshot) {
        // Unlike hiding, a removal also ends attribute registrations, since the component itself
        // is gone.
        if (!liesUnder(registration->binding.componentGlobalId, globalId))
            continue;
        registration->subscribed = false;
        emitUnavailable(*registration);
    }
}

void PropertyValueRepository::scheduleRevalidate()
{
    // Replacing the timer restarts the delay: tree changes at 0, 200 and 400 ms lead to one
    // revalidation at 900 ms.
    m_revalidateTimer = m_clock.startTimer(kRevalidateDelay, [this] {
        m_revalidateTimer.reset();
        shell::fireAndForget(revalidate());
    });
}

// Fetches the registrations one after another, so that the node cached for the first one on a
// component serves the rest. It works on a copy, and the test below skips entries that were
// unregistered or replaced while an earlier one was awaited.
QCoro::Task<> PropertyValueRepository::revalidate()
{
    QPointer<PropertyValueRepository> self(this);
    const auto snapshot = m_registrations;
    NodeCache cache;
    for (const auto& [instrumentId, registration] : snapshot) {
        if (!self)
            co_return;
        if (!isCurrent(registration))
            continue;
        // The path is fetched again only for a registration that was unavailable, since the
        // component may have come back elsewhere or under a new name; for the others, Name events
        // keep it current.
        co_await fetchInitialValue(registration, &cache, registration->unavailable);
        if (!self)
            co_return;
        // Covers properties that were unavailable when registered and those whose subscription
        // ended with a removal. One that was merely hidden is still subscribed and is left alone.
        if (isCurrent(registration) && !registration->unavailable && !registration->subscribed)
            co_await subscribe(registration);
    }
}

} // namespace property_values
