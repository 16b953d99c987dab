#pragma once

// Loads an instrument's picture without blocking the UI: a local file, or an
// http or https address (redirects too), with a transfer time-out, a size cap
// and a decoding allocation limit, because picture addresses come in imported
// views and setups. Decoding runs off the UI thread.

#include "quorvane/image/image_widget.h"
#include "quorvanem/pictures/picture_reader.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <variant>

class QNetworkAccessManager;

namespace instruments {

struct ImageLoadLimits
{
    std::chrono::milliseconds transferTimeout{15000};
    qint64 maxBytes = 32 * 1024 * 1024;
    // Megabytes a decoded picture may take.
    int allocationLimitMb = 256;
    // Pixels a picture may declare; more is refused before decoding.
    qint64 maxPixels = pictures::kMaxPicturePixels;
    int maxRedirects = 5;
};

// The picture, or why there is none.
using ImageLoadResult = std::variant<QImage, QString>;

class ImageLoader : public QObject
{
    Q_OBJECT

public:
    explicit ImageLoader(ImageLoadLimits limits = {}, QObject* parent = nullptr);
    ~ImageLoader() override;

    // `done` runs later on this thread, never after the loader is gone.
    void load(ImageSource source, const QString& path, std::function<void(ImageLoadResult)> done);

private:
    void loadNetwork(const QString& address, std::function<void(ImageLoadResult)> done);
    void decode(QByteArray bytes, std::function<void(ImageLoadResult)> done);
    void finish(std::function<void(ImageLoadResult)> done, ImageLoadResult result);

    ImageLoadLimits m_limits;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace instruments
