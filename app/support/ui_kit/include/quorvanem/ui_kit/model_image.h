#pragma once

// The picture of a device model, drawn for the app: the simulator (reference
// devices), the desktop client, the maker's device families, a default
// openDAQ device, or a hub in the given colour for a device group.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace ui_kit {

enum class ModelPicture
{
    simulator,
    desktopClient,
    quenby,
    vantor,
    granvelt,
    gateway,
    openDaqDevice,
    hub
};

// Which picture a model text gets (case does not matter).
ModelPicture modelPictureOf(const QString& model);

// `colour` tints only the hub; the device pictures keep their own colours.
QPixmap modelImage(const QString& model, const QColor& colour, int size);
QPixmap modelPicture(ModelPicture picture, const QColor& colour, int size);

} // namespace ui_kit
