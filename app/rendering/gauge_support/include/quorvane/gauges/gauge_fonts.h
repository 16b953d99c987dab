#pragma once

#include <QFont>

namespace gauges {

// The monospaced face of every numeric gauge text, at a pixel size.
QFont monoFont(double pixelSize, int weight = 400);

// The condensed face of the names in the digital meter and LED gauges.
QFont nameFont(double pixelSize);

// The same font at another pixel size (sizes below one pixel are raised to one).
QFont withPixelSize(QFont font, double pixelSize);

} // namespace gauges
