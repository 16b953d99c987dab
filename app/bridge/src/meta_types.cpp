// The bridge's types for queued calls and variants, registered once here rather than in
// every file that includes their headers.

#include "engine/component_mirror.h"
#include "quorvanem/bridge/component_models.h"
#include "quorvanem/bridge/component_search.h"
#include "quorvanem/bridge/connection_info.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/detail/messages.h"
#include "quorvanem/bridge/device_events.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/isolate_command.h"
#include "quorvanem/bridge/log_file_info.h"
#include "quorvanem/bridge/opendaq_result.h"
#include "quorvanem/bridge/signal_values.h"
#include "quorvanem/bridge/storing_status.h"
#include "quorvanem/bridge/tree_node.h"

QUORVANEM_DEFINE_METATYPE(std::vector<bridge::Component>)
QUORVANEM_DEFINE_METATYPE(bridge::detail::RequestMessage)
QUORVANEM_DEFINE_METATYPE(bridge::detail::ReplyMessage)
QUORVANEM_DEFINE_METATYPE(bridge::OpenDAQResult)
QUORVANEM_DEFINE_METATYPE(bridge::TreeNode)
QUORVANEM_DEFINE_METATYPE(bridge::TreeNodeList)
QUORVANEM_DEFINE_METATYPE(bridge::NodePropertyList)
QUORVANEM_DEFINE_METATYPE(bridge::DaqFunctionBlockTypeList)
QUORVANEM_DEFINE_METATYPE(bridge::ComponentSearchResultList)
QUORVANEM_DEFINE_METATYPE(bridge::ComponentPathEntryList)
QUORVANEM_DEFINE_METATYPE(bridge::CallableArgumentList)
QUORVANEM_DEFINE_METATYPE(bridge::SendableValue)
QUORVANEM_DEFINE_METATYPE(bridge::AttributeChangeEvent)
QUORVANEM_DEFINE_METATYPE(bridge::PropertyWriteEvent)
QUORVANEM_DEFINE_METATYPE(bridge::ComponentStructureChangeEvent)
QUORVANEM_DEFINE_METATYPE(bridge::ClientType)
QUORVANEM_DEFINE_METATYPE(bridge::ConnectionInfoList)
QUORVANEM_DEFINE_METATYPE(bridge::GroupDeviceInfo)
QUORVANEM_DEFINE_METATYPE(bridge::SignalInfoList)
QUORVANEM_DEFINE_METATYPE(bridge::LatestSignalValueMap)
QUORVANEM_DEFINE_METATYPE(bridge::LogFileInfoList)
QUORVANEM_DEFINE_METATYPE(bridge::OperationMode)
QUORVANEM_DEFINE_METATYPE(bridge::FetchDataWire)
QUORVANEM_DEFINE_METATYPE(bridge::FetchData)
QUORVANEM_DEFINE_METATYPE(bridge::DeviceStatusEvent)
QUORVANEM_DEFINE_METATYPE(bridge::DeviceStructure)
QUORVANEM_DEFINE_METATYPE(bridge::IsolateCommand)
QUORVANEM_DEFINE_METATYPE(bridge::SystemStoringStatus)
QUORVANEM_DEFINE_METATYPE(bridge::XcpStatus)
QUORVANEM_DEFINE_METATYPE(bridge::FunctionBlockIdSet)
