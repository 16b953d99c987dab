// Operations of the component model's wrappers.
#include "operation_forms.h"
#include "quorvanem/opendaq/wrappers.h"

namespace opendaq {

using namespace detail;

namespace {

// Listings take a search filter; none means every item.
constexpr daqSearchFilter* allItems = nullptr;

} // namespace

// ---- Component -----------------------------------------------------------------------------

std::optional<QString> Component::globalId() const
{
    // The pattern of most getters here: fetch calls the binding on this object and returns the raw
    // result, then a form helper converts it to the C++ type. The text is optional, so callers
    // must handle its absence.
    return textForm(*this, fetch(*this, bindings().daqComponent_getGlobalId));
}

std::optional<QString> Component::localId() const
{
    return textForm(*this, fetch(*this, bindings().daqComponent_getLocalId));
}

std::optional<QString> Component::name() const
{
    return textForm(*this, fetch(*this, bindings().daqComponent_getName));
}

std::optional<QString> Component::description() const
{
    return textForm(*this, fetch(*this, bindings().daqComponent_getDescription));
}

bool Component::active() const
{
    // The C API's boolean is a number, so anything other than zero counts as true.
    return fetch(*this, bindings().daqComponent_getActive) != 0;
}

bool Component::visible() const
{
    return fetch(*this, bindings().daqComponent_getVisible) != 0;
}

std::shared_ptr<Tags> Component::tags() const
{
    return optionalForm<Tags>(*this, fetch(*this, bindings().daqComponent_getTags));
}

std::shared_ptr<Component> Component::parent() const
{
    // Callers walking up the tree must test for null before each further step, as the topmost
    // component has no parent.
    return optionalForm<Component>(*this, fetch(*this, bindings().daqComponent_getParent));
}

std::shared_ptr<ComponentStatusContainer> Component::statusContainer() const
{
    return optionalForm<ComponentStatusContainer>(
        *this, fetch(*this, bindings().daqComponent_getStatusContainer));
}

OperationMode Component::operationMode() const
{
    // The C value is mapped case by case rather than cast, so the result is always a named
    // enumerator: 2 gives operation, while 0 or an unexpected 7 gives unknown.
    switch (fetch(*this, bindings().daqComponent_getOperationMode)) {
    case 1:
        return OperationMode::idle;
    case 2:
        return OperationMode::operation;
    case 3:
        return OperationMode::safeOperation;
    default:
        return OperationMode::unknown;
    }
}

// The id travels as an openDAQ string, which fetchByName passes along with the call. Null is a
// possible answer, so test the result before using it.
std::shared_ptr<Component> Component::findComponent(const QString& id) const
{
    return optionalForm<Component>(*this,
                                   fetchByName(*this, bindings().daqComponent_findComponent, id));
}

// The vector is a snapshot that shares ownership of its wrappers: items added to the folder later
// do not appear in it. The runtime is passed along because each wrapper needs it for its own
// calls.
std::vector<std::shared_ptr<Component>> Folder::getItems() const
{
    return drainDaqList<Component>(fetch(*this, bindings().daqFolder_getItems, allItems),
                                   runtime());
}

// ---- Device --------------------------------------------------------------------------------

std::shared_ptr<DeviceInfo> Device::info() const
{
    return optionalForm<DeviceInfo>(*this, fetch(*this, bindings().daqDevice_getInfo));
}

std::vector<std::shared_ptr<Device>> Device::getDevices() const
{
    return drainDaqList<Device>(fetch(*this, bindings().daqDevice_getDevices, allItems), runtime());
}

std::vector<std::shared_ptr<Channel>> Device::getChannels() const
{
    return drainDaqList<Channel>(fetch(*this, bindings().daqDevice_getChannels, allItems),
                                 runtime());
}

std::vector<std::shared_ptr<FunctionBlock>> Device::getFunctionBlocks() const
{
    return drainDaqList<FunctionBlock>(
        fetch(*this, bindings().daqDevice_getFunctionBlocks, allItems), runtime());
}

// Unlike the other device listings, this getter takes no search filter, so allItems has no place
// in the call.
std::vector<std::shared_ptr<Component>> Device::customComponents() const
{
    return drainDaqList<Component>(fetch(*this, bindings().daqDevice_getCustomComponents),
                                   runtime());
}

std::shared_ptr<GenericDaqObject> Device::syncComponent() const
{
    return optionalForm<GenericDaqObject>(*this,
                                          fetch(*this, bindings().daqDevice_getSyncComponent));
}

std::optional<PlainMap> Device::availableDeviceTypes() const
{
    // Bound by reference because it is used twice: for the call itself and for the name given to
    // dictionaryForm. The fetched object is first converted to a general value by fromDaq and then
    // narrowed to a map.
    auto& getter = bindings().daqDevice_getAvailableDeviceTypes;
    return dictionaryForm(fromDaq(fetch(*this, getter), runtime()), getter.name());
}

std::optional<PlainMap> Device::availableFunctionBlockTypes() const
{
    auto& getter = bindings().daqDevice_getAvailableFunctionBlockTypes;
    return dictionaryForm(fromDaq(fetch(*this, getter), runtime()), getter.name());
}

// Calls the binding directly, since there is an argument to pass and no result to fetch. It
// therefore makes its own alive check before using the handle and its own check of the returned
// code.
void Device::setOperationModeRecursive(OperationMode mode) const
{
    checkAlive();
    // The mode is cast without a mapping, so the numbers of OperationMode must stay equal to those
    // of daqOperationModeType; operationMode() relies on the same numbers, 1 to 3, when reading.
    check(bindings().daqDevice_setOperationModeRecursive(as<daqDevice>(),
                                                         static_cast<daqOperationModeType>(mode)),
          "daqDevice_setOperationModeRecursive");
}

std::optional<QString> DeviceInfo::manufacturer() const
{
    return textForm(*this, fetch(*this, bindings().daqDeviceInfo_getManufacturer));
}

// ---- Function blocks, ports, signals -------------------------------------------------------

std::vector<std::shared_ptr<InputPort>> FunctionBlock::getInputPorts() const
{
    // Lists the ports as wrappers, whether or not a signal is connected to them; ask each port's
    // signal() for that.
    return drainDaqList<InputPort>(
        fetch(*this, bindings().daqFunctionBlock_getInputPorts, allItems), runtime());
}

std::vector<std::shared_ptr<FunctionBlock>> FunctionBlock::getFunctionBlocks() const
{
    return drainDaqList<FunctionBlock>(
        fetch(*this, bindings().daqFunctionBlock_getFunctionBlocks, allItems), runtime());
}

std::vector<std::shared_ptr<Signal>> FunctionBlock::getSignals() const
{
    return drainDaqList<Signal>(fetch(*this, bindings().daqFunctionBlock_getSignals, allItems),
                                runtime());
}

// Null is a normal answer here: a port that is not connected has no signal.
std::shared_ptr<Signal> InputPort::signal() const
{
    return optionalForm<Signal>(*this, fetch(*this, bindings().daqInputPort_getSignal));
}

std::shared_ptr<DataDescriptor> Signal::descriptor() const
{
    return optionalForm<DataDescriptor>(*this, fetch(*this, bindings().daqSignal_getDescriptor));
}

// The domain, usually time, is itself a signal, so the same wrapper type is returned. A signal
// without a domain gives null.
std::shared_ptr<Signal> Signal::domainSignal() const
{
    return optionalForm<Signal>(*this, fetch(*this, bindings().daqSignal_getDomainSignal));
}

// The trailing underscore is needed because public is a C++ keyword.
bool Signal::public_() const
{
    return fetch(*this, bindings().daqSignal_getPublic) != 0;
}

// ---- Tags, statuses, instance --------------------------------------------------------------

PlainList Tags::list() const
{
    // The dynamic variant yields plain values in place of a vector of one wrapper type, and the
    // list is returned directly, not as an optional.
    return drainDaqListDynamic(fetch(*this, bindings().daqTags_getList), runtime());
}

std::optional<PlainMap> ComponentStatusContainer::statuses() const
{
    auto& getter = bindings().daqComponentStatusContainer_getStatuses;
    return dictionaryForm(fromDaq(fetch(*this, getter), runtime()), getter.name());
}

// Looks up a single status by name; the message is optional, so an absent one must be told apart
// from an empty text.
std::optional<QString> ComponentStatusContainer::getStatusMessage(const QString& name) const
{
    return textForm(
        *this, fetchByName(*this, bindings().daqComponentStatusContainer_getStatusMessage, name));
}

std::shared_ptr<Device> Instance::rootDevice() const
{
    // Goes through requiredForm where most object getters use optionalForm: a root device is
    // treated as something an instance must have.
    return requiredForm<Device>(*this, fetch(*this, bindings().daqInstance_getRootDevice));
}

std::shared_ptr<Context> Instance::context() const
{
    // An instance is also a component in openDAQ's interface hierarchy, so the component getter
    // serves here.
    return requiredForm<Context>(*this, fetch(*this, bindings().daqComponent_getContext));
}

} // namespace opendaq
