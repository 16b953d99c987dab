// The property cache of the mirror: the extraction of an SDK property object's
// properties, the background warm-up, and the value changes that update the
// cache and reach the listeners and the UI.
#include "engine/opendaq.h"
#include "engine/read_or.h"
#include "quorvanem/bridge/detail/worker_loop.h"

#include <QDebug>
#include <QTimer>
#include <quorvanem/common/async.h>

namespace bridge {

namespace {

// Widened to a 64-bit integer, so that the type is carried as a plain number and not as the native
// enum.
SendableValue coreTypeNumber(opendaq::CoreType type)
{
    return SendableValue(std::int64_t(type));
}

// Copies the unit into plain pairs tagged "Unit" and releases the native unit before returning. A
// property without a unit and one whose unit cannot be read both come out as nullopt.
std::optional<SendablePairs> unitOf(const opendaq::Property& property)
{
    try {
        const auto unit = property.unit();
        if (!unit)
            return std::nullopt;
        std::optional<SendablePairs> pairs;
        // The inner try keeps a failing attribute read from skipping the dispose below: the pairs
        // are reset, the unit is released, and nullopt is returned instead of a half-filled unit.
        try {
            SendablePairs built{{"__type", "Unit"}, {"id", SendableValue(unit->id())}};
            if (const auto symbol = unit->symbol())
                built.emplace_back("symbol", *symbol);
            if (const auto name = unit->name())
                built.emplace_back("name", *name);
            if (const auto quantity = unit->quantity())
                built.emplace_back("quantity", *quantity);
            pairs = std::move(built);
        } catch (...) {
            pairs.reset();
        }
        unit->dispose();
        return pairs;
    } catch (...) {
        return std::nullopt;
    }
}

// Flattens the call signature into pairs tagged "CallableInfo". The "arguments" entry is left out
// when there are none. One unreadable attribute gives up the whole info, not just its own entry.
std::optional<SendablePairs> callableInfoOf(const opendaq::Property& property)
{
    try {
        const auto info = property.callableInfo();
        if (!info)
            return std::nullopt;
        SendablePairs built{{"__type", "CallableInfo"}};
        const auto arguments = info->arguments();
        if (!arguments.empty()) {
            SendableList list;
            for (const auto& argument : arguments) {
                SendablePairs entry{{"__type", "ArgumentInfo"},
                                    {"name", argument->name().value_or(QString())},
                                    {"type", coreTypeNumber(argument->type())}};
                // Key and item types are written only when defined, so a reader must take a
                // missing "keyType" or "itemType" as undefined.
                if (const auto keyType = argument->keyType();
                    keyType != opendaq::CoreType::undefined)
                    entry.emplace_back("keyType", coreTypeNumber(keyType));
                if (const auto itemType = argument->itemType();
                    itemType != opendaq::CoreType::undefined)
                    entry.emplace_back("itemType", coreTypeNumber(itemType));
                list.emplace_back(std::move(entry));
                argument->dispose();
            }
            built.emplace_back("arguments", std::move(list));
        }
        built.emplace_back("returnType", coreTypeNumber(info->returnType()));
        built.emplace_back("const", info->isConst());
        info->dispose();
        return built;
    } catch (...) {
        return std::nullopt;
    }
}

// The new leaf of a value change keeps the property's kind, types, name,
// selection and children; the rest waits for the re-extraction.
ComponentProperty changedLeaf(const ComponentProperty& old, const SendableValue& value)
{
    ComponentProperty leaf;
    leaf.propertyType = old.propertyType;
    leaf.valueType = old.valueType;
    leaf.itemType = old.itemType;
    leaf.keyType = old.keyType;
    leaf.name = old.name;
    leaf.selectionValues = old.selectionValues;
    leaf.properties = old.properties;
    leaf.value = value;
    leaf.readOnly = false;
    return leaf;
}

// Builds a new list in which only the lists along the path are copied; the old list stays as it
// was for whoever still holds it. For "A.B" the levels are ["A", "B"]: depth 0 finds A and
// recurses into its children, depth 1 finds B and replaces it with a changed leaf, then A is
// copied around the new children. Among equal names the first one wins. The depth must be below
// the number of levels.
ComponentPropertyList withChangedValue(const ComponentPropertyList& list, const QStringList& levels,
                                       qsizetype depth, const SendableValue& value)
{
    if (!list)
        return nullptr;
    for (size_t index = 0; index < list->size(); ++index) {
        const auto& property = (*list)[index];
        if (property.name != levels[depth])
            continue;
        ComponentProperty replaced;
        if (depth + 1 == levels.size()) {
            replaced = changedLeaf(property, value);
        } else {
            auto children = withChangedValue(property.properties, levels, depth + 1, value);
            // A level that is missing further down cancels the whole change: null travels up
            // through each recursion, and the caller leaves the mirror entry alone.
            if (!children)
                return nullptr;
            replaced = property.copyWith(std::move(children));
        }
        auto copy = *list;
        copy[index] = std::move(replaced);
        return makePropertyList(std::move(copy));
    }
    return nullptr;
}

} // namespace

// Turns a native value into one without native handles, going through lists and maps recursively.
// Objects are reduced to their text and disposed here, so a value that holds one may be converted
// only once and the object must not be used afterwards. A null object becomes an empty value.
SendableValue OpenDAQ::_toSendableValue(const opendaq::PlainValue& value)
{
    return std::visit(
        [](const auto& item) -> SendableValue {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, opendaq::DaqObjectPtr>) {
                if (!item)
                    return {};
                const QString text = QString::fromStdString(item->toString());
                item->dispose();
                return text;
            } else if constexpr (std::is_same_v<T, opendaq::PlainList>) {
                SendableList list;
                list.reserve(item.size());
                for (const auto& entry : item)
                    list.push_back(_toSendableValue(entry));
                return list;
            } else if constexpr (std::is_same_v<T, opendaq::PlainMap>) {
                SendablePairs pairs;
                pairs.reserve(item.size());
                for (const auto& [key, entry] : item)
                    pairs.emplace_back(_toSendableValue(key), _toSendableValue(entry));
                return pairs;
            } else {
                return item;
            }
        },
        value.base());
}

