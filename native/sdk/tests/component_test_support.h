#pragma once

#include <coretypes/exceptions.h>
#include <functional>
#include <opendaq/component.h>
#include <string>
#include <vector>

namespace daq::testing {

inline std::vector<std::string> localIds(const ListPtr<IComponent>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.getLocalId().toStdString());
    return out;
}

// The code a call fails with, or success.
inline ErrCode codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DaqException& e) {
        return e.getErrCode();
    }
    return OPENDAQ_SUCCESS;
}

} // namespace daq::testing
