// Devices seen as devices through the SDK: the structure of one device (its
// blocks, sub-devices, channels and sync components) and its operation mode.
#include "engine/opendaq.h"

#include <QDebug>

namespace bridge {

namespace {

// Id that names the root device itself. A grouped device is looked up under it, and both structure
// and mode calls compare it exactly, before relativeTo is applied.
const QString localRoot = QStringLiteral("/quorvanem");
constexpr const char* structureFailureText = "Get device channels and function blocks failed!";
constexpr const char* operationModeFailureText = "Error fetching device operation mode";

OpenDAQResult structureFailure()
{
    return OpenDAQResult::generalFailure(structureFailureText);
}

// insert_or_assign lets a later item with the same id replace the name of an earlier one. Items
// without an id share the empty key, so they end up as a single entry.
template <typename List>
void drainInto(ComponentNames& map, const List& list)
{
    for (const auto& item : list)
        map.insert_or_assign(item->globalId().value_or(QString()),
                             item->name().value_or(QString()));
}

void addEntry(ComponentNames& map, const opendaq::Component& component)
{
    map.insert_or_assign(component.globalId().value_or(QString()),
                         component.name().value_or(QString()));
}

// Whether a type dictionary has entries; its wrappers go with it.
bool nonEmpty(const std::optional<opendaq::PlainMap>& map)
{
    return map && map->size() > 0;
}

// A value outside the three enumerators, possible after a cast from a number, gives no mode;
// changeDeviceOperationMode then passes unknown to the SDK.
std::optional<opendaq::OperationMode> sdkMode(OperationMode mode)
{
    switch (mode) {
    case OperationMode::idle:
        return opendaq::OperationMode::idle;
    case OperationMode::operation:
        return opendaq::OperationMode::operation;
    case OperationMode::safeOperation:
        return opendaq::OperationMode::safeOperation;
    }
    return std::nullopt;
}

// Both forms of an id: the root's own id plus "/" comes off, as findComponent
// takes ids relative to the root.
QString relativeTo(const QString& rootId, const QString& id)
{
    // The slash is part of the prefix test: with the root "/r", "/r/Dev/a" becomes "Dev/a", while
    // "/r2/a" and "/r" itself stay as they are.
    if (!rootId.isEmpty() && id.startsWith(rootId + QLatin1Char('/')))
        return id.mid(rootId.size() + 1);
    return id;
}

} // namespace

// Resolves the id to a device, then fills the structure from it piece by piece. An empty id means
// the first connected device, or the root if that entry is a group. A failed lookup and an
// uncaught SDK exception both end in the same general failure, so callers cannot tell them apart
// from the result; the log holds the exception's text. debounceTick calls this for its structure
// refresh.
OpenDAQResult OpenDAQ::getDeviceChannelsAndFunctionBlocks(const QString& deviceId)
{
    try {
        const auto instance = sharedInstance(_daq());
        if (!instance)
            return OpenDAQResult::failure(std::make_shared<OpenDAQInstanceNotAssignedException>());
        QString id = deviceId;
        if (id.isEmpty()) {
            if (m_connectedDevices.isEmpty())
                return structureFailure();
            const auto& first = m_connectedDevices.front();
            id = first.isGroupedDevice ? localRoot : first.id.value_or(QString());
            if (id.isEmpty())
                return structureFailure();
        }
        const auto root = instance->rootDevice();
        const QString rootId = root->globalId().value_or(QString());
        std::shared_ptr<opendaq::Component> component;
        // The root is recognised by the local name or by its own global id and is used directly,
        // without findComponent. The flag also decides below whether function blocks are listed.
        const bool lookedUp = !(id == localRoot || id == rootId);
        component = lookedUp ? root->findComponent(relativeTo(rootId, id)) : root;
        if (!component)
            return structureFailure();
        // An id may name a component that is no device, such as a channel; that ends as a failure
        // too.
        const auto device = component->tryCast<opendaq::Device>();
        if (!device)
            return structureFailure();

        DeviceStructure structure;
        // Both type queries have their own try block, so a device that throws here is reported as
        // unable to take additions instead of losing its whole structure.
        try {
            structure.canAddFunctionBlocks = nonEmpty(device->availableFunctionBlockTypes());
        } catch (...) {
            structure.canAddFunctionBlocks = false;
        }
        try {
            structure.canAddDevices = nonEmpty(device->availableDeviceTypes());
        } catch (...) {
            structure.canAddDevices = false;
        }
        // For the root the function block map stays empty; its channels and sub-devices are still
        // listed.
        if (lookedUp)
            drainInto(structure.functionBlocks, device->getFunctionBlocks());
        drainInto(structure.channels, device->getChannels());
        drainInto(structure.subDevices, device->getDevices());
        addEntry(structure.device, *device);

        // Entries added before an exception stay in the structure, since the catch below leaves
        // the map as it is.
        try {
            QString manufacturer;
            if (const auto info = device->info())
                manufacturer = info->manufacturer().value_or(QString());
            // A missing device info or manufacturer leaves the text empty, which skips the custom
            // components. Those are taken by their exact name, "Sync".
            if (manufacturer == QLatin1String("Quorvane")) {
                for (const auto& custom : device->customComponents()) {
                    if (custom->name().value_or(QString()) == QLatin1String("Sync"))
                        addEntry(structure.syncComponents, *custom);
                }
            }
            // This runs for devices of other manufacturers as well. If the component was already
            // added as a custom one under the same id, the map keeps one entry.
            if (const auto sync = device->syncComponent()) {
                if (const auto syncComponent = sync->tryCast<opendaq::Component>())
                    addEntry(structure.syncComponents, *syncComponent);
            }
        } catch (...) {
            // Sync components are extras: the structure stands without them.
        }
        return OpenDAQResult::success(QVariant::fromValue(structure));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("getDeviceChannelsAndFunctionBlocks(%1): %2")
                                  .arg(deviceId, mirrorErrorText());
        return structureFailure();
    }
}

// Compares the full global id with the devices the root lists, without relativeTo and without
// localRoot. An id that is not in that list falls through to the general failure.
OpenDAQResult OpenDAQ::getDeviceOperationMode(const QString& deviceId)
{
    const auto instance = sharedInstance(_daq());
    if (!instance)
        return OpenDAQResult::failure(std::make_shared<OpenDAQInstanceNotAssignedException>());
    const auto root = instance->rootDevice();
    for (const auto& device : root->getDevices()) {
        if (device->globalId().value_or(QString()) != deviceId)
            continue;
        switch (device->operationMode()) {
        case opendaq::OperationMode::idle:
            return OpenDAQResult::success(QVariant::fromValue(OperationMode::idle));
        case opendaq::OperationMode::operation:
            return OpenDAQResult::success(QVariant::fromValue(OperationMode::operation));
        case opendaq::OperationMode::safeOperation:
            return OpenDAQResult::success(QVariant::fromValue(OperationMode::safeOperation));
        // An unknown mode has no counterpart on the app side, so it leaves the switch and ends in
        // the same failure as a device that was not found.
        case opendaq::OperationMode::unknown:
            break;
        }
        // The id has matched by now, so the remaining devices are not looked at.
        break;
    }
    return OpenDAQResult::generalFailure(operationModeFailureText);
}

// Finds the device through the root, by local name or by a global id in either form, and sets the
// mode on it and on what lies below it. This lookup reaches deeper than the one in
// getDeviceOperationMode, which goes through the root's device list.
OpenDAQResult OpenDAQ::changeDeviceOperationMode(const QString& deviceId, OperationMode mode)
{
    const auto instance = sharedInstance(_daq());
    if (!instance)
        return OpenDAQResult::failure(std::make_shared<OpenDAQInstanceNotAssignedException>());
    const auto root = instance->rootDevice();
    std::shared_ptr<opendaq::Device> device;
    if (deviceId == localRoot) {
        device = root;
    } else {
        // The root's own id comes off like in every other lookup here.
        const auto found =
            root->findComponent(relativeTo(root->globalId().value_or(QString()), deviceId));
        if (found)
            device = found->cast<opendaq::Device>();
    }
    if (!device)
        return OpenDAQResult::generalFailure("Cannot find the device with id " +
                                             deviceId.toStdString());
    const auto target = sdkMode(mode);
    try {
        // A mode without an SDK counterpart is sent as unknown, which leaves accepting or refusing
        // it to the SDK; an exception becomes the failure text below.
        device->setOperationModeRecursive(target.value_or(opendaq::OperationMode::unknown));
    } catch (...) {
        return OpenDAQResult::generalFailure("Error setting operation mode: " +
                                             mirrorErrorText().toStdString());
    }
    return OpenDAQResult::success(true);
}

} // namespace bridge