// Reads one property into a model, attribute by attribute. The property type and the name are read
// unguarded, so a throw there reaches _extractProperties, which drops the property; most other
// reads fall back to an empty value and cost just their own field. The property itself is not
// disposed here, that is left to the caller.
ComponentProperty OpenDAQ::_toPropertyModel(const opendaq::PropertyObject& owner,
                                            const opendaq::Property& property)
{
    using opendaq::CoreType;
    ComponentProperty model;
    model.propertyType = property.propertyType();
    model.valueType = readOr([&] { return property.valueType(); }, CoreType::undefined);
    model.name = property.name().value_or(QString());
    model.readOnly = readOr([&] { return property.readOnly(); }, false);
    model.unit = unitOf(property);
    try {
        const auto suggested = property.suggestedValues();
        if (!suggested.empty()) {
            SendableList list;
            for (const auto& item : suggested)
                list.push_back(_toSendableValue(item));
            model.suggestedValues = std::move(list);
        }
    } catch (...) {
        model.suggestedValues.reset();
    }
    const auto type = model.valueType;
    // Limits are asked for on numeric properties only; on other types both fields keep their
    // defaults.
    if (type == CoreType::integer || type == CoreType::float_) {
        model.minValue =
            readOr([&] { return _toSendableValue(property.minValue()); }, SendableValue());
        model.maxValue =
            readOr([&] { return _toSendableValue(property.maxValue()); }, SendableValue());
    }
    using OptionalText = std::optional<QString>;
    model.suggestedValuesJson =
        readOr([&] { return property.suggestedValuesJson(); }, OptionalText());
    // The two JSON fields change their meaning with the type. Scalars fill selectionJson with
    // their selection values, compound types fill valueJson with the current value, and functions
    // and procedures put the callable info into valueJson and the default value into
    // selectionJson.
    switch (type) {
    case CoreType::integer:
    case CoreType::float_:
    case CoreType::string:
        model.selectionJson =
            readOr([&] { return property.selectionValuesJson(); }, OptionalText());
        break;
    case CoreType::list:
    case CoreType::dict:
    case CoreType::ratio:
    case CoreType::complexNumber:
    case CoreType::struct_:
    case CoreType::enumeration:
        model.valueJson =
            readOr([&] { return owner.getPropertyValueJson(model.name); }, OptionalText());
        break;
    case CoreType::func:
    case CoreType::proc:
        model.valueJson = readOr([&] { return property.callableInfoJson(); }, OptionalText());
        model.selectionJson = readOr([&] { return property.defaultValueJson(); }, OptionalText());
        model.callableInfo = callableInfoOf(property);
        model.defaultValue =
            readOr([&] { return _toSendableValue(property.defaultValue()); }, SendableValue());
        break;
    default:
        break;
    }
    // A struct is delivered through valueJson alone: returning here skips the value read and the
    // selection values below.
    if (type == CoreType::struct_)
        return model;

    opendaq::PlainValue value;
    // An unreadable value is replaced by an empty one, so the metadata gathered above is still
    // delivered.
    try {
        value = owner.getPropertyValue(model.name);
    } catch (...) {
        value = {};
    }
    // Objects are sorted out here and not by _toSendableValue, which would reduce a nested
    // property object or an enumeration to its text and dispose it.
    if (const auto* wrapper = std::get_if<opendaq::DaqObjectPtr>(&value); wrapper && *wrapper) {
        const auto& object = *wrapper;
        // A nested property object becomes child models: _extractProperties calls back into this
        // method for each child, so the depth follows the nesting of the objects. The cast handle
        // is released here, the original one after the branches.
        if (auto nested = object->tryCast<opendaq::PropertyObject>()) {
            model.properties = makePropertyList(_extractProperties(*nested));
            nested->dispose();
        } else if (auto enumeration = std::dynamic_pointer_cast<opendaq::Enumeration>(object)) {
            model.value = enumeration->value().value_or(QString());
            // The value's name is already stored, so a failure from here on costs only the type
            // information. The info is built in a local and moved into the model once its names
            // and numbers are complete; if just the JSON read then fails, the enumeration stays
            // and selectionJson keeps its earlier content.
            try {
                if (const auto enumType = enumeration->enumerationType()) {
                    try {
                        EnumerationInfo info;
                        if (const auto dictionary = enumType->asDictionary()) {
                            for (const auto& [key, number] : *dictionary)
                                info.enumerators.emplace_back(sendableText(_toSendableValue(key)),
                                                              _toSendableValue(number));
                        }
                        info.typeName = enumType->name().value_or(QString());
                        model.enumeration = std::move(info);
                        model.selectionJson = enumType->toJsonString();
                    } catch (...) {
                        // The selection JSON stays as it was.
                    }
                    enumType->dispose();
                }
            } catch (...) {
                // No enumeration type to read.
            }
        } else {
            // The text is taken directly, because _toSendableValue would dispose the object and
            // the dispose below would then be a second one.
            model.value = QString::fromStdString(object->toString());
        }
        object->dispose();
    } else {
        model.value = _toSendableValue(value);
    }
    model.selectionValues =
        readOr([&] { return _toSendableValue(property.selectionValues()); }, SendableValue());
    // A list has an item type only, a dict both an item and a key type. A failed read leaves
    // nullopt.
    if (type == CoreType::list || type == CoreType::dict)
        model.itemType =
            readOr([&] { return std::optional(property.itemType()); }, std::optional<CoreType>());
    if (type == CoreType::dict)
        model.keyType =
            readOr([&] { return std::optional(property.keyType()); }, std::optional<CoreType>());
    return model;
}

