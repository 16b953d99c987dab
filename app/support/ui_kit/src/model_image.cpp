#include "quorvanem/ui_kit/model_image.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

static void initModelImages()
{
    Q_INIT_RESOURCE(model_images);
}

namespace ui_kit {

namespace {

QString resourceOf(ModelPicture picture)
{
    switch (picture) {
    case ModelPicture::simulator:
        return ":/model_images/simulator.svg";
    case ModelPicture::desktopClient:
        return ":/model_images/desktop_client.svg";
    case ModelPicture::quenby:
        return ":/model_images/quenby.svg";
    case ModelPicture::vantor:
        return ":/model_images/vantor.svg";
    case ModelPicture::granvelt:
        return ":/model_images/granvelt.svg";
    case ModelPicture::gateway:
        return ":/model_images/gateway.svg";
    case ModelPicture::openDaqDevice:
        return ":/model_images/opendaq_device.svg";
    case ModelPicture::hub:
        return ":/model_images/hub.svg";
    }
    return {};
}

} // namespace

ModelPicture modelPictureOf(const QString& model)
{
    const QString m = model.toLower();
    if (m.contains("group"))
        return ModelPicture::hub;
    if (m.contains("simulator") || m.contains("reference"))
        return ModelPicture::simulator;
    if (m.contains("quorvanem") || m.contains("quorvanedesk"))
        return ModelPicture::desktopClient;
    if (m.contains("quenby"))
        return ModelPicture::quenby;
    if (m.contains("vantor"))
        return ModelPicture::vantor;
    if (m.contains("granvelt"))
        return ModelPicture::granvelt;
    if (m.contains("gateway"))
        return ModelPicture::gateway;
    return ModelPicture::openDaqDevice;
}

QPixmap modelPicture(ModelPicture picture, const QColor& colour, int size)
{
    static const bool loaded = (initModelImages(), true);
    (void)loaded;
    if (size <= 0)
        return {};
    QFile file(resourceOf(picture));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    if (picture == ModelPicture::hub)
        svg.replace("@COLOR@", colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (picture == ModelPicture::hub && colour.alpha() < 255)
        painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap modelImage(const QString& model, const QColor& colour, int size)
{
    return modelPicture(modelPictureOf(model), colour, size);
}

} // namespace ui_kit
