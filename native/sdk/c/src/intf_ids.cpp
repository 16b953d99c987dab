// The interface ids as data symbols, each the SDK's own id, constant-initialised so that they are
// valid before any code of the library runs.
#include "c_support.h"
#include "serialization_support.h"

#include <copendaq.h>
#include <coreobjects/property.h>
#include <opendaq/context.h>
#include <opendaq/device.h>
#include <opendaq/instance.h>
#include <opendaq/packet.h>
#include <opendaq/signal.h>

using daq::c::toC;

extern "C" {

const daqIntfID DAQ_STRING_INTF_ID = toC(daq::IString::Id);
const daqIntfID DAQ_BOOLEAN_INTF_ID = toC(daq::IBoolean::Id);
const daqIntfID DAQ_INTEGER_INTF_ID = toC(daq::IInteger::Id);
const daqIntfID DAQ_FLOAT_OBJECT_INTF_ID = toC(daq::IFloat::Id);
const daqIntfID DAQ_RATIO_INTF_ID = toC(daq::IRatio::Id);
const daqIntfID DAQ_COMPLEX_NUMBER_INTF_ID = toC(daq::IComplexNumber::Id);
const daqIntfID DAQ_CORE_TYPE_INTF_ID = toC(daq::ICoreType::Id);
const daqIntfID DAQ_LIST_INTF_ID = toC(daq::IList::Id);
const daqIntfID DAQ_DICT_INTF_ID = toC(daq::IDict::Id);

const daqIntfID DAQ_TYPE_INTF_ID = toC(daq::IType::Id);
const daqIntfID DAQ_ENUMERATION_INTF_ID = toC(daq::IEnumeration::Id);
const daqIntfID DAQ_ENUMERATION_TYPE_INTF_ID = toC(daq::IEnumerationType::Id);
const daqIntfID DAQ_STRUCT_INTF_ID = toC(daq::IStruct::Id);
const daqIntfID DAQ_STRUCT_TYPE_INTF_ID = toC(daq::IStructType::Id);
const daqIntfID DAQ_STRUCT_BUILDER_INTF_ID = toC(daq::IStructBuilder::Id);
const daqIntfID DAQ_TYPE_MANAGER_INTF_ID = toC(daq::ITypeManager::Id);

const daqIntfID DAQ_SERIALIZABLE_INTF_ID = toC(daq::c::ISerializable::Id);

const daqIntfID DAQ_EVENT_ARGS_INTF_ID = toC(daq::IEventArgs::Id);
const daqIntfID DAQ_CORE_EVENT_ARGS_INTF_ID = toC(daq::ICoreEventArgs::Id);
const daqIntfID DAQ_PROPERTY_VALUE_EVENT_ARGS_INTF_ID = toC(daq::IPropertyValueEventArgs::Id);

const daqIntfID DAQ_PROPERTY_OBJECT_INTF_ID = toC(daq::IPropertyObject::Id);
const daqIntfID DAQ_FUNCTION_INTF_ID = toC(daq::IFunction::Id);
const daqIntfID DAQ_PROCEDURE_INTF_ID = toC(daq::IProcedure::Id);

const daqIntfID DAQ_COMPONENT_INTF_ID = toC(daq::IComponent::Id);
const daqIntfID DAQ_FOLDER_INTF_ID = toC(daq::IFolder::Id);
const daqIntfID DAQ_COMPONENT_STATUS_CONTAINER_INTF_ID = toC(daq::IComponentStatusContainer::Id);
const daqIntfID DAQ_DEVICE_INTF_ID = toC(daq::IDevice::Id);
const daqIntfID DAQ_SYNC_COMPONENT_INTF_ID = toC(daq::ISyncComponent::Id);
const daqIntfID DAQ_FUNCTION_BLOCK_INTF_ID = toC(daq::IFunctionBlock::Id);
const daqIntfID DAQ_CHANNEL_INTF_ID = toC(daq::IChannel::Id);
const daqIntfID DAQ_SIGNAL_INTF_ID = toC(daq::ISignal::Id);
const daqIntfID DAQ_SIGNAL_CONFIG_INTF_ID = toC(daq::ISignalConfig::Id);
const daqIntfID DAQ_INPUT_PORT_INTF_ID = toC(daq::IInputPort::Id);
const daqIntfID DAQ_PACKET_INTF_ID = toC(daq::IPacket::Id);
const daqIntfID DAQ_DATA_PACKET_INTF_ID = toC(daq::IDataPacket::Id);
const daqIntfID DAQ_INSTANCE_INTF_ID = toC(daq::IInstance::Id);

} // extern "C"