// Models the visible properties in the order the object gives them. If the list itself cannot be
// read the result is empty; a single property that fails is logged and left out, so the result can
// be shorter than the native list.
std::vector<ComponentProperty> OpenDAQ::_extractProperties(const opendaq::PropertyObject& object)
{
    std::vector<std::shared_ptr<opendaq::Property>> properties;
    try {
        properties = object.visibleProperties();
    } catch (...) {
        return {};
    }
    std::vector<ComponentProperty> models;
    models.reserve(properties.size());
    // The inner catch already handles a failing property. This outer try is for a throw from that
    // handler, such as while the log text is built: the native properties are still released
    // before the exception goes on.
    try {
        for (const auto& property : properties) {
            try {
                models.push_back(_toPropertyModel(object, *property));
            } catch (...) {
                const QString error = mirrorErrorText();
                // The name may be the very attribute that failed, so it is read with a fallback
                // and the log line then shows an empty name.
                const QString name =
                    readOr([&] { return property->name(); }, std::optional<QString>())
                        .value_or(QString());
                mirrorLog(QStringLiteral("searchComponents: dropping unreadable property '%1': %2")
                              .arg(name, error));
            }
        }
    } catch (...) {
        for (const auto& property : properties)
            property->dispose();
        throw;
    }
    for (const auto& property : properties)
        property->dispose();
    return models;
}

