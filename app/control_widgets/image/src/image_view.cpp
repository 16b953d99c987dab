#include "quorvane/image/image_view.h"

#include "quorvane/image/image_texts.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>

namespace instruments {

ImagePicture::ImagePicture(ImageFit fit, QWidget* parent) : QWidget(parent), m_fit(fit)
{
    setObjectName("imagePicture");
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImagePicture::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

QRectF ImagePicture::pictureRect() const
{
    return fittedImageRect(m_fit, QSizeF(m_image.size()), QRectF(rect()));
}

void ImagePicture::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_image);
}

ImageView::ImageView(std::shared_ptr<const ImageWidget> record, ImageLoadLimits limits,
                     QWidget* parent)
    : ControlWidgetLiveState(std::move(record), parent), m_loader(limits)
{
    setObjectName("imageInstrument");
}

const ImageWidget& ImageView::image() const
{
    return static_cast<const ImageWidget&>(*record());
}

std::optional<QString> ImageView::errorText() const
{
    const auto* error = m_card ? m_card->findChild<ErrorWidget*>() : nullptr;
    if (!error)
        return std::nullopt;
    return error->text()->label()->text();
}

void ImageView::redraw()
{
    if (m_loadedFor != record().get())
        startLoad();
    QWidget* content = nullptr;
    const auto& fields = image().fields();
    if (fields.imageSource == ImageSource::unknown) {
        content = new ErrorWidget(
            image_texts::unknownSource(QString::fromStdString(fields.imagePath)), QSize());
    } else if (m_result && std::holds_alternative<QString>(*m_result)) {
        content = new ErrorWidget(image_texts::loadingError(fields), QSize());
    } else {
        auto* picture = new ImagePicture(fields.imageFit);
        if (m_result)
            picture->setImage(std::get<QImage>(*m_result));
        content = picture;
    }
    showContent(content);
}

void ImageView::startLoad()
{
    m_loadedFor = record().get();
    m_result.reset();
    const int generation = ++m_generation;
    const auto& fields = image().fields();
    if (fields.imageSource == ImageSource::unknown)
        return;
    ++m_loads;
    const QString path = QString::fromStdString(fields.imagePath);
    m_loader.load(fields.imageSource, path, [this, generation, path](ImageLoadResult result) {
        // Only the record still shown takes the answer.
        if (generation != m_generation)
            return;
        if (const auto* error = std::get_if<QString>(&result))
            qDebug().noquote() << "Image" << path << "could not be loaded:" << *error;
        m_result = std::move(result);
        redraw();
        Q_EMIT settled();
    });
}

void ImageView::showContent(QWidget* content)
{
    delete m_card;
    m_picture = qobject_cast<ImagePicture*>(content);
    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel(QString::fromStdString(image().name()));
    parts.showTitle = image().showTitle();
    if (image().state() == ControlWidgetState::editing)
        parts.onSettings = [this] {
            common::runDetached(openSettings(), [](const std::exception_ptr& error) {
                qWarning().noquote() << QString::fromStdString(common::describeException(error));
            });
        };
    parts.isImage = true;
    parts.content = content;
    m_card = new WidgetCard(std::move(parts), this);
    m_card->setGeometry(rect());
    m_card->show();
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    ControlWidgetLiveState::resizeEvent(event);
    if (m_card)
        m_card->setGeometry(rect());
}

} // namespace instruments
