#pragma once

#include "quorvane_m/setups/qms_origin.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace setups {

// One setup in memory. The views are the view objects as views.json holds
// them; the live views subsystem turns them into its own layouts.
struct QuorvaneMSetup
{
    QString name;
    QString configJson;
    std::vector<common::Json> views;
    std::optional<QByteArray> icon;
    std::optional<QmsOrigin> origin;
    std::vector<QmsSetupMember> members;
    std::optional<QmsGroup> group;
};

} // namespace setups
