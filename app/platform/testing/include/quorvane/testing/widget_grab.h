#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace testing_support {

// Lays the widget out at its current size (or `width` × `height` when given),
// renders it offscreen and returns the picture.
QImage grabWidget(QWidget& widget, int width = 0, int height = 0);

// Writes `picture` as "<name>.png" into $QUORVANEM_GRAB_DIR (default: "grabs"
// in the working folder) and returns the file path, or an empty text on failure.
QString savePng(const QImage& picture, const QString& name);

// Writes the grab as "<name>.png" into $QUORVANEM_GRAB_DIR (default: "grabs" in
// the working folder) and returns the file path, or an empty text on failure.
QString grabWidgetToPng(QWidget& widget, const QString& name, int width = 0, int height = 0);

// The nearest of `widget`'s ancestors, up to its window, that cuts some of it
// off (a scroll area's viewport, a dialog's card, the window); none when the
// whole widget shows. A hidden widget is cut off by itself.
const QWidget* clippingAncestor(const QWidget& widget);

// Runs the deferred deletions and queued calls a few rounds, so that pages
// and layers that went answer whoever still awaits them.
void drainEvents();

} // namespace testing_support
