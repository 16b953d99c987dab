#pragma once

// The instruments' data wiring and property values of the running app, bound
// to its device services, for the view readers.

#include "quorvane_m/live_views/view_deserialization_deps.h"

namespace component {
class DeviceComponentsBloc;
}
namespace property_values {
class PropertyValueRepository;
}

namespace live_views {

InstrumentWiring instrumentWiringOver(connection::OpenDAQRepository& repository,
                                      connection::OpenDAQDeviceRepository& devices,
                                      signals_feature::SignalsRepository& catalogue,
                                      signals_feature::SignalDataRepository& liveData,
                                      component::DeviceComponentsBloc* deviceComponents);

PropertyValues propertyValuesOver(property_values::PropertyValueRepository& repository);

} // namespace live_views
