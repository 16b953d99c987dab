// Services on one property or one component id: calls of function and
// procedure properties with their argument descriptions, display paths and
// chain visibility over the mirror, and the registry of property-write
// listeners with one SDK write subscription per property.
#include "engine/opendaq.h"
#include "quorvanem/bridge/errors.h"

#include <QDebug>
#include <QVariantMap>
#include <quorvanem/common/async.h>
#include <stdexcept>

namespace bridge {

namespace {

// When a subscribe fails with this code, _subscribePropertyWrite returns a null subscription
// instead of failing.
constexpr std::uint32_t noWriteEventCode = 0x80100001u;
// getCallableArguments turns this code into its own message, which names the property and the
// component.
constexpr std::uint32_t notFoundCode = 0x80000006u;

std::string quoted(const QString& text)
{
    return "\"" + text.toStdString() + "\"";
}

// The message travels inside a GenericException as a ready OpenDAQGeneralException. answerFor()
// takes it out and answers with it as it is, so texts thrown here get no operation prefix.
[[noreturn]] void fail(const std::string& message)
{
    throw GenericException(std::make_shared<OpenDAQGeneralException>(message));
}

// The value's type as its kind is called in the messages.
std::string plainTypeName(const opendaq::PlainValue& value)
{
    // The last branch receives the object pointer: a null one reads "Null" like an absent value,
    // and others give their class name.
    return std::visit(
        [](const auto& item) -> std::string {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "Null";
            else if constexpr (std::is_same_v<T, bool>)
                return "bool";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return "int";
            else if constexpr (std::is_same_v<T, double>)
                return "double";
            else if constexpr (std::is_same_v<T, QString>)
                return "String";
            else if constexpr (std::is_same_v<T, opendaq::PlainList>)
                return "List";
            else if constexpr (std::is_same_v<T, opendaq::PlainMap>)
                return "Map";
            else if constexpr (std::is_same_v<T, opendaq::Ratio>)
                return "Ratio";
            else if constexpr (std::is_same_v<T, opendaq::Complex>)
                return "Complex";
            else
                return item ? item->className() : "Null";
        },
        value.base());
}

opendaq::PlainValue plainFromVariant(const QVariant& value)
{
    // The type decides before the null check below, so a null QString variant becomes an empty
    // text and not an absent value. The integer kinds listed are widened to 64 bits and float to
    // double.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
        return std::int64_t(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
    // Lists and maps convert recursively, so nested arguments keep their structure.
    case QMetaType::QVariantList: {
        opendaq::PlainList list;
        for (const auto& item : value.toList())
            list.push_back(plainFromVariant(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        opendaq::PlainMap map;
        const auto source = value.toMap();
        for (auto entry = source.cbegin(); entry != source.cend(); ++entry)
            map.set(entry.key(), plainFromVariant(entry.value()));
        return map;
    }
    default:
        break;
    }
    // Types without a case end here: an invalid or null variant gives the default PlainValue,
    // others their string form, which Qt leaves empty when the type has no conversion.
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

QString coreTypeName(opendaq::CoreType type)
{
    const auto text = QString::fromStdString(opendaq::toString(type));
    // Drops everything up to the first dot, so "A.b" gives "b"; a text without a dot stays whole.
    const auto dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.mid(dot + 1);
}

// The failure a throw of these operations answers.
OpenDAQResult answerFor(const std::exception_ptr& error, const char* prefix)
{
    // An exception_ptr can only be examined by throwing it again. A GenericException that carries
    // an exception is answered with that very object; others become a general failure, such as
    // "callProperty failed: " followed by the description.
    try {
        std::rethrow_exception(error);
    } catch (const GenericException& carried) {
        if (carried.exception())
            return OpenDAQResult::failure(carried.exception());
        return OpenDAQResult::generalFailure(prefix + std::string(carried.what()));
    } catch (...) {
        return OpenDAQResult::generalFailure(prefix +
                                             common::describeException(std::current_exception()));
    }
}

ComponentPathEntry displayEntry(const Component& component)
{
    // The local id stands in for a missing name, so an unnamed component still shows up in the
    // path.
    return ComponentPathEntry{componentKindName(component.kind),
                              component.name.isEmpty() ? component.localId : component.name};
}

} // namespace

// ---- Mirror lookups -----------------------------------------------------------------------

QString componentKindName(opendaq::ComponentKind kind)
{
    const auto text = QString::fromStdString(opendaq::toString(kind));
    const auto dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.mid(dot + 1);
}

ComponentIndex indexComponents(const std::vector<Component>& components)
{
    // Holds a copy of each component by global id, taken for one request. Should two components
    // share an id, the later one replaces the earlier.
    ComponentIndex index;
    index.reserve(qsizetype(components.size()));
    for (const auto& component : components)
        index.insert(component.globalId, component);
    return index;
}

std::vector<Component> folderFreeAncestors(const ComponentIndex& index, const QString& globalId)
{
    std::vector<Component> ancestors;
    QString id = globalId;
    // Cuts one segment per round and stops at the leading slash. For "/root/IO/ch0" it looks up
    // "/root/IO" and then "/root"; if IO is a folder, only the root component remains. Ids missing
    // from the index are passed over.
    for (auto slash = id.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = id.lastIndexOf(QLatin1Char('/'))) {
        id.truncate(slash);
        const auto found = index.constFind(id);
        if (found != index.cend() && found->kind != opendaq::ComponentKind::folder)
            ancestors.push_back(*found);
    }
    // The loop collects the nearest ancestor first, while display paths start at the root.
    std::reverse(ancestors.begin(), ancestors.end());
    return ancestors;
}

bool chainVisible(const ComponentIndex& index, const QString& globalId)
{
    // Starts with the component itself and climbs to the root. Folders count here, unlike in
    // folderFreeAncestors(), so a hidden folder hides what lies below it. An id that is not in the
    // index does not hide anything.
    QString id = globalId;
    while (true) {
        const auto found = index.constFind(id);
        if (found != index.cend() && !found->visible)
            return false;
        const auto slash = id.lastIndexOf(QLatin1Char('/'));
        // Covers an id with only its leading slash left (0) as well as one without a slash (-1).
        if (slash <= 0)
            return true;
        id.truncate(slash);
    }
}

OpenDAQResult OpenDAQ::getComponentDisplayPath(const QString& globalId)
{
    const auto index = indexComponents(m_mirror.entries());
    ComponentPathEntryList path;
    // An id the mirror does not know is answered with success and an empty path.
    const auto found = index.constFind(globalId);
    if (found != index.cend()) {
        for (const auto& ancestor : folderFreeAncestors(index, globalId))
            path.append(displayEntry(ancestor));
        path.append(displayEntry(*found));
    }
    return OpenDAQResult::success(QVariant::fromValue(path));
}

OpenDAQResult OpenDAQ::isComponentChainVisible(const QString& globalId)
{
    return OpenDAQResult::success(chainVisible(indexComponents(m_mirror.entries()), globalId));
}

// ---- Property owners and calls ------------------------------------------------------------

void OpenDAQ::_withPropertyOwner(const QString& globalId, const QString& propertyPath,
                                 const PropertyOwnerAction& action)
{
    // Resolves the component, then the object that holds the property, and runs the action on it
    // with the bare property name. Failures on the way are thrown, so callers that return a result
    // need their own catch.
    const auto instance = sharedInstance(_daq());
    if (!instance)
        throw GenericException(std::make_shared<OpenDAQInstanceNotAssignedException>());
    const auto root = instance->rootDevice();
    const QString rootId = root->globalId().value_or(QString());
    std::shared_ptr<opendaq::Component> component;
    if (globalId.isEmpty() || globalId == rootId) {
        component = root;
    } else {
        // findComponent() gets the id relative to the root: with root "/dev", "/dev/io/ch0"
        // becomes "io/ch0". The slash in the prefix test keeps "/dev2/x" from being taken for a
        // child of "/dev".
        QString relative = globalId;
        if (!rootId.isEmpty() && globalId.startsWith(rootId + QLatin1Char('/')))
            relative = globalId.mid(rootId.size() + 1);
        component = root->findComponent(relative);
        if (!component)
            fail("component " + quoted(relative) + " not found under root " + quoted(rootId));
    }
    // The last dot separates owner and name: "a.b.c" reads the object at "a.b" and then acts on
    // its property "c". Without a dot the component itself is the owner.
    const auto dot = propertyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        const auto owner = component->tryCast<opendaq::PropertyObject>();
        if (!owner)
            fail("component " + globalId.toStdString() + " is not a property object");
        action(*owner, propertyPath);
        return;
    }
    const QString prefix = propertyPath.left(dot);
    const auto object = component->tryCast<opendaq::PropertyObject>();
    if (!object)
        fail("component " + globalId.toStdString() + " is not a property object");
    const auto value = object->getPropertyValue(prefix);
    // The prefix has to hold a non-null object; a scalar or an empty object reference is refused
    // with its type name in the message.
    const auto* wrapper = std::get_if<opendaq::DaqObjectPtr>(&value);
    if (wrapper == nullptr || !*wrapper)
        fail(quoted(prefix) + " is not an object-property (got " + plainTypeName(value) + ")");
    const auto owner = (*wrapper)->tryCast<opendaq::PropertyObject>();
    if (!owner)
        fail(quoted(prefix) + " on " + globalId.toStdString() + " is not a property object");
    // The owner is lent for the duration of this call, so an action should not keep the reference.
    action(*owner, propertyPath.mid(dot + 1));
}

OpenDAQResult OpenDAQ::callProperty(const QString& globalId, const QString& propertyPath,
                                    const QVariantList& arguments)
{
    try {
        SendableValue result;
        _withPropertyOwner(
            globalId, propertyPath, [&](const opendaq::PropertyObject& owner, const QString& name) {
                // No argument leaves the default value, one is passed bare, and several are packed
                // into a list. One argument that is itself the list 1, 2 therefore reaches the
                // callable in the same form as the two arguments 1 and 2.
                opendaq::PlainValue argument;
                if (arguments.size() == 1)
                    argument = plainFromVariant(arguments.front());
                else if (arguments.size() > 1)
                    argument = plainFromVariant(QVariant(arguments));
                const auto value = owner.getPropertyValue(name);
                const auto* wrapper = std::get_if<opendaq::DaqObjectPtr>(&value);
                if (wrapper == nullptr || !*wrapper)
                    fail("property " + quoted(name) + " is not callable (got " +
                         plainTypeName(value) + ")");
                // A procedure returns nothing, so result keeps its default value and the call is
                // answered with success.
                if (const auto procedure = (*wrapper)->tryCast<opendaq::DaqProcedure>()) {
                    procedure->dispatch(argument);
                } else if (const auto function = (*wrapper)->tryCast<opendaq::DaqFunction>()) {
                    result = _toSendableValue(function->call(argument));
                } else {
                    fail("property " + quoted(name) + " is neither a procedure nor a function");
                }
            });
        return OpenDAQResult::success(toVariant(result));
    } catch (...) {
        return answerFor(std::current_exception(), "callProperty failed: ");
    }
}

OpenDAQResult OpenDAQ::getCallableArguments(const QString& globalId, const QString& propertyPath)
{
    try {
        CallableArgumentList list;
        _withPropertyOwner(
            globalId, propertyPath, [&](const opendaq::PropertyObject& owner, const QString& name) {
                std::shared_ptr<opendaq::Property> property;
                // Only the not-found code is absorbed here and leaves property null for the check
                // below. Other SDK errors go on to the outer catch and are answered with the
                // operation prefix.
                try {
                    property = owner.getProperty(name);
                } catch (const opendaq::OpenDaqException& error) {
                    // A missing property is an answer, not a failure.
                    if (error.code() != notFoundCode)
                        throw;
                }
                if (!property)
                    fail("property " + quoted(name) + " not found on " + globalId.toStdString());
                // A property without callable info is answered with success and an empty list, the
                // same as a callable that lists no arguments.
                const auto info = property->callableInfo();
                if (!info)
                    return;
                for (const auto& argument : info->arguments())
                    list.append(CallableArgument{argument->name().value_or(QString()),
                                                 coreTypeName(argument->type())});
            });
        return OpenDAQResult::success(QVariant::fromValue(list));
    } catch (...) {
        return answerFor(std::current_exception(), "getCallableArguments failed: ");
    }
}

// ---- Property-write listeners -------------------------------------------------------------

void OpenDAQ::addPropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                       const PropertyWriteListener& listener)
{
    const auto key = detail::propertyWriteKey(globalId, propertyPath);
    // Further listeners share the existing registration and cause no second SDK subscription. The
    // same listener may be added twice and is then called twice per write.
    if (auto found = m_propertyWriteRegistrations.find(key);
        found != m_propertyWriteRegistrations.end()) {
        found->second.listeners.append(listener);
        return;
    }
    // Subscribes before anything is stored: if this throws, the exception reaches the caller and
    // the registry holds no half-made entry. A null subscription is stored too, and the listener
    // stays registered with it.
    auto subscription = _subscribePropertyWrite(globalId, propertyPath, key);
    detail::PropertyWriteRegistration registration;
    registration.subscription = std::move(subscription);
    registration.listeners.append(listener);
    m_propertyWriteRegistrations.insert_or_assign(key, std::move(registration));
}

void OpenDAQ::removePropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                          const PropertyWriteListener& listener)
{
    auto found =
        m_propertyWriteRegistrations.find(detail::propertyWriteKey(globalId, propertyPath));
    if (found == m_propertyWriteRegistrations.end())
        return;
    auto& listeners = found->second.listeners;
    // Takes out one occurrence, so a listener added twice has to be removed twice. A listener that
    // is not registered is ignored.
    const auto position = listeners.indexOf(listener);
    if (position >= 0)
        listeners.removeAt(position);
    if (!listeners.isEmpty())
        return;
    // The last listener is gone, so the SDK subscription ends before its entry does. It is null
    // for a property whose subscribe gave noWriteEventCode.
    if (found->second.subscription)
        found->second.subscription->cancel();
    m_propertyWriteRegistrations.erase(found);
}

opendaq::DaqEventSubscriptionPtr OpenDAQ::_subscribePropertyWrite(const QString& globalId,
                                                                  const QString& propertyPath,
                                                                  const QString& key)
{
    opendaq::DaqEventSubscriptionPtr subscription;
    _withPropertyOwner(
        globalId, propertyPath, [&](const opendaq::PropertyObject& owner, const QString& name) {
            try {
                // The callback holds a copy of the key and looks the registration up per event, so
                // it keeps no reference into the map that an erase could leave dangling. It also
                // captures this, so the engine has to outlive the subscription.
                subscription = opendaq::subscribeOnPropertyValueWrite(
                    owner, name, [this, key](opendaq::PropertyValueEventArgs event) {
                        _dispatchPropertyWrite(key, std::move(event));
                    });
            } catch (const opendaq::OpenDaqException& error) {
                // Returning here leaves subscription null, which the caller stores as a
                // registration without SDK events.
                if (error.code() == noWriteEventCode)
                    return;
                fail("native OnPropertyValueWrite subscribe for " + quoted(name) +
                     " failed: " + error.what());
            } catch (...) {
                fail("native OnPropertyValueWrite subscribe for " + quoted(name) +
                     " failed: " + common::describeException(std::current_exception()));
            }
        });
    return subscription;
}

void OpenDAQ::_dispatchPropertyWrite(const QString& key, opendaq::PropertyValueEventArgs event)
{
    const auto found = m_propertyWriteRegistrations.find(key);
    if (found != m_propertyWriteRegistrations.end()) {
        // Iterates over a copy, because a listener may add or remove listeners while it runs and
        // so change or erase the registered list.
        const auto listeners = found->second.listeners;
        // Converted once for all listeners, and ahead of dispose() below, since the value is read
        // from the event.
        const QVariant value = toVariant(_toSendableValue(event.value));
        for (const auto& listener : listeners) {
            try {
                if (listener)
                    (*listener)(value);
            } catch (...) {
                // An exception from one listener is logged and goes no further, so the remaining
                // listeners still get the value and the event is still disposed.
                qDebug().noquote() << QStringLiteral("Error in property-write listener for %1: %2")
                                          .arg(key, mirrorErrorText());
            }
        }
    }
    // Stands outside the lookup, so an event whose registration is already gone is released too.
    event.dispose();
}

} // namespace bridge
