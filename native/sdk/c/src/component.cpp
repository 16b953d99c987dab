#include "c_support.h"

#include <copendaq/component.h>
#include <opendaq/device.h>

using namespace daq;
using namespace daq::c;

namespace {

// Modes belong to devices; a component reports the mode of the nearest device above it.
ErrCode operationModeOf(IComponent* component, daqOperationModeType* modeType)
{
    requireOut(modeType);
    ObjectPtr<IComponent> current(component);
    while (current.assigned()) {
        void* device = nullptr;
        if (OPENDAQ_SUCCEEDED(current.getObject()->borrowInterface(IDevice::Id, &device))) {
            OperationModeType mode = OperationModeType::Unknown;
            const ErrCode code = static_cast<IDevice*>(device)->getOperationMode(&mode);
            if (OPENDAQ_SUCCEEDED(code))
                *modeType = static_cast<daqOperationModeType>(mode);
            return code;
        }
        IComponent* parent = nullptr;
        const ErrCode code = current.getObject()->getParent(&parent);
        if (OPENDAQ_FAILED(code))
            return code;
        current = ObjectPtr<IComponent>::adopt(parent);
    }
    // The probes above left "no interface" messages that are no failure of this call. Outside
    // any device there is no mode to report: a success that says the call did nothing.
    clearErrorInfo();
    *modeType = daqOperationModeTypeUnknown;
    return OPENDAQ_IGNORED;
}

} // namespace

extern "C" {

daqErrCode daqComponent_getLocalId(daqComponent* self, daqString** localId)
{
    return getInto(self, localId, &IComponent::getLocalId);
}

daqErrCode daqComponent_getGlobalId(daqComponent* self, daqString** globalId)
{
    return getInto(self, globalId, &IComponent::getGlobalId);
}

daqErrCode daqComponent_getName(daqComponent* self, daqString** name)
{
    return getInto(self, name, &IComponent::getName);
}

daqErrCode daqComponent_getDescription(daqComponent* self, daqString** description)
{
    return getInto(self, description, &IComponent::getDescription);
}

daqErrCode daqComponent_getActive(daqComponent* self, daqBool* active)
{
    return getInto(self, active, &IComponent::getActive);
}

daqErrCode daqComponent_getVisible(daqComponent* self, daqBool* visible)
{
    return getInto(self, visible, &IComponent::getVisible);
}

daqErrCode daqComponent_getParent(daqComponent* self, daqComponent** parent)
{
    return getInto(self, parent, &IComponent::getParent);
}

daqErrCode daqComponent_getContext(daqComponent* self, daqContext** context)
{
    return getInto(self, context, &IComponent::getContext);
}

daqErrCode daqComponent_getTags(daqComponent* self, daqTags** tags)
{
    return getInto(self, tags, &IComponent::getTags);
}

daqErrCode daqComponent_getStatusContainer(daqComponent* self,
                                           daqComponentStatusContainer** statusContainer)
{
    return getInto(self, statusContainer, &IComponent::getStatusContainer);
}

daqErrCode daqComponent_getOperationMode(daqComponent* self, daqOperationModeType* modeType)
{
    return guarded<IComponent>(
        self, [&](IComponent* component) { return operationModeOf(component, modeType); });
}

daqErrCode daqComponent_findComponent(daqComponent* self, daqString* id,
                                      daqComponent** outComponent)
{
    return getByKeyInto(self, id, outComponent, &IComponent::findComponent);
}

daqErrCode daqComponentStatusContainer_getStatuses(daqComponentStatusContainer* self,
                                                   daqDict** statuses)
{
    return getInto(self, statuses, &IComponentStatusContainer::getStatuses);
}

daqErrCode daqComponentStatusContainer_getStatusMessage(daqComponentStatusContainer* self,
                                                        daqString* name, daqString** message)
{
    return getByKeyInto(self, name, message, &IComponentStatusContainer::getStatusMessage);
}

daqErrCode daqFolder_getItems(daqFolder* self, daqList** items, daqSearchFilter* searchFilter)
{
    return getFilteredInto(self, items, &IFolder::getItems, searchFilter);
}

daqErrCode daqTags_getList(daqTags* self, daqList** value)
{
    return getInto(self, value, &ITags::getList);
}

} // extern "C"