// Resolves the component below the root and extracts its properties. A component that is not found
// and a failed extraction both give an empty list, the latter with a log line, so callers cannot
// tell them from a component without properties. The root stays the caller's to dispose.
std::vector<ComponentProperty>
OpenDAQ::_fetchPropertiesForComponent(const std::shared_ptr<opendaq::Device>& root,
                                      const Component& component)
{
    try {
        const auto found = _resolveComponent(root, component.globalId);
        if (!found)
            return {};
        auto properties = _extractProperties(*found);
        // The lookup can return the root itself, which the caller still uses and disposes; only
        // another component is released here.
        if (found != root)
            found->dispose();
        return properties;
    } catch (...) {
        mirrorLog(QStringLiteral("Error fetching properties for %1: %2")
                      .arg(component.globalId, mirrorErrorText()));
        return {};
    }
}

// ---- Warm-up ------------------------------------------------------------------------------

void OpenDAQ::_schedulePropertyWarmup()
{
    // Raising the generation retires the runs started earlier. If run 4 is still going when this
    // makes it 5, run 4 sees the mismatch at its next check and stops, and run 5 collects whatever
    // is still uncached.
    const auto generation = ++m_warmupGeneration;
    // Counted before the coroutine is started, because its scope guard takes the count back on
    // exit.
    ++m_warmupsRunning;
    common::runDetached(_warmPropertyCache(generation), [](const std::exception_ptr& error) {
        mirrorLog(QStringLiteral("Error warming property cache: ") +
                  QString::fromStdString(common::describeException(error)));
    });
}

QCoro::Task<> OpenDAQ::_warmPropertyCache(qint64 generation)
{
    constexpr int batch = 8;
    // Runs on each way out, early returns and exceptions included; otherwise mirrorSettled would
    // keep reporting a running warm-up.
    const native::OnScopeExit ended([this] { --m_warmupsRunning; });
    if (!co_await m_yield->next())
        co_return;
    // Another warm-up may have been scheduled during the yield. When three components are
    // invalidated in a row, the first two runs can end here and only the last one does the
    // fetching.
    if (generation != m_warmupGeneration)
        co_return;
    const auto instance = sharedInstance(_daq());
    if (!instance)
        co_return;
    const auto root = instance->rootDevice();
    const native::OnScopeExit release([&root] { root->dispose(); });
    // Ids are collected, not positions, because the mirror can change while the loop is suspended.
    // Folders, invisible entries and entries already cached are left out.
    QStringList ids;
    for (const auto& entry : m_mirror.entries()) {
        if (!entry.cached() && entry.visible && entry.kind != opendaq::ComponentKind::folder)
            ids.append(entry.globalId);
    }
    int fetched = 0;
    for (const auto& id : ids) {
        if (generation != m_warmupGeneration)
            break;
        // Looked up anew for each id: the entry may have moved, gone or been filled since the list
        // was made. No suspension lies between this lookup and the replace, so the index holds for
        // both.
        const auto index = m_mirror.indexOf(id);
        if (index < 0 || m_mirror.entries()[size_t(index)].cached())
            continue;
        auto properties = _fetchPropertiesForComponent(root, m_mirror.entries()[size_t(index)]);
        m_mirror.replace(index, m_mirror.entries()[size_t(index)].copyWith(
                                    {.properties = makePropertyList(std::move(properties))}));
        if (onWarmupFetch)
            onWarmupFetch(generation, id);
        // Hands control back after the 8th, 16th, 24th fetch and so on, so a large tree does not
        // hold the thread in one stretch. Skipped ids do not count. A false answer from the yield
        // ends the run.
        if (++fetched % batch == 0 && !co_await m_yield->next())
            co_return;
    }
}

