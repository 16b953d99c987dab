#pragma once

// The image instrument on a view: the picture fills the card, which lays its
// header over it only while editing. The picture is loaded once per record
// shown, never per paint.

#include "quorvane/image/image_loader.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/instruments/control_widget_live_state.h"

#include <QImage>
#include <memory>
#include <optional>

namespace instruments {

class WidgetCard;

// Draws a picture into its rectangle by the fit, cut at the edges.
class ImagePicture : public QWidget
{
    Q_OBJECT

public:
    explicit ImagePicture(ImageFit fit, QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return m_image; }
    ImageFit fit() const { return m_fit; }
    // Where the picture is drawn, in this widget's coordinates.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageFit m_fit;
    QImage m_image;
};

class ImageView : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    explicit ImageView(std::shared_ptr<const ImageWidget> record, ImageLoadLimits limits = {},
                       QWidget* parent = nullptr);

    const ImageWidget& image() const;
    WidgetCard* card() const { return m_card; }
    // Null until loaded, or when an error shows.
    ImagePicture* picture() const { return m_picture; }
    // The error text shown, when one is.
    std::optional<QString> errorText() const;
    // Loads started so far.
    int loads() const { return m_loads; }

Q_SIGNALS:
    // A load ended, with a picture or an error shown.
    void settled();

protected:
    void redraw() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startLoad();
    void showContent(QWidget* content);

    ImageLoader m_loader;
    const ControlWidget* m_loadedFor = nullptr;
    int m_generation = 0;
    int m_loads = 0;
    std::optional<ImageLoadResult> m_result;
    WidgetCard* m_card = nullptr;
    ImagePicture* m_picture = nullptr;
};

} // namespace instruments
