#pragma once

#include <coretypes/implementation.h>
#include <functional>

namespace daq::detail {

// Compares other's value with ours when other implements ValueIntf.
template <class ValueIntf, class V>
ErrCode equalsByValue(IBaseObject* other, const V& value, Bool* equal)
{
    OPENDAQ_PARAM_NOT_NULL(equal);
    *equal = False;
    if (other == nullptr)
        return OPENDAQ_SUCCESS;
    void* intf = nullptr;
    if (OPENDAQ_FAILED(other->borrowInterface(ValueIntf::Id, &intf))) {
        clearErrorInfo();
        return OPENDAQ_SUCCESS;
    }
    V otherValue{};
    const ErrCode code = static_cast<ValueIntf*>(intf)->getValue(&otherValue);
    if (OPENDAQ_FAILED(code))
        return code;
    *equal = otherValue == value ? True : False;
    return OPENDAQ_SUCCESS;
}

// Shortest text that reads back as the same double.
std::string floatToText(Float value);

} // namespace daq::detail