bool OpenDAQ::mirrorSettled() const
{
    // A timer that was never created counts as idle.
    const auto pending = [](const QTimer* timer) {
        return timer != nullptr && timer->isActive();
    };
    // Superseded warm-ups keep this false until they have really ended, since each of them holds
    // its own count.
    return m_warmupsRunning == 0 && m_pendingStructureResyncs.isEmpty() &&
           m_pendingReextracts.isEmpty() && !pending(m_structureResyncTimer) &&
           !pending(m_reextractTimer);
}

// ---- Refresh, invalidation, value changes -------------------------------------------------

void OpenDAQ::_refreshComponentProperties(const QString& globalId)
{
    if (globalId.isEmpty())
        return;
    // Fetches at once and replaces the entry in the same call, unlike
    // _invalidateComponentProperties, which empties it and leaves the fetch to the warm-up. An
    // entry that is not cached has nothing to refresh and is skipped.
    const auto index = m_mirror.indexOf(globalId);
    if (index < 0 || !m_mirror.entries()[size_t(index)].cached())
        return;
    try {
        const auto instance = sharedInstance(_daq());
        if (!instance)
            return;
        const auto root = instance->rootDevice();
        auto properties = _fetchPropertiesForComponent(root, m_mirror.entries()[size_t(index)]);
        m_mirror.replace(index, m_mirror.entries()[size_t(index)].copyWith(
                                    {.properties = makePropertyList(std::move(properties))}));
        root->dispose();
    } catch (...) {
        mirrorLog(QStringLiteral("Error refreshing properties for %1: %2")
                      .arg(globalId, mirrorErrorText()));
    }
}

void OpenDAQ::_invalidateComponentProperties(const QString& globalId)
{
    if (globalId.isEmpty())
        return;
    const auto index = m_mirror.indexOf(globalId);
    if (index < 0 || !m_mirror.entries()[size_t(index)].cached())
        return;
    // The empty list makes the entry uncached, which is the mark by which the warm-up picks it.
    // The warm-up must therefore be scheduled after the replace.
    m_mirror.replace(
        index, m_mirror.entries()[size_t(index)].copyWith({.properties = ComponentPropertyList()}));
    _schedulePropertyWarmup();
}

