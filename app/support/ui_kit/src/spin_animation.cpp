#include "quorvanem/ui_kit/spin_animation.h"

#include <QVariantAnimation>
#include <QWidget>

namespace ui_kit {

QVariantAnimation* makeSpin(QWidget* owner, int& angle, int milliseconds)
{
    auto* spin = new QVariantAnimation(owner);
    spin->setStartValue(0);
    spin->setEndValue(360);
    spin->setDuration(milliseconds);
    spin->setLoopCount(-1);
    QObject::connect(spin, &QVariantAnimation::valueChanged, owner,
                     [owner, &angle](const QVariant& value) {
                         angle = value.toInt();
                         owner->update();
                     });
    return spin;
}

} // namespace ui_kit
