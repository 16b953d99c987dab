#include "quorvanem/common/signal_info.h"

namespace common {

std::string_view signalInfoStatusName(SignalInfoStatus status)
{
    switch (status) {
    case SignalInfoStatus::ok:
        return "ok";
    case SignalInfoStatus::error:
        return "error";
    }
    return "ok";
}

std::string signalInfoStatusText(SignalInfoStatus status)
{
    std::string text = "SignalInfoStatus.";
    text += signalInfoStatusName(status);
    return text;
}

} // namespace common