// Brings one value change to the cache, the registered listeners and the callback. An event
// without a sender or without a text "Name" is ignored; a missing "Value" is passed on as an empty
// value.
void OpenDAQ::_handlePropertyValueChanged(const opendaq::CoreEvent& event)
{
    if (!event.senderGlobalId)
        return;
    const auto* nameValue = event.parameters.find(opendaq::PlainValue(QStringLiteral("Name")));
    const auto* name = nameValue == nullptr ? nullptr : std::get_if<QString>(nameValue);
    if (name == nullptr)
        return;
    const QString sender = *event.senderGlobalId;
    QString path = *name;
    // A nested property is addressed by its full path: "Path" = "A.B" with "Name" = "C" gives
    // "A.B.C". With an empty or missing prefix the name alone is the path.
    if (const auto* pathValue =
            event.parameters.find(opendaq::PlainValue(QStringLiteral("Path")))) {
        if (const auto* prefix = std::get_if<QString>(pathValue); prefix && !prefix->isEmpty())
            path = *prefix + QLatin1Char('.') + *name;
    }
    const auto* raw = event.parameters.find(opendaq::PlainValue(QStringLiteral("Value")));
    // Converted once and shared by all the steps below, since the conversion disposes an object
    // held in the event.
    const SendableValue value = raw == nullptr ? SendableValue() : _toSendableValue(*raw);

    // The cache is patched before listeners run, so one that reads it sees the new value. The
    // re-extraction follows later and restores the fields the patched leaf does not carry.
    _applyPropertyValueChangeToTree(sender, path, value);
    _schedulePropertyReextract(sender);
    _dispatchPropertyWriteFromCoreEvent(sender, path, value);
    if (!onCorePropertyValueChanged)
        return;
    try {
        onCorePropertyValueChanged(PropertyWriteEvent{sender, path, value});
    } catch (...) {
        mirrorLog(QStringLiteral("Error forwarding property change for %1::%2: %3")
                      .arg(sender, path, mirrorErrorText()));
    }
}

void OpenDAQ::_applyPropertyValueChangeToTree(const QString& sender, const QString& path,
                                              const SendableValue& value)
{
    const auto index = m_mirror.indexOf(sender);
    if (index < 0 || !m_mirror.entries()[size_t(index)].cached())
        return;
    const auto& entry = m_mirror.entries()[size_t(index)];
    // A path the cached tree does not have yields null and leaves the entry untouched.
    auto changed = withChangedValue(entry.properties, path.split(QLatin1Char('.')), 0, value);
    if (changed)
        m_mirror.replace(index, entry.copyWith({.properties = std::move(changed)}));
}

void OpenDAQ::_dispatchPropertyWriteFromCoreEvent(const QString& sender, const QString& path,
                                                  const SendableValue& value)
{
    const auto found = m_propertyWriteRegistrations.find(detail::propertyWriteKey(sender, path));
    // A registration with a subscription of its own is not served from core events.
    if (found == m_propertyWriteRegistrations.end() || found->second.subscription)
        return;
    // A copy, because a listener may add or remove registrations while the loop runs.
    const auto listeners = found->second.listeners;
    const QVariant variant = toVariant(value);
    for (const auto& listener : listeners) {
        // Guarded one by one, so a throwing listener does not keep the rest from being called.
        try {
            if (listener)
                (*listener)(variant);
        } catch (...) {
            mirrorLog(QStringLiteral("Error in property-write listener for %1::%2: %3")
                          .arg(sender, path, mirrorErrorText()));
        }
    }
}

void OpenDAQ::_schedulePropertyReextract(const QString& globalId)
{
    const auto index = m_mirror.indexOf(globalId);
    if (index < 0 || !m_mirror.entries()[size_t(index)].cached())
        return;
    // The set filters repeats and the list keeps the order of arrival: fifty changes of one
    // component before the flush lead to one re-extraction. Both must be changed together.
    if (!m_pendingReextractIds.contains(globalId)) {
        m_pendingReextractIds.insert(globalId);
        m_pendingReextracts.append(globalId);
    }
    _startMirrorTimer(m_reextractTimer, m_reextractDelay, "re-extracting properties",
                      &OpenDAQ::_flushPropertyReextracts);
}

void OpenDAQ::_flushPropertyReextracts()
{
    if (m_reextractTimer != nullptr)
        m_reextractTimer->stop();
    // The batch is taken out and the set cleared before any work, so a change that arrives during
    // the flush starts a new batch instead of being lost.
    const auto pending = std::exchange(m_pendingReextracts, {});
    m_pendingReextractIds.clear();
    if (pending.isEmpty())
        return;
    for (const auto& id : pending)
        _invalidateComponentProperties(id);
    // The id is named only when the batch holds a single component; for several, listeners get no
    // id and cannot narrow the change down.
    _notifyStructureChanged(ComponentStructureChangeKind::subtreeResynced,
                            pending.size() == 1 ? std::optional(pending.front()) : std::nullopt);
}

} // namespace bridge
