#pragma once

// The devices below the shown one: the device card's collapsible
// "Sub-devices" section with a dialog to configure or remove each, the row
// that starts adding one, and the grouped card's actions that add a member
// and remove a connected or an offline member of a device group.

#include "quorvane_m/connection/grouped_device_config_card.h"

#include <QString>
#include <QWidget>

class QPushButton;

namespace config {

class ConfigPage;
struct TopologyContext;

class SubDevicesSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonGap = 10;

    // The section for `TopologyCards::subDevices`.
    static QWidget* build(const TopologyContext& context, QWidget* parent);
    // The grouped card's add and removal actions, as far as the rights allow.
    static void addGroupActions(const TopologyContext& context,
                                connection::GroupedDeviceConfigCard::Actions& actions);

private:
    SubDevicesSection(const TopologyContext& context, QWidget* parent);
};

} // namespace config
