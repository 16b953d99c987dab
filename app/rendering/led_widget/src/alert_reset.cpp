#include "quorvane/gauges/alert_reset.h"

#include <array>

namespace gauges {
namespace {

constexpr std::array<AlertReset, 5> allResets{AlertReset::none, AlertReset::automatic,
                                              AlertReset::user, AlertReset::time,
                                              AlertReset::undefined};

} // namespace

QString alertResetText(AlertReset reset)
{
    switch (reset) {
    case AlertReset::none:
        return QStringLiteral("AlertReset.none");
    case AlertReset::automatic:
        return QStringLiteral("AlertReset.auto");
    case AlertReset::user:
        return QStringLiteral("AlertReset.user");
    case AlertReset::time:
        return QStringLiteral("AlertReset.time");
    case AlertReset::undefined:
        break;
    }
    return QStringLiteral("AlertReset.undefined");
}

std::optional<AlertReset> getAlertResetFromString(const QString& text)
{
    for (AlertReset reset : allResets) {
        if (alertResetText(reset) == text)
            return reset;
    }
    return std::nullopt;
}

} // namespace gauges
