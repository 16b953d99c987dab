#pragma once

// Every load of a configuration, a setup archive or a views text onto the
// connected device goes through one of these: they retarget it to the
// device, ask before loading onto another model or other modules, and tell
// the operator the outcome. Nothing back means the operator declined.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/qms_views_loader.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace setups {

// The connected device's modules; none when they cannot be listed, and the
// device is then compared by model alone.
using SubdeviceLister = std::function<QCoro::Task<std::optional<std::vector<QmsSubdevice>>>(
    const connection::OpenDAQDevice& device)>;
SubdeviceLister noSubdeviceListing();

struct ConfigForDevice
{
    bool changed = false;
    std::optional<QString> fromSerial;
    QString json;
    // Passed on as the archive's confirmation, so the operator is asked once.
    bool modelConfirmed = false;
    bool operator==(const ConfigForDevice&) const = default;
};

struct ViewsForDevice
{
    bool changed = false;
    std::optional<QString> fromSerial;
    QString json;
    bool operator==(const ViewsForDevice&) const = default;
};

QCoro::Task<std::optional<ConfigForDevice>>
resolveConfigForDevice(QPointer<QWidget> screen, QString json,
                       std::optional<connection::OpenDAQDevice> device, SubdeviceLister subdevices,
                       bool silentOnApplied = false);

QCoro::Task<std::optional<QmsRepointed>>
resolveQmsForDevice(QPointer<QWidget> screen, std::optional<connection::OpenDAQDevice> device,
                    QByteArray bytes, SubdeviceLister subdevices,
                    bool modelMismatchConfirmed = false, bool silentOnApplied = false);

// Views are compared by manufacturer only: their source names no model.
QCoro::Task<std::optional<ViewsForDevice>>
resolveViewsForDevice(QPointer<QWidget> screen, std::optional<connection::OpenDAQDevice> device,
                      QString views);

// The archive step of offerViewsFromQms, with its questions.
QmsRetargetStep retargetQmsWithPrompts(QPointer<QWidget> screen,
                                       std::optional<connection::OpenDAQDevice> device,
                                       SubdeviceLister subdevices);

// "Adapted from device <serial> — signal references now point at this device"
void showConfigRetargetedSnackBar(QWidget* screen, const QString& serial);

} // namespace setups
