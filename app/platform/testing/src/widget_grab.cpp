#include "quorvane/testing/widget_grab.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace testing_support {

QImage grabWidget(QWidget& widget, int width, int height)
{
    if (width > 0 && height > 0)
        widget.resize(width, height);
    widget.setAttribute(Qt::WA_DontShowOnScreen, true);
    widget.show();
    QApplication::processEvents();
    return widget.grab().toImage();
}

QString savePng(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariableIsSet("QUORVANEM_GRAB_DIR")
                               ? qEnvironmentVariable("QUORVANEM_GRAB_DIR")
                               : QDir::current().filePath("grabs");
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + ".png");
    return picture.save(path, "PNG") ? path : QString();
}

QString grabWidgetToPng(QWidget& widget, const QString& name, int width, int height)
{
    return savePng(grabWidget(widget, width, height), name);
}

const QWidget* clippingAncestor(const QWidget& widget)
{
    if (!widget.isVisible())
        return &widget;
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (!up->rect().contains(QRect(widget.mapTo(up, QPoint()), widget.size())))
            return up;
        if (up->isWindow())
            break;
    }
    return nullptr;
}

void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace testing_support
