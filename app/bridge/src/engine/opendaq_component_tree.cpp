// The component tree through the device SDK: one TreeNode subtree walked over
// the live SDK objects, with properties from the mirror's property model and
// their values as typed JSON.
#include "engine/opendaq.h"
#include "engine/read_or.h"

#include <QDebug>
#include <cmath>
#include <quorvanem/common/async.h>
#include <quorvanem/common/json.h>
#include <quorvanem/common/number_text.h>
#include <stdexcept>

namespace bridge {

namespace {

// getComponent() accepts this id as another name for the root device, whatever global id the SDK
// reports for it.
const QString localRootId = QStringLiteral("/quorvanem");

// Only these four scalar types have an interface id here. For others, and for an absent type, the
// result is empty and the callers leave the matching key out of the JSON.
std::optional<std::string_view> scalarIntfId(std::optional<opendaq::CoreType> type)
{
    if (!type)
        return std::nullopt;
    switch (*type) {
    case opendaq::CoreType::integer:
        return integerIntfId;
    case opendaq::CoreType::float_:
        return floatIntfId;
    case opendaq::CoreType::string:
        return stringIntfId;
    case opendaq::CoreType::boolean:
        return booleanIntfId;
    default:
        return std::nullopt;
    }
}

common::Json textJson(const QString& text)
{
    return common::Json(text.toStdString());
}

common::Json toDaqJson(const SendableValue& value)
{
    return std::visit(
        [](const auto& item) -> common::Json {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
                return item;
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no literal for NaN or the infinities, so such a number is written as
                // its text.
                if (!std::isfinite(item))
                    return common::Json(common::numberText(item));
                return item;
            } else if constexpr (std::is_same_v<T, QString>) {
                return textJson(item);
            } else if constexpr (std::is_same_v<T, SendableList>) {
                auto array = common::Json::array();
                for (const auto& entry : item)
                    array.push_back(toDaqJson(entry));
                return array;
            } else if constexpr (std::is_same_v<T, SendablePairs>) {
                // JSON object keys must be strings, so other keys are turned into text, and of two
                // keys with equal text the later one wins. _daqDictMap() keeps the key's type by
                // writing it as a value in a list of entries.
                auto object = common::Json::object();
                for (const auto& [key, entry] : item) {
                    const auto* text = std::get_if<QString>(&key);
                    object[(text != nullptr ? *text : sendableText(key)).toStdString()] =
                        toDaqJson(entry);
                }
                return object;
            } else if constexpr (std::is_same_v<T, opendaq::Ratio>) {
                common::Json object = common::Json::object();
                object["__type"] = "Ratio";
                object["num"] = item.numerator();
                object["den"] = item.denominator();
                return object;
            } else {
                common::Json object = common::Json::object();
                object["__type"] = "ComplexNumber";
                // The parts go through toDaqJson() again, so a part that is not finite also
                // becomes text.
                object["real"] = toDaqJson(SendableValue(item.real()));
                object["imaginary"] = toDaqJson(SendableValue(item.imaginary()));
                return object;
            }
        },
        value.base());
}

// The plain text of a scalar value; empty when absent.
QString plainText(const SendableValue& value)
{
    if (value.isNull())
        return {};
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return QString::number(*number);
    if (const auto* number = std::get_if<double>(&value))
        return QString::fromStdString(common::numberText(*number));
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    // Reached by lists, pairs, ratios and complex numbers, which have no case above.
    return sendableText(value);
}

double numberOf(const SendableValue& value)
{
    // Anything but an integer or a double counts as 0.0, including an absent value. A property
    // without limits therefore gets a minimum and a maximum of 0.
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return double(*number);
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    return 0.0;
}

QString valueTypeText(opendaq::CoreType type)
{
    switch (type) {
    case opendaq::CoreType::boolean:
        return QStringLiteral("bool");
    case opendaq::CoreType::integer:
        return QStringLiteral("int");
    case opendaq::CoreType::float_:
        return QStringLiteral("float");
    case opendaq::CoreType::string:
        return QStringLiteral("string");
    case opendaq::CoreType::list:
        return QStringLiteral("list");
    case opendaq::CoreType::dict:
        return QStringLiteral("dict");
    case opendaq::CoreType::ratio:
        return QStringLiteral("ratio");
    case opendaq::CoreType::proc:
        return QStringLiteral("proc");
    case opendaq::CoreType::object:
        return QStringLiteral("object");
    case opendaq::CoreType::binaryData:
        return QStringLiteral("binary");
    case opendaq::CoreType::func:
        return QStringLiteral("func");
    case opendaq::CoreType::complexNumber:
        return QStringLiteral("complex");
    case opendaq::CoreType::struct_:
        return QStringLiteral("struct");
    case opendaq::CoreType::enumeration:
        return QStringLiteral("enum");
    case opendaq::CoreType::undefined:
        break;
    }
    return QStringLiteral("undefined");
}

// Selections come as a list or as key and value pairs; other values give an empty string. No types
// are passed on, so the JSON carries no interface ids.
QString selectionText(const SendableValue& selection)
{
    if (const auto* list = std::get_if<SendableList>(&selection))
        return _encodeDaqJson(_daqListMap(*list));
    if (const auto* pairs = std::get_if<SendablePairs>(&selection))
        return _encodeDaqJson(_daqDictMap(*pairs));
    return {};
}

std::optional<common::Json> unitJson(const std::optional<SendablePairs>& unit)
{
    if (!unit)
        return std::nullopt;
    return toDaqJson(SendableValue(*unit));
}

QString tagsText(const QStringList& tags)
{
    // Joined without quoting: tags a and b give "[a,b]", and no tags give "[]".
    return QLatin1Char('[') + tags.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Turns a list of a derived SDK type into the component list that recurseInto() takes. The list is
// taken by value, so its pointers can be moved out.
std::vector<std::shared_ptr<opendaq::Component>> asComponents(auto list)
{
    std::vector<std::shared_ptr<opendaq::Component>> components;
    components.reserve(list.size());
    for (auto& item : list)
        components.push_back(std::move(item));
    return components;
}

} // namespace

// ---- Typed JSON ---------------------------------------------------------------------------

SendableValue _daqListMap(const SendableList& values, std::optional<opendaq::CoreType> itemType)
{
    // A list of 1 and 2 without an item type becomes "__type": "List" and "values": [1, 2]; a
    // scalar item type adds "itemIntfID".
    SendablePairs map{{"__type", "List"}};
    if (const auto id = scalarIntfId(itemType))
        map.emplace_back("itemIntfID", QString::fromUtf8(id->data(), qsizetype(id->size())));
    map.emplace_back("values", values);
    return map;
}

SendableValue _daqDictMap(const SendablePairs& values, std::optional<opendaq::CoreType> keyType,
                          std::optional<opendaq::CoreType> valueType)
{
    SendablePairs map{{"__type", "Dict"}};
    if (const auto id = scalarIntfId(keyType))
        map.emplace_back("keyIntfID", QString::fromUtf8(id->data(), qsizetype(id->size())));
    if (const auto id = scalarIntfId(valueType))
        map.emplace_back("valueIntfID", QString::fromUtf8(id->data(), qsizetype(id->size())));
    // The entries become a list of pairs, so keys keep their type and order: 0 mapped to "Off" is
    // written as {"key": 0, "value": "Off"}.
    SendableList entries;
    entries.reserve(values.size());
    for (const auto& [key, value] : values)
        entries.emplace_back(SendablePairs{{"key", key}, {"value", value}});
    map.emplace_back("values", std::move(entries));
    return map;
}

QString _encodeDaqJson(const SendableValue& value)
{
    return QString::fromStdString(common::writeJson(toDaqJson(value)));
}

NodeProperty componentPropertyToNodeProperty(const ComponentProperty& property)
{
    NodeProperty node;
    node.name = property.name;
    node.valueType = valueTypeText(property.valueType);
    // JSON text already stored in the property takes precedence, even if it is empty. The fallback
    // is a callable, so the encoding work is done only when no such text exists.
    const auto precomputed = [](const std::optional<QString>& json, auto fallback) -> QString {
        return json ? *json : fallback();
    };
    const QString typeName = property.enumeration ? property.enumeration->typeName : QString();
    switch (property.valueType) {
    case opendaq::CoreType::boolean:
    case opendaq::CoreType::binaryData:
        // These two types carry no selection, so selectionValues keeps its default.
        node.value = plainText(property.value);
        break;
    case opendaq::CoreType::integer:
    case opendaq::CoreType::float_:
    case opendaq::CoreType::string:
        node.value = plainText(property.value);
        node.selectionValues = precomputed(property.selectionJson,
                                           [&] { return selectionText(property.selectionValues); });
        break;
    case opendaq::CoreType::list:
        node.value = precomputed(property.valueJson, [&] {
            // A value that does not hold a list gives an empty string instead of an empty list in
            // JSON.
            const auto* list = std::get_if<SendableList>(&property.value);
            return list ? _encodeDaqJson(_daqListMap(*list, property.itemType)) : QString();
        });
        break;
    case opendaq::CoreType::dict:
        node.value = precomputed(property.valueJson, [&] {
            const auto* pairs = std::get_if<SendablePairs>(&property.value);
            // For a dictionary, itemType is the type of the values and keyType that of the keys.
            return pairs ? _encodeDaqJson(_daqDictMap(*pairs, property.keyType, property.itemType))
                         : QString();
        });
        break;
    case opendaq::CoreType::ratio:
    case opendaq::CoreType::complexNumber:
        node.value = precomputed(property.valueJson, [&] {
            return property.value.isNull() ? QString() : _encodeDaqJson(property.value);
        });
        break;
    case opendaq::CoreType::proc:
    case opendaq::CoreType::func:
        // For callables the two text fields have other roles: value carries the callable info and
        // selectionValues the default value.
        node.value = precomputed(property.valueJson, [&] {
            return property.callableInfo ? _encodeDaqJson(*property.callableInfo) : QString();
        });
        node.selectionValues = precomputed(property.selectionJson, [&] {
            return property.defaultValue.isNull() ? QString()
                                                  : _encodeDaqJson(property.defaultValue);
        });
        break;
    case opendaq::CoreType::struct_:
        // A struct has no fallback: without stored JSON its value is empty.
        node.value = property.valueJson.value_or(QString());
        break;
    case opendaq::CoreType::enumeration:
        node.value = precomputed(property.valueJson, [&] {
            // Written even when the enumeration info is absent, in which case typeName is empty.
            // The possible enumerators go separately into selectionValues below.
            return _encodeDaqJson(SendablePairs{{"__type", "Enumeration"},
                                                {"typeName", typeName},
                                                {"value", plainText(property.value)}});
        });
        node.selectionValues = precomputed(property.selectionJson, [&] {
            if (!property.enumeration)
                return QString();
            return _encodeDaqJson(
                SendablePairs{{"__type", "EnumerationType"},
                              {"typeName", typeName},
                              {"enumerators", _daqDictMap(property.enumeration->enumerators)}});
        });
        break;
    case opendaq::CoreType::object:
    // Objects have no text value; their nested properties become children further down.
    case opendaq::CoreType::undefined:
        break;
    }
    // A property of undefined type is reported as read-only whatever its own flag says.
    node.readOnly = property.valueType == opendaq::CoreType::undefined || property.readOnly;
    node.unit = unitJson(property.unit);
    node.minValue = numberOf(property.minValue);
    node.maxValue = numberOf(property.maxValue);
    // Nested properties convert recursively, and an object's whole property tree ends up below
    // this node.
    if (property.properties) {
        for (const auto& child : *property.properties)
            node.children.push_back(componentPropertyToNodeProperty(child));
    }
    node.suggestedValues = precomputed(property.suggestedValuesJson, [&] {
        return property.suggestedValues ? _encodeDaqJson(_daqListMap(*property.suggestedValues))
                                        : QString();
    });
    // An absent type is passed to collectionTypesFromNative() as 65535, any other as its enum
    // number.
    const auto number = [](const std::optional<opendaq::CoreType>& type) {
        return type ? int(*type) : 65535;
    };
    std::tie(node.itemType, node.keyType) = NodeProperty::collectionTypesFromNative(
        node.valueType, number(property.itemType), number(property.keyType));
    return node;
}

// ---- The walk -----------------------------------------------------------------------------

namespace {

using ComponentList = std::vector<std::shared_ptr<opendaq::Component>>;

// Builds each listed component in order and appends the nodes. A free
// coroutine: g++ 12 mishandles tasks awaited inside lambda coroutines.
QCoro::Task<> recurseInto(OpenDAQ& engine, detail::TreeWalkBudget& budget,
                          std::vector<TreeNode>& target, const ComponentList& list,
                          bool visibleOnly)
{
    // One component is finished before the next begins, so nodes keep the order of the list. The
    // budget, target and list are references held across suspensions; callers have to await the
    // task while all three are alive.
    for (const auto& item : list) {
        // If reading the visibility throws, the component counts as hidden.
        if (visibleOnly && !readOr([&] { return item->visible(); }, false))
            continue;
        auto built = co_await engine._buildTreeNode(item, budget);
        // An empty result means the component has no node, and its siblings are still built.
        if (built)
            target.push_back(std::move(*built));
    }
}

} // namespace

namespace detail {

TreeWalkBudget::Tick TreeWalkBudget::tick()
{
    // Counts one per component visited. If nodesPerYield were 3, ticks 1 and 2 would return with
    // the flag unset, and tick 3 would reset the counter, count a yield and set the flag.
    if (++m_counter < nodesPerYield)
        return Tick{*this, false, std::nullopt};
    m_counter = 0;
    ++m_yields;
    return Tick{*this, true, std::nullopt};
}

void TreeWalkBudget::Tick::await_suspend(std::coroutine_handle<> handle)
{
    // The inner awaiter is created only on suspension and is kept in the Tick, because
    // await_resume() has to ask it for the outcome.
    waiting.emplace(budget.m_yield.next());
    waiting->await_suspend(handle);
}

void TreeWalkBudget::Tick::await_resume() const
{
    // A tick that did not suspend has no inner awaiter and passes straight on. A false outcome
    // throws, which unwinds the whole walk up to getComponent().
    if (waiting && !waiting->await_resume())
        throw std::runtime_error("the worker is ending");
}

} // namespace detail

bool OpenDAQ::_isSyncComponent(const opendaq::Component& component)
{
    // A component that cannot be asked counts as not being a sync component, so the walk goes on.
    try {
        return component.canId(component.runtime()->bindings().DAQ_SYNC_COMPONENT_INTF_ID());
    } catch (...) {
        return false;
    }
}

std::pair<std::shared_ptr<const DaqDictionary>, std::shared_ptr<const DaqDictionary>>
OpenDAQ::_componentStatusDictionaries(const opendaq::Component& component)
{
    try {
        const auto container = component.statusContainer();
        // Without a container both pointers are null, while a container without a status map gives
        // two empty dictionaries.
        if (!container)
            return {};
        DaqDictionary::Entries statuses;
        DaqDictionary::Entries messages;
        auto map = container->statuses();
        // An error in the loop discards what was gathered so far: the caller gets either both
        // dictionaries or two null pointers, and no partial status.
        std::exception_ptr failure;
        if (map) {
            try {
                for (const auto& [key, value] : *map) {
                    // Keys are expected to be strings; any other key is filed under the empty
                    // text.
                    const auto* name = std::get_if<QString>(&key);
                    const QString text = name != nullptr ? *name : QString();
                    const common::Json jsonKey = text.toStdString();
                    if (const auto* wrapper = std::get_if<opendaq::DaqObjectPtr>(&value);
                        wrapper && *wrapper) {
                        // An object that is not an enumeration adds no status, yet its message is
                        // still stored below. The two dictionaries can therefore differ in their
                        // keys.
                        if (const auto enumeration = (*wrapper)->tryCast<opendaq::Enumeration>()) {
                            const QString valueName = readOr([&] { return enumeration->value(); },
                                                             std::optional<QString>())
                                                          .value_or(QString());
                            QString enumTypeName;
                            // The type name is optional detail: if it cannot be read it stays
                            // empty and the status value is kept.
                            try {
                                if (const auto type = enumeration->enumerationType())
                                    enumTypeName = type->name().value_or(QString());
                            } catch (...) {
                                enumTypeName.clear();
                            }
                            statuses[jsonKey] = std::make_shared<DaqEnumeration>(
                                DaqEnumeration::Enumerators(), valueName, enumTypeName);
                        }
                    } else if (const auto* plain = std::get_if<QString>(&value)) {
                        statuses[jsonKey] = std::make_shared<DaqString>(*plain);
                    }
                    // An absent or unreadable message is stored as empty text, so one bad message
                    // does not cost the other statuses.
                    const QString message =
                        readOr([&] { return container->getStatusMessage(text); },
                               std::optional<QString>())
                            .value_or(QString());
                    messages[jsonKey] = std::make_shared<DaqString>(message);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure)
            return {};
        return {std::make_shared<DaqDictionary>(std::move(statuses)),
                std::make_shared<DaqDictionary>(std::move(messages))};
    } catch (...) {
        return {};
    }
}

QCoro::Task<std::optional<TreeNode>>
OpenDAQ::_buildTreeNode(std::shared_ptr<opendaq::Component> component,
                        detail::TreeWalkBudget& budget)
{
    using opendaq::ComponentKind;
    // Stands outside the try below on purpose of the walk's end: the exception thrown when the
    // worker is ending must leave this coroutine, not be taken for an unreadable component.
    co_await budget.tick();
    Component model;
    try {
        // A component that cannot be read is left out by its parent, and the rest of the tree is
        // still built.
        model = toComponentModel(*component);
    } catch (...) {
        co_return std::nullopt;
    }
    TreeNode node;
    node.name = model.name;
    node.globalId = model.globalId;
    node.localId = model.localId;
    node.description = model.description;
    node.visible = model.visible;
    node.active = model.active;
    node.tags = tagsText(model.tags);

    // Kept as a callable so that properties are read late: containers dropped for having no
    // children do not pay for it.
    const auto properties = [this, &component] {
        std::vector<NodeProperty> list;
        for (const auto& property : _extractProperties(*component))
            list.push_back(componentPropertyToNodeProperty(property));
        return list;
    };

    switch (model.kind) {
    case ComponentKind::device:
    case ComponentKind::folder: {
        auto items = componentChildren(*component);
        // A device or folder without children gets no node. The test precedes the visibility
        // filter, so one whose children are all hidden still appears, with an empty child list.
        if (items.empty())
            co_return std::nullopt;
        co_await recurseInto(*this, budget, node.children, items, true);
        node.properties = properties();
        node.interfaceType = model.kind == ComponentKind::device ? QStringLiteral("IDevice")
                                                                 : QStringLiteral("IFolder");
        break;
    }
    case ComponentKind::channel: {
        auto items = componentChildren(*component);
        if (items.empty())
            co_return std::nullopt;
        co_await recurseInto(*this, budget, node.children, items, true);
        // The typed lists fill their own fields next to the general children. They pass false for
        // visibleOnly, so hidden signals, blocks and ports are included here.
        if (const auto channel = component->tryCast<opendaq::Channel>()) {
            const ComponentList signalList = asComponents(channel->getSignals());
            co_await recurseInto(*this, budget, node.outputSignals, signalList, false);
            const ComponentList blocks = asComponents(channel->getFunctionBlocks());
            co_await recurseInto(*this, budget, node.functionBlocks, blocks, false);
            const ComponentList ports = asComponents(channel->getInputPorts());
            co_await recurseInto(*this, budget, node.inputPorts, ports, false);
        }
        node.properties = properties();
        node.interfaceType = QStringLiteral("IChannel");
        break;
    }
    case ComponentKind::functionBlock: {
        auto items = componentChildren(*component);
        // As for channels, emptiness is judged by the general children and not by the typed lists
        // below.
        if (items.empty())
            co_return std::nullopt;
        if (const auto block = component->tryCast<opendaq::FunctionBlock>()) {
            const ComponentList ports = asComponents(block->getInputPorts());
            co_await recurseInto(*this, budget, node.inputPorts, ports, false);
            const ComponentList blocks = asComponents(block->getFunctionBlocks());
            co_await recurseInto(*this, budget, node.functionBlocks, blocks, false);
            const ComponentList signalList = asComponents(block->getSignals());
            co_await recurseInto(*this, budget, node.outputSignals, signalList, false);
        }
        co_await recurseInto(*this, budget, node.children, items, true);
        node.properties = properties();
        node.interfaceType = QStringLiteral("IFunctionBlock");
        break;
    }
    case ComponentKind::signal: {
        if (const auto signal = component->tryCast<opendaq::Signal>()) {
            // The nested try blocks separate the losses: an unreadable domain descriptor clears
            // just that field, while a failure to get the domain signal itself leaves the id
            // empty.
            try {
                if (const auto domain = signal->domainSignal()) {
                    node.domainSignalId =
                        readOr([&] { return domain->globalId(); }, std::optional<QString>())
                            .value_or(QString());
                    try {
                        if (const auto descriptor = domain->descriptor())
                            node.domainDataDescriptor = descriptor->toJsonString();
                    } catch (...) {
                        node.domainDataDescriptor.reset();
                    }
                }
            } catch (...) {
                node.domainSignalId.clear();
            }
            // Read apart from the domain signal, so a failure there does not cost the signal its
            // own descriptor.
            try {
                if (const auto descriptor = signal->descriptor())
                    node.dataDescriptor = descriptor->toJsonString();
            } catch (...) {
                node.dataDescriptor.reset();
            }
        }
        node.properties = properties();
        node.interfaceType = QStringLiteral("ISignal");
        break;
    }
    case ComponentKind::inputPort: {
        // The signal connected to the port becomes its child. The signal case above builds no
        // further components, so the recursion ends there and does not run on along the
        // connection.
        std::shared_ptr<opendaq::Signal> connected;
        try {
            if (const auto port = component->tryCast<opendaq::InputPort>())
                connected = port->signal();
        } catch (...) {
            // A connection that cannot be read counts as none, and the port still gets its node.
            connected = nullptr;
        }
        if (connected) {
            const std::shared_ptr<opendaq::Component> signalComponent = connected;
            auto built = co_await _buildTreeNode(signalComponent, budget);
            if (built)
                node.children.push_back(std::move(*built));
        }
        node.properties = properties();
        node.interfaceType = QStringLiteral("IInputPort");
        break;
    }
    case ComponentKind::component:
    case ComponentKind::other:
        // The interface test comes first, and the name "Sync" is a second way to recognise such a
        // component. Others of these two kinds keep their basic fields and statuses, without
        // properties or an interface type.
        if (_isSyncComponent(*component)) {
            node.properties = properties();
            node.interfaceType = QStringLiteral("ISyncComponent");
        } else if (model.name == QLatin1String("Sync")) {
            node.properties = properties();
            node.interfaceType = QStringLiteral("ISyncSync");
        }
        break;
    }
    // Reached by all kinds, after their children, except for components dropped above.
    std::tie(node.statuses, node.statusMessages) = _componentStatusDictionaries(*component);
    co_return node;
}

// The id is taken by value, so the coroutine frame owns it; a reference could dangle once the walk
// has suspended. The failed lambda below refers to this copy.
QCoro::Task<OpenDAQResult> OpenDAQ::getComponent(QString globalId)
{
    const auto instance = sharedInstance(_daq());
    if (!instance)
        co_return OpenDAQResult::failure(std::make_shared<OpenDAQInstanceNotAssignedException>());
    const auto failed = [&globalId] {
        return OpenDAQResult::generalFailure("Get component " + globalId.toStdString() +
                                             " failed!");
    };
    std::optional<TreeNode> node;
    try {
        const auto root = instance->rootDevice();
        const QString rootId = root->globalId().value_or(QString());
        std::shared_ptr<opendaq::Component> target;
        if (globalId == localRootId || globalId == rootId) {
            target = root;
        } else {
            // Makes the id relative as _withPropertyOwner() does: "/dev/io/ch0" under "/dev"
            // becomes "io/ch0". An id outside the root goes to findComponent() unchanged.
            QString relative = globalId;
            if (!rootId.isEmpty() && globalId.startsWith(rootId + QLatin1Char('/')))
                relative = globalId.mid(rootId.size() + 1);
            target = root->findComponent(relative);
        }
        if (!target)
            co_return failed();
        // The budget belongs to this one walk and lives in this frame, so the nested coroutines
        // can share its counter by reference until the walk returns.
        detail::TreeWalkBudget budget(*m_yield);
        node = co_await _buildTreeNode(target, budget);
        // Recorded only when the walk runs to its end; after an exception the previous figure
        // stays.
        m_lastWalkYields = budget.yields();
    } catch (...) {
        // The cause goes to the debug log, while the caller gets the same general failure text as
        // for a component that was not found.
        qDebug().noquote()
            << QStringLiteral("getComponent(%1): %2").arg(globalId, mirrorErrorText());
        co_return failed();
    }
    // A walk can finish without a node, for example when the component is a folder without
    // children; this too is answered as a failure.
    if (!node)
        co_return failed();
    co_return OpenDAQResult::success(QVariant::fromValue(*node));
}

} // namespace bridge
