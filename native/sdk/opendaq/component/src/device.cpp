#include <opendaq/device_impl.h>

namespace daq {

namespace {

class SyncComponentImpl final : public ComponentImpl<ISyncComponent>
{
public:
    using ComponentImpl<ISyncComponent>::ComponentImpl;
    ErrCode getSyncLocked(Bool* locked) override { return writeOut(locked, false); }
};

class DeviceImpl final : public GenericDevice<>
{
public:
    using GenericDevice<>::GenericDevice;
};

} // namespace

SyncComponentPtr createSyncComponent(const ContextPtr& context, IComponent* owner)
{
    return SyncComponentPtr::adopt(
        createObject<ISyncComponent, SyncComponentImpl>(context, owner, String("Synchronization")));
}

DevicePtr Device(const ContextPtr& context, const ComponentPtr& parent, const StringPtr& localId)
{
    return DevicePtr::adopt(createObject<IDevice, DeviceImpl>(context, parent, localId));
}

} // namespace daq
