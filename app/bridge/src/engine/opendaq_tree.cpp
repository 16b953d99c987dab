// Component trees, tags, channel signals and device information read from the
// plug-in's native tree records.

#include "engine/opendaq.h"

#include <quorvanem/common/json.h>
#include <quorvanem/common/utf8.h>

namespace bridge {

namespace {

// Lets a missing descriptor be told apart from a present one: empty text becomes nullopt, other
// text passes through unchanged.
std::optional<QString> textOrNull(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Converts one native child array and recurses through _nativeComponentToTreeNode, so each child
// arrives with its own subtree complete. The recursion ends at nodes whose arrays are null or have
// a zero count.
void appendChildren(OpenDAQ& engine, const ::TreeNode* nodes, size_t count,
                    std::vector<TreeNode>& into)
{
    if (nodes == nullptr)
        return;
    for (size_t index = 0; index < count; ++index) {
        auto child = engine._nativeComponentToTreeNode(nodes[index]);
        // A child without a global id is left out together with its subtree: of three nodes with
        // ids a, empty and c, two are kept, in the order a, c.
        if (!child.globalId.isEmpty())
            into.push_back(std::move(child));
    }
}

} // namespace

// Copies a property and, through recursion, its nested ones. The suggested values are read when
// the caller asks: tree nodes pass true, getDeviceInfo passes false, and the flag is handed down
// to the children unchanged.
NodeProperty OpenDAQ::nodePropertyFromNative(const ::NodeProperty& record, bool readSuggestedValues)
{
    NodeProperty property;
    property.name = text(record.name);
    property.valueType = text(record.type);
    // Needs valueType, so the type has to be read before the value.
    property.value = unquotedPropertyValue(property.valueType, text(record.value));
    property.readOnly = record.read_only;
    property.selectionValues = text(record.possible_values);
    // The unit arrives as JSON text. Empty text is not parsed, which leaves the member at its
    // default.
    const QString unit = text(record.unit);
    if (!unit.isEmpty())
        property.unit = common::parseJson(common::encodeUtf8(unit));
    const auto [itemType, keyType] = NodeProperty::collectionTypesFromNative(
        property.valueType, record.item_type, record.key_type);
    property.itemType = itemType;
    property.keyType = keyType;
    if (record.children != nullptr) {
        for (size_t index = 0; index < record.children_count; ++index)
            property.children.push_back(
                nodePropertyFromNative(record.children[index], readSuggestedValues));
    }
    if (readSuggestedValues)
        property.suggestedValues = text(record.suggested_values);
    property.minValue = record.min_value;
    property.maxValue = record.max_value;
    return property;
}

// Returns the properties below the record and not the record itself; deeper levels are nested
// inside each returned child. A null child array gives an empty list.
NodePropertyList OpenDAQ::getNodePropertiesRecursive(const ::NodeProperty& record)
{
    NodePropertyList children;
    if (record.children == nullptr)
        return children;
    for (size_t index = 0; index < record.children_count; ++index)
        children.append(nodePropertyFromNative(record.children[index], true));
    return children;
}

// Copies what it needs out of the native record, so the caller may free the record once this
// returns. Child arrays are converted first, which means a subtree is complete before its parent's
// own fields are filled.
TreeNode OpenDAQ::_nativeComponentToTreeNode(const ::TreeNode& record)
{
    TreeNode node;
    appendChildren(*this, record.children, record.children_count, node.children);
    appendChildren(*this, record.input_ports, record.input_ports_count, node.inputPorts);
    appendChildren(*this, record.signals, record.signals_count, node.outputSignals);
    appendChildren(*this, record.function_blocks, record.function_blocks_count,
                   node.functionBlocks);
    // Mind the names: the native signals went to outputSignals above, and it is extra_nodes that
    // ends up in signals.
    appendChildren(*this, record.extra_nodes, record.extra_nodes_count, node.signals);
    if (record.node_properties != nullptr) {
        for (size_t index = 0; index < record.node_properties_count; ++index)
            node.properties.push_back(nodePropertyFromNative(record.node_properties[index], true));
    }
    const NodeAttributes& attributes = record.attributes;
    node.statuses = statusDictionaryFromText(text(attributes.statuses));
    node.statusMessages = statusDictionaryFromText(text(attributes.status_messages));
    node.interfaceType = text(record.type);
    node.domainSignalId = text(record.domain_signal_id);
    node.dataDescriptor = textOrNull(text(record.signal_descriptor));
    node.domainDataDescriptor = textOrNull(text(record.domain_signal_descriptor));
    node.name = text(attributes.name);
    node.description = text(attributes.description);
    node.active = attributes.active;
    node.globalId = text(attributes.global_id);
    node.localId = text(attributes.local_id);
    node.tags = text(attributes.tags);
    node.visible = attributes.visible;
    return node;
}

OpenDAQResult OpenDAQ::getStatusSubtree(const QString& globalId)
{
    if (auto refused = instanceRule())
        return *refused;
    // make_unique zeroes the record, so freeing it after a failed call meets null pointers where
    // nothing was written. The guard is declared later and thus runs first: the plug-in frees the
    // contents, then unique_ptr the struct.
    auto record = std::make_unique<::TreeNode>();
    const native::OnScopeExit release([&] { m_bindings->free_tree_node(record.get()); });
    const native::NativeText id(globalId);
    if (!m_bindings->get_status_subtree(m_context, id.get(), record.get()))
        return OpenDAQResult::generalFailure("Get status subtree " + globalId.toStdString() +
                                             " failed!");
    // The root is returned even when its global id is empty, since that filter applies to
    // children.
    return OpenDAQResult::success(QVariant::fromValue(_nativeComponentToTreeNode(*record)));
}

OpenDAQResult OpenDAQ::getInstanceTagChannels(const QString& tag)
{
    if (auto refused = instanceRule())
        return *refused;
    ::TreeNode* nodes = nullptr;
    size_t count = 0;
    // The plug-in releases the nodes and their array in one call.
    const native::OnScopeExit release([&] {
        if (nodes != nullptr)
            m_bindings->free_instance_tag_channels(nodes, count);
    });
    const native::NativeText tagText(tag);
    if (!m_bindings->get_instance_tag_channels(m_context, tagText.get(), &nodes, &count))
        return OpenDAQResult::generalFailure("Failed to get device channels");
    TreeNodeList channels;
    // Nodes at this level are kept whatever their global id; the filter works from their children
    // down.
    if (nodes != nullptr) {
        for (size_t index = 0; index < count; ++index)
            channels.append(_nativeComponentToTreeNode(nodes[index]));
    }
    return OpenDAQResult::success(QVariant::fromValue(channels));
}

// Runs a native call that fills a text array or an error message, and frees both whatever the
// outcome. The failure text is copied into the result before the guard releases the message.
OpenDAQResult
OpenDAQ::readTextArray(const std::function<bool(Array_Of_F_String*, OpenDAQ_Error*)>& call)
{
    Array_Of_F_String texts{};
    OpenDAQ_Error error{};
    const native::OnScopeExit release([&] {
        m_bindings->free_array_of_f_strings(&texts);
        m_bindings->free_f_string(error.message);
    });
    if (!call(&texts, &error))
        return OpenDAQResult::generalFailure(text(error.message).toStdString());
    QStringList list;
    if (texts.items != nullptr) {
        for (size_t index = 0; index < texts.count; ++index)
            list.append(text(texts.items[index]));
    }
    return OpenDAQResult::success(list);
}

OpenDAQResult OpenDAQ::getInstanceChannelsTags()
{
    if (auto refused = instanceRule())
        return *refused;
    return readTextArray([this](Array_Of_F_String* tags, OpenDAQ_Error* error) {
        return m_bindings->get_instance_channel_tags(m_context, tags, error);
    });
}

OpenDAQResult OpenDAQ::getChannelSignals(const QString& channelId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(channelId);
    return readTextArray([this, &id](Array_Of_F_String* signalIds, OpenDAQ_Error* error) {
        return m_bindings->get_channel_signals(m_context, id.get(), signalIds, error);
    });
}

OpenDAQResult OpenDAQ::getDeviceInfo(const QString& deviceId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(deviceId);
    // The call has no success flag: the record comes back by value, and null items turn into a
    // successful, empty property list.
    const Device_Info info = m_bindings->get_device_info(m_context, id.get());
    const native::OnScopeExit release([&] { m_bindings->free_device_info(info); });
    NodePropertyList properties;
    if (info.items != nullptr) {
        for (size_t index = 0; index < info.count; ++index)
            properties.append(nodePropertyFromNative(info.items[index], false));
    }
    return OpenDAQResult::success(QVariant::fromValue(properties));
}

} // namespace bridge
